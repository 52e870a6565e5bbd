// Compressed bytes for tests of the readers that undo them: raw DEFLATE (windowBits -15), zlib
// (15) or gzip (31), as zlib's deflateInit2 takes them.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace vexo::base::testing {

inline std::string Deflate(std::string_view text, int windowBits = -15) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace vexo::base::testing
