#pragma once
// Fixtures made from the licensed programs of tests/corpus: protected copies, since no protected
// program came with a licence, and one copy damaged the way a text converter damages a program.
// tests/programs/make_corpus_fixtures.cpp writes them; corpus_test checks that they are current.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/protection.h"

namespace klv::test {

struct MadeFixture {
  enum Kind { kProtected, kDamaged };
  Kind kind;
  std::string source;  // a program of tests/corpus/gwbasic
  std::string name() const { return std::string(kind == kProtected ? "made__protected__" : "made__damaged__") + source; }
};

inline const std::vector<MadeFixture>& MadeFixtures() {
  static const std::vector<MadeFixture> fixtures = {
      {MadeFixture::kProtected, "danvk__gwbasic-decoder__GAME.BAS"},
      {MadeFixture::kProtected, "microsoft__MS-DOS__MORTGAGE.BAS"},
      {MadeFixture::kProtected, "robhagemans__hoard-of-gwbasic__APP.BAS"},
      {MadeFixture::kProtected, "robhagemans__hoard-of-gwbasic__WDGRAF.BAS"},
      {MadeFixture::kDamaged, "microsoft__MS-DOS__DONKEY.BAS"},
  };
  return fixtures;
}

// A converter that took the program for text dropped its NUL bytes: no record ends any more.
inline std::vector<std::uint8_t> WithoutNulBytes(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  for (const std::uint8_t b : bytes) {
    if (b != 0) out.push_back(b);
  }
  return out;
}

inline std::vector<std::uint8_t> MakeFixture(const MadeFixture& fixture, std::span<const std::uint8_t> source) {
  return fixture.kind == MadeFixture::kProtected ? Protect(source) : WithoutNulBytes(source);
}

}  // namespace klv::test
