#pragma once
// The binaries the end-to-end tests start, and the corpus programs several of them convert.

#include <string>

namespace klv::test {

inline const std::string kKlv = std::string(KLV_BINARY_DIR) + "/app/klv";
inline const std::string kKlvConvert = std::string(KLV_BINARY_DIR) + "/cli/klv-convert";
inline const std::string kKlvPrint = std::string(KLV_BINARY_DIR) + "/cli/klv-print";

// Programs of tests/corpus/gwbasic, and fixtures made from them (tests/corpus_fixtures.h).
inline constexpr const char* kBall = "microsoft__MS-DOS__BALL.BAS";
inline constexpr const char* kCalendar = "microsoft__MS-DOS__CALENDAR.BAS";
inline constexpr const char* kApp = "robhagemans__hoard-of-gwbasic__APP.BAS";
inline constexpr const char* kDamaged = "made__damaged__microsoft__MS-DOS__DONKEY.BAS";
inline constexpr const char* kProtected = "made__protected__danvk__gwbasic-decoder__GAME.BAS";

}  // namespace klv::test
