// Base64 text comes from canvas files and pasted data URLs: decoding must never crash, and
// whatever decodes must survive a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/base/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  using namespace vexo::base;
  if (auto r = Base64Decode(in)) {
    if (r->size() > Base64DecodedLen(in.size())) std::abort();
    if (Base64Decode(Base64Encode(*r)).value() != *r) std::abort();
  }
  if (auto r = Base64RawURLDecode(in)) {
    if (Base64RawURLDecode(Base64RawURLEncode(*r)).value() != *r) std::abort();
  }
  if (Base64Decode(Base64Encode(in)).value() != in) std::abort();
  return 0;
}
