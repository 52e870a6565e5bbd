// An editor painted by the headless tester on the fake text engine (ASCII advances 10 at size
// 20, lines 30 high), and readers of what the scene holds: fills and outlines of one colour
// and the glyphs drawn in one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

inline platform::SurfaceEvent keyEvent(platform::Key k, platform::Modifiers mods = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::KeyDown;
  ev.Key = ev.PhysicalKey = k;
  ev.Mods = mods;
  return ev;
}

inline platform::SurfaceEvent textEvent(std::string text) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::Text;
  ev.Text = std::move(text);
  return ev;
}

// An editor of 400 × 300 on screen through View, focused, with its parts built by the element.
// The editor is a text field to assistive technology, which hides its children, so the tests
// find the bars by the frames' bounds, which the default content reports here.
struct liveEditor {
  State st;
  std::unique_ptr<ui::Tester> t;
  ui::Rect frame;

  explicit liveEditor(std::string_view text, float w = 400, float h = 300) {
    st.Buffer = NewBuffer(text);
    st.Font = ui::Font{.Family = "mono", .Size = 20};
    st.controller().view.sys = &fakeSystem();
    st.RenderFindBar = [this](ui::Context& c, ui::Element f, FindBar& bar) {
      frame = f.Bounds();
      DefaultFindBar(c, f, bar);
    };
    st.RenderGoToLine = [this](ui::Context& c, ui::Element f, GoToLineBar& bar) {
      frame = f.Bounds();
      DefaultGoToLine(c, f, bar);
    };
    t = std::make_unique<ui::Tester>([this, w, h](ui::Context& c) { View(c, st).Size(w, h); },
                                     static_cast<int64_t>(w), static_cast<int64_t>(h),
                                     ui::TesterOptions{.Text = &fakeSystem()});
    t->Frame();
    t->Click(200, 150);
  }
  editor& ed() { return st.controller(); }
  void key(platform::Key k, platform::Modifiers mods = 0) {
    t->Send(keyEvent(k, mods));
    t->Frame();
  }
  void type(std::string s) {
    t->Send(textEvent(std::move(s)));
    t->Frame();
  }
  void click(float x, float y) {
    t->Click(x, y);
    t->Frame();
  }
  void move(float x, float y) {
    platform::SurfaceEvent ev;
    ev.Kind = platform::SurfaceEventKind::PointerMove;
    ev.X = x;
    ev.Y = y;
    t->Send(ev);
    t->Frame();
  }
  void advance(int64_t ms) {
    t->Advance(std::chrono::milliseconds(ms));
    t->Frame();
  }
};

}  // namespace vexo::editor::testing
