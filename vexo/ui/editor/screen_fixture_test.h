// An editor painted by the headless tester on the fake text engine (ASCII advances 10 at size
// 20, lines 30 high), and readers of what the scene holds: fills and outlines of one colour
// and the glyphs drawn in one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "vexo/internal/scene/scene.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view_fixture_test.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/api.h"

namespace vexo::editor::testing {

inline bool sameColor(const scene::Color& a, ui::Color b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

// Solid fills of the colour without a border.
inline std::vector<base::Rect> fillsOf(const scene::Scene& s, ui::Color c) {
  std::vector<base::Rect> out;
  for (const scene::Op& op : s.Ops) {
    if (op.Kind == scene::Kind::Fill && op.Paint == scene::Paint::Solid &&
        !scene::HasBorder(op.Border) && sameColor(op.Color, c)) {
      out.push_back(op.Rect);
    }
  }
  return out;
}

// Outlines in the colour.
inline std::vector<base::Rect> outlinesOf(const scene::Scene& s, ui::Color c) {
  std::vector<base::Rect> out;
  for (const scene::Op& op : s.Ops) {
    if (op.Kind == scene::Kind::Fill && scene::HasBorder(op.Border) && sameColor(op.BorderColor, c)) {
      out.push_back(op.Rect);
    }
  }
  return out;
}

// Glyphs (text and stroked paths) in the colour.
inline std::vector<scene::Glyph> glyphsOf(const scene::Scene& s, ui::Color c) {
  std::vector<scene::Glyph> out;
  for (const scene::Op& op : s.Ops) {
    if (op.Kind != scene::Kind::GlyphRun) continue;
    for (int32_t i = op.Start; i < op.End; i++) {
      const scene::Glyph& g = s.Glyphs[static_cast<size_t>(i)];
      if (sameColor(g.Color, c)) out.push_back(g);
    }
  }
  return out;
}

// A State on the fake engine; paint() puts the bare painter on screen, show() the element.
struct onScreen {
  State st;
  bool focused = true;  // for paint(): the element's focus is not asked
  std::unique_ptr<ui::Tester> t;

  explicit onScreen(std::string_view text) {
    st.Buffer = NewBuffer(text);
    st.Font = ui::Font{.Family = "mono", .Size = 20};
    st.controller().view.sys = &fakeSystem();
  }
  editor& ed() { return st.controller(); }
  const Theme& theme() { return ed().theme; }
  const scene::Scene& scene() { return t->Scene(); }

  void paint(float w = 400, float h = 300) {
    t = std::make_unique<ui::Tester>(
        [this, w, h](ui::Context& c) {
          editor& e = st.controller();
          e.frameNow = base::Clock::Time(c.Now());
          e.init(st.Buffer, c.Theme(), st.options());
          e.sync();
          e.focused = focused;
          ui::Box(c).Size(w, h).Draw([&e](ui::Painter& p, ui::Rect r) { e.paint(p, r.X, r.Y, r.W, r.H); });
        },
        static_cast<int64_t>(w), static_cast<int64_t>(h), ui::TesterOptions{.Text = &fakeSystem()});
    t->Frame();
  }
  void frame() { t->Frame(); }
};

}  // namespace vexo::editor::testing
