// A text view on the scripted fake engine for the package's tests: at size 20 every ASCII
// character advances 10, and CJK characters and the emoji U+1F600 advance 20.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vexo/base/clock.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view.h"

namespace vexo::editor::testing {

// A clock that moves on by a step every time it is read: budgets counted in reads.
class steppingClock final : public base::Clock {
 public:
  explicit steppingClock(Duration step) : step_(step) {}
  Time Now() const override { return now_ += step_; }
  Time peek() const { return now_; }
  std::chrono::system_clock::time_point WallNow() const override { return {}; }
  base::Timer AfterFunc(Duration, std::function<void()>) override { return {}; }

 private:
  Duration step_;
  mutable Time now_{};
};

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

// A State over text on the fake engine at size 20, in the language named (none: plain text).
struct stateFixture {
  State s;
  explicit stateFixture(std::string text, std::string_view lang = "") {
    s.Font = ui::Font{.Family = "mono", .Size = 20};
    s.controller().view.sys = &fakeSystem();
    s.Buffer = NewBuffer(std::move(text));
    if (!lang.empty()) s.Buffer->SetLanguage(LanguageNamed(lang));
    s.ensure();
  }
  ::vexo::editor::editor& ed() { return s.controller(); }
  // Tokens for every line, as a finished highlighter leaves them.
  void highlightAll() { ed().view.advanceSyntax(ed().view.lineCount(), int64_t{1} << 40); }
};

}  // namespace vexo::editor::testing
