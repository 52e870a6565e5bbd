// giflib reading from and writing to memory, for the tests and benchmarks that take giflib as
// the GIF frame decoder's peer.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vexo::image::testing {

struct giflibSink {
  std::string out;
};
inline int giflibWrite(GifFileType* g, const GifByteType* b, int n) {
  static_cast<giflibSink*>(g->UserData)->out.append(reinterpret_cast<const char*>(b), size_t(n));
  return n;
}

struct giflibSource {
  std::string_view in;
  size_t at = 0;
};
inline int giflibRead(GifFileType* g, GifByteType* b, int n) {
  auto* s = static_cast<giflibSource*>(g->UserData);
  size_t k = std::min(size_t(n), s->in.size() - s->at);
  std::copy_n(s->in.data() + s->at, k, b);
  s->at += k;
  return int(k);
}

// Writes the GIF and closes g, then frees what giflib's EGifSpew leaves allocated: the saved
// images with their pixels, extensions and palettes, and the global palette.
inline int giflibSpew(GifFileType* g) {
  SavedImage* saved = g->SavedImages;
  int count = g->ImageCount;
  ColorMapObject* global = g->SColorMap;
  int ok = EGifSpew(g);
  for (int i = 0; i < count; ++i) {
    free(saved[i].RasterBits);
    GifFreeExtensions(&saved[i].ExtensionBlockCount, &saved[i].ExtensionBlocks);
    GifFreeMapObject(saved[i].ImageDesc.ColorMap);
  }
  free(saved);
  GifFreeMapObject(global);
  return ok;
}

}  // namespace vexo::image::testing
