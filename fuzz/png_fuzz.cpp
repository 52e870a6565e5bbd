// Decodes arbitrary bytes as PNG; a picture that decodes must have the size it says and encode
// again. Seeds: tools/make-png-seeds.py.
//
// Two things keep a plain run from getting past the first chunks, and the target makes up for
// both: the decoder checks every chunk's CRC, so nearly every mutation ends there (an input whose
// CRCs are wrong is decoded once more with them put right); and the PNG library is built without
// coverage counters, so the fuzzer cannot see which of its paths an input takes (the target
// branches on the header and on each chunk type it meets, so inputs of new kinds are kept).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/internal/image/image.h"

namespace {

// Larger pictures are refused before decoding by the size check, which the unit tests cover;
// decoding them here would only make each run slow.
constexpr uint64_t kMaxFuzzPixels = 1 << 20;

uint32_t be32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
         uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
}

volatile uint32_t seen;

void noteChunk(uint32_t type) {
  switch (type) {
    case tag("IHDR"): seen = 1; break;
    case tag("PLTE"): seen = 2; break;
    case tag("IDAT"): seen = 3; break;
    case tag("IEND"): seen = 4; break;
    case tag("tRNS"): seen = 5; break;
    case tag("gAMA"): seen = 6; break;
    case tag("cHRM"): seen = 7; break;
    case tag("sRGB"): seen = 8; break;
    case tag("iCCP"): seen = 9; break;
    case tag("sBIT"): seen = 10; break;
    case tag("bKGD"): seen = 11; break;
    case tag("hIST"): seen = 12; break;
    case tag("pHYs"): seen = 13; break;
    case tag("sPLT"): seen = 14; break;
    case tag("tIME"): seen = 15; break;
    case tag("tEXt"): seen = 16; break;
    case tag("zTXt"): seen = 17; break;
    case tag("iTXt"): seen = 18; break;
    case tag("eXIf"): seen = 19; break;
    case tag("oFFs"): seen = 20; break;
    case tag("pCAL"): seen = 21; break;
    case tag("sCAL"): seen = 22; break;
    case tag("acTL"): seen = 23; break;
    default: seen = (type & 0x20000000) ? 24 : 25; break;  // unknown ancillary or critical
  }
}

void noteHeader(uint8_t depth, uint8_t colorType, uint8_t interlace) {
  switch (colorType) {
    case 0: seen = 30; break;
    case 2: seen = 32; break;
    case 3: seen = 33; break;
    case 4: seen = 34; break;
    case 6: seen = 36; break;
    default: seen = 39; break;
  }
  switch (depth) {
    case 1: seen = 41; break;
    case 2: seen = 42; break;
    case 4: seen = 44; break;
    case 8: seen = 48; break;
    case 16: seen = 56; break;
    default: seen = 59; break;
  }
  if (interlace == 1) seen = 61;
}

// Walks the chunks, noting their kinds and writing each whole chunk's right CRC into *fixed;
// false when every CRC was right already.
bool walkChunks(std::string_view png, std::string* fixed) {
  *fixed = std::string(png);
  bool changed = false;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = be32(png, at);
    if (length > png.size() - at - 12) break;
    uint32_t type = be32(png, at + 4);
    noteChunk(type);
    if (type == tag("IHDR") && length >= 13) {
      noteHeader(uint8_t(png[at + 16]), uint8_t(png[at + 17]), uint8_t(png[at + 20]));
    }
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4));
    if (crc != be32(png, at + 8 + length)) {
      changed = true;
      for (int i = 0; i < 4; ++i) (*fixed)[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    at += size_t{length} + 12;
  }
  return changed;
}

void decode(std::string_view png) {
  auto img = vexo::image::DecodePNG(png);
  if (!img) {
    seen = 70;
    return;
  }
  seen = 71;
  if (img->Pix.size() != static_cast<size_t>(img->Width * img->Height * 4) ||
      !vexo::image::EncodePNG(*img)) {
    std::fprintf(stderr, "png_fuzz: a decoded picture is inconsistent\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view png(reinterpret_cast<const char*>(data), size);
  if (png.size() >= 24 && uint64_t{be32(png, 16)} * be32(png, 20) > kMaxFuzzPixels) return 0;
  decode(png);
  std::string fixed;
  if (png.size() >= 8 && walkChunks(png, &fixed)) decode(fixed);
  return 0;
}
