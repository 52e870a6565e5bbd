// Repaint without rebuild: frames repainted from the recorded draw calls give the scene and
// the pixels that a full rebuild at the same moment gives, and every condition that needs a
// full paint gets one.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <utility>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/repaint_parts.h"

namespace vexo::ui {
namespace {

using namespace detail;
using namespace std::chrono_literals;
using text::fakeText;

// An op with what it points at in the scene's side arrays copied in, so that scenes whose
// side data was appended in another order compare equal.
struct flatOp {
  scene::Op op;
  std::vector<scene::Glyph> glyphs;
  std::vector<scene::WideColors> glyphWide;
  std::vector<scene::Stop> stops;
  scene::WideColors wide;
  bool operator==(const flatOp&) const = default;
};

std::vector<flatOp> flatten(const scene::Scene& s) {
  std::vector<flatOp> out;
  auto wideAt = [&](uint16_t i) { return i ? s.Wide.data()[i - 1] : scene::WideColors{}; };
  for (const scene::Op& op : s.Ops) {
    flatOp f{.op = op};
    if (op.Kind == scene::Kind::GlyphRun) {
      for (int32_t i = op.Start; i < op.End; ++i) {
        scene::Glyph g = s.Glyphs.data()[i];
        f.glyphWide.push_back(wideAt(g.Wide));
        g.Wide = 0;
        f.glyphs.push_back(g);
      }
      f.op.Start = f.op.End = 0;
    }
    for (int32_t i = op.Stops[0]; i < op.Stops[1]; ++i) f.stops.push_back(s.Stops.data()[i]);
    f.op.Stops = {};
    f.wide = wideAt(op.Wide);
    f.op.Wide = 0;
    out.push_back(std::move(f));
  }
  return out;
}

// A small random tree of boxes and texts; some elements draw for themselves, and some of
// those animate with the frame time and ask for more frames.
struct randomView {
  struct item {
    int parent = -1;
    float w = 0, h = 0;
    Color bg;
    float radius = 0, opacity = 1;
    bool row = false, clip = false, over = false;
    int draw = -1;  // kind of drawing, -1 none
    std::string text;
  };
  std::vector<item> items;
  Time start{};

  explicit randomView(uint32_t seed) {
    std::mt19937 r(seed);
    auto pick = [&](int n) { return int(r() % uint32_t(n)); };
    int n = 6 + pick(18);
    for (int i = 0; i < n; ++i) {
      item it;
      it.parent = i == 0 ? -1 : pick(i);
      it.w = float(10 + pick(80));
      it.h = float(8 + pick(40));
      it.bg = pick(3) ? RGBA(uint8_t(pick(256)), uint8_t(pick(256)), uint8_t(pick(256)),
                            uint8_t(pick(2) ? 255 : 128 + pick(127)))
                      : Color{};
      it.radius = pick(3) == 0 ? float(pick(8)) : 0;
      it.opacity = pick(5) == 0 ? 0.6f : 1;
      it.row = pick(2);
      it.clip = pick(4) == 0;
      it.over = pick(3) == 0;
      it.draw = pick(3) ? pick(6) : -1;
      if (pick(4) == 0) it.text = std::string("abc ", size_t(1 + pick(4)));
      items.push_back(it);
    }
  }

  static void drawing(int kind, Painter& p, Rect b, double t) {
    float f = float(std::fmod(t, 1.0));
    switch (kind) {
      case 0:  // static
        p.Fill({b.X + 1, b.Y + 1, b.W / 2, b.H / 2}, RGB(20, 90, 200), 2);
        break;
      case 1:  // progress bar
        p.Fill({b.X, b.Y, b.W * f, b.H / 2}, RGB(30, 160, 60), 3);
        p.AnimationFrame();
        break;
      case 2:  // ticking text
        p.Text(b.X, b.Y, std::to_string(int(t * 60) % 1000), 11, RGB(10, 10, 10));
        p.AnimationFrame();
        break;
      case 3:  // turning gradient
        p.FillGradient(b, {.From = RGB(250, 0, 0), .To = RGB(0, 0, 250), .Angle = 360 * f});
        p.AnimationFrameRate(30);
        break;
      case 4:  // a turning square under a clip
        p.Clip(b, 2, [&] {
          p.Transform(scene::Rotation(360 * f), b.X + b.W / 2, b.Y + b.H / 2,
                      [&] { p.Fill({b.X + 2, b.Y + 2, 12, 12}, RGBA(200, 100, 0, 200)); });
        });
        p.After(10ms);
        break;
      default:  // a stroke that asks only once in a while
        p.Stroke(b, RGB(90, 90, 90), 1, 1);
        if (int(t * 60) % 2 == 0) p.AnimationFrame();
        break;
    }
  }

  void build(Context& c, int i) {
    const item& it = items[size_t(i)];
    Element e = it.text.empty() ? (it.row ? Row(c) : Column(c)) : Text(c, it.text);
    if (!it.text.empty()) {
      e.TextColor(RGB(40, 40, 40));
    } else {
      e.Size(it.w, it.h).Background(it.bg).Radius(it.radius).Opacity(it.opacity);
      if (it.clip) e.Clip();
    }
    if (it.draw >= 0) {
      Time s = start;
      int kind = it.draw;
      auto fn = [kind, s](Painter& p, Rect b) {
        drawing(kind, p, b, std::chrono::duration<double>(p.Now() - s).count());
      };
      if (it.over) e.DrawOver(fn);
      else e.Draw(fn);
    }
    if (!it.text.empty()) return;
    e.Children([&] {
      for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].parent == i && items[k].text.empty() == true) build(c, int(k));
      }
      for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].parent == i && !items[k].text.empty()) build(c, int(k));
      }
    });
  }
};

struct repaintFixture {
  std::unique_ptr<Tester> t;
  engine* e = nullptr;

  explicit repaintFixture(ViewFunc view, int64_t w = 240, int64_t h = 180) {
    t = NewTester(std::move(view), w, h, {.Text = &fakeText()});
    e = &t->runtime();
  }
  // One repaint frame at the tester's time plus d, as the frame loop runs it.
  void repaint(std::chrono::nanoseconds d = 16ms) {
    t->Advance(d);
    e->frameAt = t->Now();
    e->repaintFrame(0, 0, 0);
  }
  // A full rebuild at the time of the last frame.
  void rebuild() {
    e->frameAt = t->Now();
    e->runFrame();
  }
};

TEST(Repaint, RandomTreesRepaintAsAFullRebuildWould) {
  uint64_t fromParts = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    randomView v(seed);
    repaintFixture f([&](Context& c) { v.build(c, 0); });
    v.start = f.t->Now();
    f.rebuild();
    for (int frame = 0; frame < 4; ++frame) {
      uint64_t before = f.e->partPaints;
      bool tracked = !f.e->drawn.empty() && !f.e->untracked && !f.e->transient &&
                     f.e->atlases == f.e->atlasGenerations();
      f.repaint(frame == 2 ? 350ms : 16ms);
      if (tracked) {
        EXPECT_EQ(f.e->partPaints, before + 1) << "frame " << frame;
      }
      std::vector<flatOp> got = flatten(f.t->Scene());
      RGBAImage pixels = f.t->Image();
      f.rebuild();
      std::vector<flatOp> want = flatten(f.t->Scene());
      ASSERT_EQ(got.size(), want.size()) << "frame " << frame;
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i] == want[i]) << "frame " << frame << ", op " << i;
      }
      EXPECT_EQ(pixels.Pix, f.t->Image().Pix) << "frame " << frame;
    }
    fromParts += f.e->partPaints;
  }
  // Of 160 repaint frames most come from parts (150 when written); the rest need full paints.
  EXPECT_GT(fromParts, 100u);
}

// A view with one self-animating bar between two static boxes.
struct barView {
  Time start{};
  bool extra = false;  // a second bar after the static box
  std::function<void(Painter&)> also;

  void operator()(Context& c) {
    Column(c).Size(200, 100).Background(RGB(250, 250, 250)).Children([&] {
      Box(c).Size(50, 10).Background(RGB(200, 0, 0));
      Box(c).Size(100, 10).Draw([this](Painter& p, Rect b) {
        double t = std::chrono::duration<double>(p.Now() - start).count();
        // Never empty, or the bar would have no op to replace.
        p.Fill({b.X, b.Y, b.W * float(0.1 + 0.9 * std::fmod(t, 1.0)), b.H}, RGB(0, 150, 0));
        if (also) also(p);
        p.AnimationFrame();
      });
      Box(c).Size(50, 10).Background(RGB(0, 0, 200));
      if (extra) {
        Box(c).Size(100, 10).DrawOver([this](Painter& p, Rect b) {
          double t = std::chrono::duration<double>(p.Now() - start).count();
          p.Fill({b.X, b.Y, 10 + b.W * float(std::fmod(2 * t, 1.0)) / 2, b.H}, RGB(90, 0, 90));
          p.AnimationFrame();
        });
      }
    });
  }
};

TEST(Repaint, APartReplacesOnlyItsOwnOps) {
  for (bool two : {false, true}) {
    SCOPED_TRACE(two);
    barView v{.extra = two};
    repaintFixture f([&](Context& c) { v(c); });
    v.start = f.t->Now();
    f.rebuild();
    ASSERT_EQ(f.e->drawn.size(), two ? 2u : 1u);
    std::vector<scene::Op> first = f.e->scene->Ops;
    paintPart p = f.e->drawn[0];
    uint64_t frames = f.t->Frames();
    f.repaint(250ms);
    EXPECT_EQ(f.t->Frames(), frames) << "no build";
    EXPECT_EQ(f.e->partPaints, 1u);
    const auto& ops = f.e->scene->Ops;
    ASSERT_EQ(ops.size(), first.size());
    for (size_t i = 0; i < ops.size(); ++i) {
      bool inPart = false;
      for (const paintPart& q : f.e->drawn) inPart |= i >= q.start && i < q.end;
      if (inPart) continue;
      EXPECT_TRUE(ops[i] == first[i]) << "op " << i << " outside the parts changed";
    }
    EXPECT_NE(ops[p.start].Rect.W, first[p.start].Rect.W) << "the bar moved";
    // Repaints follow each other on the updated ranges.
    f.repaint(100ms);
    EXPECT_EQ(f.e->partPaints, 2u);
    EXPECT_EQ(f.e->drawn[0].start, p.start);
  }
}

// Each frame's glyphs go into the buffer the frame before last used, once the host has let go
// of it: the copy of the painter that every custom draw call keeps for a repaint must not hold
// the painter's spare buffer, or each frame grows a new one.
TEST(Repaint, DrawCallsLeaveTheSpareGlyphBufferToThePainter) {
  repaintFixture f([](Context& c) {
    Text(c, "Glyphs of every frame");
    Box(c).Width(20).Height(10).Draw([](Painter& p, Rect r) { p.Fill(r, RGBA(1, 2, 3, 255)); });
  });
  // As a host that reads a presented frame until the next one is presented.
  scene::SharedArray<scene::Glyph> presented;
  std::vector<const scene::Glyph*> buffers;
  for (int frame = 0; frame < 6; ++frame) {
    f.rebuild();
    ASSERT_FALSE(f.e->scene->Glyphs.empty());
    presented = f.e->scene->Glyphs;
    buffers.push_back(std::as_const(presented).data());
    if (frame > 0) {
      EXPECT_TRUE(f.e->painter.spareGlyphs.Unique()) << "frame " << frame;
    }
  }
  for (size_t i = 4; i < buffers.size(); ++i) EXPECT_EQ(buffers[i], buffers[i - 2]) << i;
}

TEST(Repaint, ConditionsThatNeedAFullPaint) {
  struct Case {
    const char* name;
    std::function<void(barView&, repaintFixture&)> arrange;
  };
  std::shared_ptr<Canvas> canvas = NewCanvas(8, 8);
  const Case cases[] = {
      {"asked outside a draw call",
       [](barView&, repaintFixture& f) { f.e->untracked = true; }},
      {"asked while drawing an offscreen canvas",
       [&](barView& v, repaintFixture& f) {
         v.also = [&](Painter& p) {
           canvas->Draw(p, [](Painter& q) { q.AnimationFrame(); });
         };
         f.rebuild();
       }},
      {"an atlas was grown",
       [](barView&, repaintFixture& f) { f.e->atlases[0] += 1; }},
      {"transient atlas cells outside the parts",
       [](barView&, repaintFixture& f) { f.e->transient = true; }},
      {"the side data outgrew its bound",
       [](barView&, repaintFixture& f) { f.e->partsBase = 0, f.e->scene->Words.resize(4097); }},
      {"a value is dragged",
       [](barView&, repaintFixture& f) { f.e->scr.drag.emplace(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    barView v;
    repaintFixture f([&](Context& ctx) { v(ctx); });
    f.rebuild();
    c.arrange(v, f);
    uint64_t paints = f.e->paints;
    f.repaint();
    EXPECT_EQ(f.e->partPaints, 0u);
    EXPECT_EQ(f.e->paints, paints + 1) << "painted in full";
    f.e->scr.drag.reset();
  }
}

TEST(Repaint, AMovingPosePaintsInFull) {
  Pose pose{.X = 0};
  barView v;
  repaintFixture f([&](Context& c) {
    v(c);
    Box(c).Size(10, 10).Background(RGB(1, 2, 3)).AnimatePose(pose, {.Duration = 100ms});
  });
  f.rebuild();
  pose.X = 40;
  f.rebuild();
  f.repaint();
  EXPECT_EQ(f.e->partPaints, 0u) << "the pose is still moving";
  f.repaint(200ms);  // the step that brings it to rest
  EXPECT_EQ(f.e->partPaints, 0u);
  f.repaint();
  EXPECT_EQ(f.e->partPaints, 1u) << "at rest: the bar alone";
}

}  // namespace
}  // namespace vexo::ui
