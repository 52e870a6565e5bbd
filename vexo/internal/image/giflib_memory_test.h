// giflib reading from and writing to memory, for the tests and benchmarks that take giflib as
// the GIF frame decoder's peer.
#pragma once

#include <gif_lib.h>

#include <algorithm>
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

}  // namespace vexo::image::testing
