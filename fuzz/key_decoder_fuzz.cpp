// Any terminal input, with timeouts at arbitrary places, decodes to well-formed
// DOS keys: every 0 is followed by the scan code of a key the decoder knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/screen/key_decoder.h"
#include "platform/screen/keyboard.h"

namespace {

bool KnownScanCode(std::uint8_t code) {
  using namespace klv::scan;
  if (code >= kF1 && code <= kF10) return true;
  for (const std::uint8_t known : {kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel}) {
    if (code == known) return true;
  }
  return false;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes place the timeouts: after byte i when bit (i % 16) is set.
  const unsigned timeoutMask = data[0] | (data[1] << 8);
  data += 2;
  size -= 2;

  klv::KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  for (std::size_t i = 0; i < size; ++i) {
    klv::FeedKeyByte(decoder, data[i], keys);
    if ((timeoutMask >> (i % 16)) & 1) klv::FeedKeyTimeout(decoder, keys);
  }
  klv::FeedKeyTimeout(decoder, keys);
  Check(!klv::KeyDecoderPending(decoder));
  Check(keys.size() <= 2 * size);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) continue;
    Check(i + 1 < keys.size() && KnownScanCode(keys[i + 1]));
    ++i;
  }
  return 0;
}
