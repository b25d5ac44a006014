// Writes a synthetic tokenized program, for timing klv-convert as a whole process:
//
//   make_program doubles|singles|ordinary PATH [MB [SEED]]     (default 20 MB)
//
// "ordinary" repeats the line records of the corpus programs in CORPUS_DIR (default: the
// project's test corpus).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/synthetic_programs.h"

int main(int argc, char** argv) {
  using namespace klv::bench;
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: make_program doubles|singles|ordinary PATH [MB [SEED]]\n");
    return 2;
  }
  const std::string_view kind = argv[1];
  const std::size_t bytes = (argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 20) * 1000000;
  const std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 2026;
  Bytes program;
  if (kind == "doubles") {
    program = ConstantsProgram(ConstantKind::kDouble, bytes, seed);
  } else if (kind == "singles") {
    program = ConstantsProgram(ConstantKind::kSingle, bytes, seed);
  } else if (kind == "ordinary") {
    const char* dir = std::getenv("CORPUS_DIR");
    program = ProgramOfRecords(CorpusRecords(dir != nullptr ? dir : KLV_CORPUS_DIR), bytes);
  } else {
    std::fprintf(stderr, "make_program: unknown kind %s\n", argv[1]);
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
  if (!out) {
    std::fprintf(stderr, "make_program: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %zu bytes\n", argv[2], program.size());
  return 0;
}
