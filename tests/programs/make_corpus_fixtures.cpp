// Writes the made fixtures of tests/corpus/gwbasic from their licensed sources:
//   make_corpus_fixtures DIR   (DIR: tests/corpus/gwbasic)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/corpus_fixtures.h"

// Reads each source whole, makes its fixture in memory and writes that under the same directory;
// the first failure ends the run, leaving fixtures already written in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus_fixtures DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  for (const klv::test::MadeFixture& fixture : klv::test::MadeFixtures()) {
    std::ifstream in(dir / fixture.source, std::ios::binary);
    // The extra parentheses keep this from parsing as a function declaration.
    const std::vector<std::uint8_t> source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also yields no bytes, so it ends here too.
    if (source.empty()) {
      std::fprintf(stderr, "cannot read %s\n", fixture.source.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> made = klv::test::MakeFixture(fixture, source);
    std::ofstream out(dir / fixture.name(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(made.data()), static_cast<std::streamsize>(made.size()));
    // Flushing brings out buffered write errors that the destructor would drop; a failed open also
    // shows here.
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", fixture.name().c_str());
      return 1;
    }
  }
  return 0;
}
