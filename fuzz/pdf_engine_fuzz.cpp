// Arbitrary bytes after a PDF header through the platform's page engine: opening, every page's
// size, and the first pages' text, links and a small render, each bounded by the engine's
// deadline (shortened here so that a slow input shows as a slow unit, not a hang).
#include <algorithm>
#include <string>

#include "vexo/pdf/internal.h"
#include "vexo/pdf/pdf.h"

using namespace vexo;

// Poppler's search for a font a file names but does not embed leaks fontconfig's patterns for
// some names; nothing of ours is allocated there.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pdf::scopedOpener* opener = new pdf::scopedOpener([](std::string_view d) {
    return pdf::detail::openStandIn(d, {.deadline = std::chrono::seconds(2)});
  });
  (void)opener;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Most inputs would stop at the header test: it is put in front unless present.
  if (!bytes.starts_with("%PDF-")) bytes.insert(0, "%PDF-1.7\n");
  auto d = pdf::Open(bytes);
  if (!d) return 0;
  for (int64_t p = 0; p < std::min<int64_t>((*d)->Pages(), 3); p++) {
    auto t = (*d)->Text(p);
    if (t && t->Runes.size() != t->Boxes.size()) __builtin_trap();
    (void)(*d)->Links(p);
    const pdf::Size s = (*d)->PageSize(p);
    // At most 128 pixels on the longer side.
    const double scale = 128 / std::max(s.W, s.H);
    auto img = (*d)->Render(p, scale, {});
    if (img && (img->Width > 129 || img->Height > 129)) __builtin_trap();
  }
  (*d)->Close();
  return 0;
}
