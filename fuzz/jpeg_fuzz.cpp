// Decodes arbitrary bytes as JPEG, the first frame only; see picture_fuzz.h.
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vexo::image::fuzz::decodeOne(vexo::image::Format::JPEG, data, size);
}
