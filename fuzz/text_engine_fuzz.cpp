// Arbitrary text and style-run bytes through layout and the caret queries with the platform's
// text engine (real fonts, fallback, bidi and shaping), and every glyph of the result drawn.
#include "text_layout_driver.h"

using namespace vexo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static text::System* sys = new text::System();
  textfuzz::layOut(*sys, data, size);
  if (size < 4) return 0;
  // The whole input as text at a size from its first byte, drawn at sub-pixel positions.
  text::Params p;
  p.Text.assign(reinterpret_cast<const char*>(data), size);
  p.Style.Size = static_cast<float>(data[0] % 40);
  auto l = sys->Layout(p);
  sys->BeginFrame();
  for (const auto& line : l->Lines)
    for (const auto& g : line.Glyphs) sys->Glyph(g.Font, g.ID, 1.5f, line.X + g.X, 0, data[1] & 1);
  sys->EndFrame();
  return 0;
}
