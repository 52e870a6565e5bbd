// Translated formats come from catalog files that translators write: any bytes, with any
// values, must fill without a crash, never read a value that was not given, and keep every
// byte of the format that is not a verb.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "internal/locale/locale.h"
#include "vexo/base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks how many values of which kinds the call passes.
  if (size == 0) return 0;
  uint8_t pick = data[0];
  std::string_view format(reinterpret_cast<const char*>(data + 1), size - 1);
  const plenith::locale::Value all[] = {
      int64_t{-42},
      std::numeric_limits<uint64_t>::max(),
      std::numeric_limits<double>::quiet_NaN(),
      -1e300,
      "text",
      std::string_view(),
      0.5,
      std::numeric_limits<int64_t>::min(),
  };
  size_t count = pick % 9;
  size_t first = (pick / 9) % 8;
  if (first + count > 8) first = 8 - count;
  std::string out = plenith::locale::Fill(format, all + first, count);
  std::string none = plenith::locale::Fill(format, nullptr, 0);
  // A format without "%" and without values comes back as it is.
  if (format.find('%') == std::string_view::npos && none != format) std::abort();
  // Valid text stays valid: markers never cut a character in two.
  if (vexo::base::ValidUTF8(format) && !vexo::base::ValidUTF8(out)) std::abort();
  return 0;
}
