// A text view on the scripted fake engine for the package's tests: at size 20 every ASCII
// character advances 10, and CJK characters and the emoji U+1F600 advance 20.
#pragma once

#include <memory>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/editor/view.h"

namespace vexo::editor::testing {

inline text::System& fakeSystem() {
  static text::System sys([] {
    text::fakeScript s;
    for (char32_t r : {U'\u4E2D', U'\u6587', U'\U0001F600'}) s.advances[r] = 10;
    return std::make_unique<text::fakeEngine>(s);
  });
  return sys;
}

// A view attached to b; with a size, styled in it with tab size 4 at scale 1.
inline view viewOn(std::shared_ptr<Buffer> b, float size) {
  view v;
  v.sys = &fakeSystem();
  v.setBuffer(std::move(b));
  if (size > 0) v.setStyle(4, 1.5f, 1, ui::Font{.Family = "mono", .Size = size});
  return v;
}

}  // namespace vexo::editor::testing
