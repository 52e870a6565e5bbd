// Decodes arbitrary bytes as TIFF, the first frame only; see picture_fuzz.h.
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vexo::image::fuzz::decodeOne(vexo::image::Format::TIFF, data, size);
}
