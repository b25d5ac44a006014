#pragma once
// For a test program that draws PDF pages: cairo and fontconfig keep the fonts they found until
// the process ends; they are let go after the last test, so that the leak checker of a sanitizer
// build sees only what is ours. Included by one file of the program.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace klv::test {

class FontCachesReleased : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};

inline const auto* const kFontCaches = ::testing::AddGlobalTestEnvironment(new FontCachesReleased);

}  // namespace klv::test
