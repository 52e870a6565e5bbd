// Canvas files from anywhere: reading must never crash, and whatever reads must be written and
// read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/doc/file.h"
#include "vexo/base/json_pull.h"

namespace {

// Fitting ink and clipping excerpts to their page may move a value by a rounding step on each
// read; every other document must read back equal.
bool stableOnReread(const plenith::doc::Canvas& c) {
  for (const auto& n : c.Nodes) {
    if (n->Kind == plenith::doc::Kind::Ink || n->Source()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The pull reader under the canvas reader accepts exactly what the tree reader accepts.
  vexo::base::json::Pull pull(text);
  if (pull.Skip().has_value() != vexo::base::json::CheckFirst(text).has_value()) abort();
  (void)plenith::doc::ReadPresentation(text);
  auto c = plenith::doc::Read(text);
  if (!c) return 0;
  auto written = plenith::doc::Write(*c);
  if (!written) abort();  // a document that reads can always be saved
  auto again = plenith::doc::Read(*written);
  if (!again) abort();
  auto twice = plenith::doc::Write(*again);
  if (!twice) abort();
  if (stableOnReread(*c) && (!plenith::doc::Equal(*c, *again) || *twice != *written)) abort();
  return 0;
}
