// Seeds for the decoder's fuzz target: each corpus program cut into a few short programs of one
// to three of its line records, so that every run is short and mutations land in the tokens.
//   make_seeds OUT_DIR PROGRAM...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/line_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxSeed = 2048;
constexpr std::size_t kCutsPerProgram = 24;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file offsets where the program's line records start, and where the last one ends.
std::vector<std::size_t> RecordStarts(const Bytes& program) {
  std::vector<std::size_t> starts;
  klv::MemorySource source(program);
  std::uint8_t first = 0;
  if (!source.Read(first) || first != klv::kTokenizedMark) return starts;
  std::string number;
  std::string line;
  for (;;) {
    const std::size_t start = source.Position();
    if (klv::ReadLineLink(source) != klv::LinkResult::kLine) break;
    line.clear();
    if (!klv::ReadWordNumber(source, number) || !klv::DecodeLine(source, line)) break;
    starts.push_back(start);
  }
  if (!starts.empty()) starts.push_back(source.Position());
  return starts;
}

bool WriteSeed(const std::filesystem::path& path, const Bytes& program, std::size_t from, std::size_t to) {
  Bytes seed = {klv::kTokenizedMark};
  seed.insert(seed.end(), program.begin() + static_cast<long>(from), program.begin() + static_cast<long>(to));
  seed.push_back(0);
  seed.push_back(0);
  if (seed.size() > kMaxSeed) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_seeds OUT_DIR PROGRAM...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    const Bytes program = ReadFile(argv[i]);
    const std::vector<std::size_t> starts = RecordStarts(program);
    if (starts.size() < 2) continue;
    const std::size_t records = starts.size() - 1;
    const std::size_t step = records > kCutsPerProgram ? records / kCutsPerProgram : 1;
    const std::string stem = std::filesystem::path(argv[i]).stem().string();
    for (std::size_t r = 0; r < records; r += step) {
      const std::size_t lines = 1 + r % 3;
      const std::size_t last = std::min(records, r + lines);
      const auto name = out / (stem + "-" + std::to_string(r) + ".bas");
      if (WriteSeed(name, program, starts[r], starts[last])) ++written;
    }
  }
  std::printf("%d seeds\n", written);
  return written > 0 ? 0 : 1;
}
