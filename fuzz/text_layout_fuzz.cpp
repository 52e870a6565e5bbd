// Arbitrary text and style-run bytes through layout and the caret queries, with the scripted
// engine (bidi runs, ligatures, fallback, breaking).
#include "text_layout_driver.h"
#include "vexo/internal/text/fake_engine.h"

using namespace vexo;

namespace {

text::System& sys() {
  static text::System* s = [] {
    auto* sy = new text::System([] {
      text::fakeScript sc;
      sc.ligatures = {U"fi", U"\u0644\u0627"};
      sc.fallback = [](char32_t r) { return r >= 0x3000; };
      sc.shyAdvance = 3;
      return std::make_unique<text::fakeEngine>(sc);
    });
    sy->UseJustify();
    return sy;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return textfuzz::layOut(sys(), data, size);
}
