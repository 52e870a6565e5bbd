// Painting through layers: blur, custom effects and kept layers, the layer's size and reuse,
// the area a kept layer covers, and subtrees that land in the layer where they would land
// without it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "vexo/ui/api.h"
#include "vexo/ui/effect.h"
#include "vexo/ui/paint/paint_tree_test.h"

namespace vexo::ui {

using namespace detail;
namespace {

const scene::Op* firstOf(const scene::Scene& s, scene::Kind k) {
  for (const scene::Op& op : s.Ops) {
    if (op.Kind == k) return &op;
  }
  return nullptr;
}
const scene::Op* imageOp(const scene::Scene& s) { return firstOf(s, scene::Kind::Image); }
// The first fill of a layer's scene (a partly drawn layer opens with its clip).
const scene::Op& layerFill(const scene::Op* image) {
  const scene::Op* f = firstOf(*image->Image->Scene, scene::Kind::Fill);
  if (!f) throw std::runtime_error("no fill in the layer");
  return *f;
}

TEST(Effects, LayerGeometry) {
  struct Case {
    const char* name;
    Rect box;
    float blur, scale;
    scene::Rect want;  // the image op; W 0: painted without a layer
    int64_t layerW, layerH;
  } cases[] = {
      {"no blur", {10, 10, 100, 50}, 0, 1, {}, 0},
      {"blur 2 at 1.5", {10, 10, 100, 50}, 2, 1.5f, {6, 6, 168, 93}, 192, 128},
      {"blur 1 at 1", {0.5f, 0, 10, 10}, 1, 1, {-3, -3, 17, 16}, 64, 64},
      {"too large a layer", {0, 0, 5000, 5000}, 1, 2, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    state st;
    node* root = t.add(nullptr, {0, 0, 400, 200});
    node* n = t.add(root, c.box);
    n->st = &st;
    n->bg = RGB(10, 20, 30);
    n->paint.edit().blur = c.blur;
    const scene::Scene& s = t.paint(root, 400, 200, c.scale);
    const scene::Op* op = imageOp(s);
    if (c.want.W == 0) {
      EXPECT_EQ(op, nullptr);
      ASSERT_EQ(s.Ops.size(), 1u);  // the ordinary fill
      EXPECT_EQ(s.Ops[0].Kind, scene::Kind::Fill);
      continue;
    }
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(s.Ops.size(), 1u);
    EXPECT_EQ(op->Rect, c.want);
    EXPECT_EQ(op->Src, (scene::Rect{0, 0, c.want.W, c.want.H}));
    EXPECT_FLOAT_EQ(op->Blur, c.blur * c.scale);
    ASSERT_TRUE(st.effectLayer);
    EXPECT_EQ(op->Image, st.effectLayer->img);
    EXPECT_EQ(op->Image->W, c.layerW);
    EXPECT_EQ(op->Image->H, c.layerH);
    EXPECT_TRUE(op->Image->Transient);
    ASSERT_EQ(s.Canvases.size(), 1u);
    EXPECT_EQ(s.Canvases[0], op->Image);
    // The element's fill went into the layer, moved to its origin.
    const scene::Scene& in = *op->Image->Scene;
    EXPECT_EQ(layerFill(op).Rect.X, std::round(c.box.X * c.scale) - c.want.X);
    EXPECT_EQ(in.Drawn, (std::array<int64_t, 2>{int64_t(c.want.W), int64_t(c.want.H)}));
  }
}

TEST(Effects, LayersAreReusedUntilFarOff) {
  Tree t;
  state st;
  node* root = t.add(nullptr, {0, 0, 400, 200});
  node* n = t.add(root, {10, 10, 100, 50});
  n->st = &st;
  n->paint.edit().blur = 2;
  t.paint(root, 400, 200, 1.5f);
  uint64_t id = st.effectLayer->img->ID();
  struct Step {
    float w;
    int64_t layerW, layerH;
  } steps[] = {{101, 192, 128}, {300, 512, 128}, {100, 192, 128}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.w);
    n->w = step.w;
    t.paint(root, 400, 200, 1.5f);
    EXPECT_EQ(st.effectLayer->img->ID(), id);
    EXPECT_EQ(st.effectLayer->img->W, step.layerW);
    EXPECT_EQ(st.effectLayer->img->H, step.layerH);
  }
}

TEST(Effects, NothingPaintedWithoutSizeOrOutOfView) {
  for (Rect box : {Rect{10, 10, 0, 50}, Rect{10, 10, 50, 0}, Rect{900, 10, 50, 50}}) {
    Tree t;
    node* root = t.add(nullptr, {0, 0, 200, 100});
    node* n = t.add(root, box);
    n->paint.edit().blur = 1;
    n->bg = RGB(1, 2, 3);
    t.add(n, {0, 0, 20, 20})->bg = RGB(4, 5, 6);
    const scene::Scene& s = t.paint(root);
    EXPECT_TRUE(s.Ops.empty());
    EXPECT_TRUE(s.Canvases.empty());
  }
}

// An effect that records what it was handed and draws the layer back where it came from.
struct recorder final : Effect {
  Point margin;
  Rect box;
  int64_t w = 0, h = 0;
  Point offset;
  int calls = 0;
  bool opaque = false;  // what the painter knew to lie beneath
  Point EffectMargin() const override { return margin; }
  void PaintEffect(Painter& p, Rect b, Bitmap& layer, Point o) override {
    ++calls;
    opaque = p.opaque;
    box = b, w = layer.w, h = layer.h, offset = o;
    float s = p.Scale();
    p.ImageRegion(layer.img, {0, 0, float(w), float(h)},
                  {b.X - o.X / s, b.Y - o.Y / s, float(w) / s, float(h) / s});
  }
};

TEST(Effects, ACustomEffectGetsTheLayerAndWhereTheBoxLies) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* n = t.add(root, {10.25f, 20, 30, 40});
  auto fx = std::make_shared<recorder>();
  fx->margin = {5, -3};  // a negative margin counts as none
  n->paint.edit().effect = fx;
  n->opacity = 0.5f, n->opacitySet = true;
  n->bg = RGB(1, 2, 3);
  const scene::Scene& s = t.paint(root, 200, 100, 2);
  ASSERT_EQ(fx->calls, 1);
  EXPECT_EQ(fx->box, (Rect{10.25f, 20, 30, 40}));
  // (10.25 - 5) x 2 = 10.5 floors to 10; the box starts 10.5 px into the layer.
  EXPECT_EQ(fx->w, 81);
  EXPECT_EQ(fx->h, 80);
  EXPECT_EQ(fx->offset, (Point{10.5f, 0}));
  const scene::Op* op = imageOp(s);
  ASSERT_NE(op, nullptr);
  // The element's own opacity is applied inside the layer, not again outside.
  EXPECT_FLOAT_EQ(op->Opacity, 1);
  EXPECT_FLOAT_EQ(layerFill(op).Opacity, 0.5f);
}

// An effect draws with what its parent found beneath: a box that draws nothing of its own
// still decides that, by whether an opaque box covers all of it.
TEST(Effects, AnEffectSeesWhatLiesBeneathItsBareParent) {
  for (float bareW : {100.0f, 300.0f}) {
    SCOPED_TRACE(bareW);
    Tree t;
    node* root = t.add(nullptr, {0, 0, 400, 300});
    node* backdrop = t.add(root, {0, 0, 200, 200});
    backdrop->bg = RGB(255, 255, 255);
    node* bare = t.add(backdrop, {0, 0, bareW, 50});
    node* n = t.add(bare, {10, 10, 20, 20});
    auto fx = std::make_shared<recorder>();
    n->paint.edit().effect = fx;
    t.paint(root, 400, 300, 1);
    ASSERT_EQ(fx->calls, 1);
    EXPECT_EQ(fx->opaque, bareW <= 200);
  }
}

TEST(Effects, NestedEffectsRenderIntoTheirOwnLayers) {
  Tree t;
  state outerSt, innerSt;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* outer = t.add(root, {10, 10, 100, 80});
  outer->st = &outerSt, outer->paint.edit().blur = 1;
  node* inner = t.add(outer, {20, 20, 30, 30});
  inner->st = &innerSt, inner->paint.edit().blur = 2;
  inner->bg = RGB(1, 2, 3);
  const scene::Scene& s = t.paint(root);
  ASSERT_EQ(s.Canvases.size(), 1u);
  const scene::Scene& o = *outerSt.effectLayer->img->Scene;
  ASSERT_EQ(o.Canvases.size(), 1u);
  EXPECT_EQ(o.Canvases[0], innerSt.effectLayer->img);
  const scene::Op* op = imageOp(o);
  ASSERT_NE(op, nullptr);
  // The inner layer sits at its own place inside the outer one: 20 - 6 - (10 - 3).
  EXPECT_EQ(op->Rect.X, 7);
  EXPECT_FALSE(outer->paint->effecting);
  EXPECT_FALSE(inner->paint->effecting);
}

TEST(Effects, KeptLayerArea) {
  struct Case {
    const char* name;
    std::function<void(node* n, node* child)> set;
    Rect want;
  } cases[] = {
      {"box and margin", [](node*, node* ch) { ch->hidden = true; }, {6, 6, 108, 58}},
      {"outer shadow", [](node* n, node* ch) {
         ch->hidden = true;
         n->paint.edit().shadows = {{.x = 3, .y = -4, .blur = 10, .spread = 2},
                       {.x = 50, .blur = 50, .inset = true}};
       }, {-13, -13, 146, 96}},
      {"child moved past the right edge",
       [](node*, node* ch) { ch->world = scene::Translation(50, 0); },
       {6, 6, 158, 58}},
      {"inside a clipping element",
       [](node* n, node* ch) {
         ch->world = scene::Translation(50, 0);
         n->flags |= flagClipX | flagClipY;
       },
       {6, 6, 108, 58}},
      {"a singular transform", [](node* n, node* ch) {
         n->world = scene::Scaling(0, 1);
         ch->world = scene::Translation(50, 0);
       }, {6, 6, 108, 58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    node* n = t.add(nullptr, {10, 10, 100, 50});
    node* ch = t.add(n, {100, 20, 10, 10});  // reaches 114 with its margin
    c.set(n, ch);
    Rect a = keptLayer()->area(n);
    EXPECT_NEAR(a.X, c.want.X, 1e-3);
    EXPECT_NEAR(a.Y, c.want.Y, 1e-3);
    EXPECT_NEAR(a.W, c.want.W, 1e-3);
    EXPECT_NEAR(a.H, c.want.H, 1e-3);
  }
  // A clipping grandparent limits its descendants to its clip.
  Tree t;
  node* n = t.add(nullptr, {0, 0, 100, 100});
  node* clipper = t.add(n, {0, 0, 120, 100});
  clipper->flags = flagClipX | flagClipY;
  t.add(clipper, {0, 0, 400, 50});
  Rect a = keptLayer()->area(n);
  EXPECT_NEAR(a.W + a.X, 124, 1e-3);  // the clipper's own margin, not the grandchild's
}

TEST(Effects, AKeptLayerRendersOnlyWhenItsDrawingChanges) {
  Tree t;
  state st;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* n = t.add(root, {10, 10, 50, 50});
  n->st = &st;
  n->paint.edit().cache = keptLayer();
  n->bg = RGB(1, 2, 3);
  t.paint(root);
  ASSERT_TRUE(st.effectLayer);
  EXPECT_FALSE(st.effectLayer->img->Transient);
  uint64_t v = st.effectLayer->img->Version();
  for (int frame = 0; frame < 5; ++frame) {
    const scene::Scene& s = t.paint(root);
    EXPECT_EQ(st.effectLayer->img->Version(), v);
    EXPECT_TRUE(s.Canvases.empty());
    ASSERT_NE(imageOp(s), nullptr);
    EXPECT_EQ(imageOp(s)->Blur, 0);
  }
  n->bg = RGB(9, 9, 9);
  const scene::Scene& s = t.paint(root);
  EXPECT_GT(st.effectLayer->img->Version(), v);
  EXPECT_EQ(s.Canvases.size(), 1u);
  // At another scale the layer renders again even if its ops read the same.
  v = st.effectLayer->img->Version();
  t.paint(root, 200, 100, 2);
  EXPECT_GT(st.effectLayer->img->Version(), v);
}

// Alike drawings render once, wherever they lie (each lands on a whole pixel); a drawing that
// changes gets a look of its own and leaves the picture of the element it shared with as it was.
TEST(Effects, SharedKeptLayersRenderEachDrawingOnce) {
  Tree t;
  std::array<state, 3> st;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  std::array<node*, 3> n = {t.add(root, {10, 10, 40, 40}), t.add(root, {60.4f, 10.7f, 40, 40}),
                            t.add(root, {110, 10, 40, 40})};
  for (size_t i = 0; i < n.size(); ++i) {
    n[i]->st = &st[i];
    n[i]->paint.edit().cache = sharedLayer();
    n[i]->bg = i == 2 ? RGB(40, 50, 60) : RGB(1, 2, 3);
  }
  auto images = [](const scene::Scene& s) {
    std::vector<std::shared_ptr<scene::Image>> out;
    for (const scene::Op& op : s.Ops) {
      if (op.Kind == scene::Kind::Image) out.push_back(op.Image);
    }
    return out;
  };
  const scene::Scene& first = t.paint(root);
  EXPECT_EQ(first.Canvases.size(), 2u);
  auto was = images(first);
  ASSERT_EQ(was.size(), 3u);
  EXPECT_EQ(was[0], was[1]);
  EXPECT_NE(was[0], was[2]);
  uint64_t v = was[0]->Version();
  EXPECT_TRUE(t.paint(root).Canvases.empty());

  n[1]->bg = RGB(9, 9, 9);
  const scene::Scene& changed = t.paint(root);
  EXPECT_EQ(changed.Canvases.size(), 1u);
  auto now = images(changed);
  EXPECT_EQ(now[0], was[0]);
  EXPECT_EQ(now[0]->Version(), v);
  EXPECT_NE(now[1], was[0]);

  // Back to a's drawing: a's look again, nothing rendered.
  n[1]->bg = RGB(1, 2, 3);
  const scene::Scene& back = t.paint(root);
  EXPECT_TRUE(back.Canvases.empty());
  EXPECT_EQ(images(back)[1], was[0]);
}

// The window keeps a bounded number of looks; an element whose look left the bound keeps
// drawing it without rendering it again.
TEST(Effects, SharedLooksStayWithinTheirBound) {
  Tree t;
  constexpr size_t n = sharedLooks::bound + 8;
  std::vector<state> st(n);
  node* root = t.add(nullptr, {0, 0, 400, 400});
  std::vector<node*> els;
  for (size_t i = 0; i < n; ++i) {
    els.push_back(t.add(root, {float(i % 8) * 50, float(i / 8) * 50, 40, 40}));
    els.back()->st = &st[i];
    els.back()->paint.edit().cache = sharedLayer();
    els.back()->bg = RGB(uint8_t(i), 0, 0);
  }
  EXPECT_EQ(t.paint(root, 400, 400).Canvases.size(), n);
  ASSERT_TRUE(t.e.looks);
  EXPECT_EQ(t.e.looks->all.size(), sharedLooks::bound);
  EXPECT_TRUE(t.paint(root, 400, 400).Canvases.empty());
}

// Pictures drawn through a shared layer look as drawn live, and as each kept in a layer of its
// own: two turned alike ones and one that differs only in colour, at two scales. Moved off the
// pixel grid, they look as drawn live at the nearest whole pixel.
TEST(Effects, SharedKeptLayersLookAsDrawnLive) {
  enum { live, own, shared };
  auto view = [](int mode, float off = 0) {
    return [=](Context& c) {
      Row(c).Size(300, 120).Padding(0, 0, 0, off).Background(RGB(255, 255, 255)).Children([&] {
        for (int i = 0; i < 3; ++i) {
          c.Key(std::to_string(i));
          Element e = Box(c).Size(80, 90).Margin(10).Background(RGB(220, 230, 240));
          if (mode == own) e.Cache();
          if (mode == shared) e.CacheShared();
          e.Children([&] {
            Box(c).Size(40, 30).Background(i == 2 ? RGB(40, 40, 200) : RGB(200, 40, 40))
                .Radius(5).Rotate(12).Shadow(0, 1, 4, 0, RGB(0, 0, 0).Alpha(0.14f));
          });
        }
      });
    };
  };
  auto worst = [](const RGBAImage& a, const RGBAImage& b) {
    EXPECT_EQ(a.Pix.size(), b.Pix.size());
    int w = 0;
    for (size_t i = 0; i < std::min(a.Pix.size(), b.Pix.size()); ++i) {
      w = std::max(w, std::abs(int(a.Pix[i]) - int(b.Pix[i])));
    }
    return w;
  };
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    RGBAImage l = Render(view(live), 300, 120, scale, {.Text = &fakeText()});
    RGBAImage o = Render(view(own), 300, 120, scale, {.Text = &fakeText()});
    RGBAImage sh = Render(view(shared), 300, 120, scale, {.Text = &fakeText()});
    EXPECT_LE(worst(l, sh), 1);
    EXPECT_EQ(worst(o, sh), 0);
    for (float off : {0.4f, 0.7f}) {
      SCOPED_TRACE(off);
      RGBAImage moved = Render(view(shared, off), 300, 120, scale, {.Text = &fakeText()});
      RGBAImage at = Render(view(live, std::round(off * scale) / scale), 300, 120, scale,
                            {.Text = &fakeText()});
      EXPECT_LE(worst(at, moved), 1);
    }
  }
}

TEST(Effects, Unworld) {
  Tree t;
  node* n = t.add(nullptr, {10, 10, 100, 50});
  node* a = t.add(n, {20, 20, 10, 10});
  node* b = t.add(n, {40, 20, 10, 10});
  node* c = t.add(n, {60, 20, 10, 10});
  scene::Affine w = scene::Translation(60, 35).Mul(scene::Rotation(30)).Mul(scene::Translation(-60, -35));
  scene::Affine r = scene::Translation(25, 25).Mul(scene::Rotation(90)).Mul(scene::Translation(-25, -25));
  n->world = w;
  a->world = w.Mul(r);
  b->world = w.Mul(scene::Translation(0.00001f, 0));  // within 1e-4 of the element's
  // c has no transform and keeps none.
  unworld(n, w, -4, -6);
  EXPECT_FALSE(n->world.Set);
  EXPECT_FALSE(b->world.Set);
  EXPECT_FALSE(c->world.Set);
  scene::Affine want = scene::Translation(-4, -6).Mul(r).Mul(scene::Translation(4, 6));
  auto [x, y] = a->world.Point(16, 14);
  auto [wx, wy] = want.Point(16, 14);
  EXPECT_NEAR(x, wx, 1e-3);
  EXPECT_NEAR(y, wy, 1e-3);
  EXPECT_TRUE(nearIdentity(scene::Matrix(1.00009f, 0, 0, 1, 0.00009f, 0)));
  EXPECT_FALSE(nearIdentity(scene::Matrix(1, 0, 0, 1, 0.0002f, 0)));
  // A singular transform leaves the subtree alone.
  a->world = r;
  unworld(n, scene::Scaling(0, 1), 1, 1);
  EXPECT_EQ(a->world, r);
}

TEST(Effects, ARotatedEffectElementIsRestoredAfterItsLayer) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* n = t.add(root, {20, 20, 60, 40});
  node* ch = t.add(n, {30, 30, 10, 10});
  ch->bg = RGB(1, 2, 3);
  n->paint.edit().blur = 1;
  scene::Affine w = scene::Translation(50, 40).Mul(scene::Rotation(20)).Mul(scene::Translation(-50, -40));
  scene::Affine cw = w.Mul(scene::Translation(35, 35).Mul(scene::Rotation(45)).Mul(scene::Translation(-35, -35)));
  n->world = w, ch->world = cw;
  const scene::Scene& s = t.paint(root);
  EXPECT_EQ(n->world, w);
  EXPECT_EQ(ch->world, cw);
  EXPECT_EQ(ch->x, 30);
  EXPECT_EQ(n->x, 20);
  const scene::Op* op = imageOp(s);
  ASSERT_NE(op, nullptr);
  // The layer is composited under the element's transform; inside it the child keeps only
  // its own turn.
  EXPECT_TRUE(op->Transform.Set);
  const scene::Op& inner = layerFill(op);
  EXPECT_TRUE(inner.Transform.Set);
  auto [x, y] = inner.Transform.Point(35 - 17, 35 - 17);
  EXPECT_NEAR(x, 18, 1e-3);  // the child's centre stays put under its own rotation
  EXPECT_NEAR(y, 18, 1e-3);
}

// Pixels of a view with and without a kept layer around a subtree whose children are turned
// and scaled: a layer without blur must not move anything.
TEST(Effects, AKeptLayerLandsItsSubtreeWhereItWasDrawn) {
  for (bool turnedParent : {false, true}) {
    SCOPED_TRACE(turnedParent);
    auto view = [&](bool cached) {
      return [=](Context& c) {
        Element holder = Box(c).Size(160, 120).Background(RGB(255, 255, 255));
        holder.Children([&] {
          Element e = Box(c).Size(120, 90).Margin(10).Background(RGB(220, 230, 240));
          if (turnedParent) e.Rotate(15);
          if (cached) e.Cache();
          e.Children([&] {
            Box(c).Size(30, 20).Background(RGB(200, 40, 40)).Rotate(30);
            Box(c).Size(30, 20).Background(RGB(40, 160, 40)).Scale(1.5f, 0.5f).Radius(4);
          });
        });
      };
    };
    for (float scale : {1.0f, 1.5f}) {
      SCOPED_TRACE(scale);
      RGBAImage plain = Render(view(false), 160, 120, scale, {.Text = &fakeText()});
      RGBAImage layered = Render(view(true), 160, 120, scale, {.Text = &fakeText()});
      ASSERT_EQ(plain.Pix.size(), layered.Pix.size());
      int worst = 0;
      for (size_t i = 0; i < plain.Pix.size(); ++i) {
        worst = std::max(worst, std::abs(int(plain.Pix[i]) - int(layered.Pix[i])));
      }
      // Without a turned parent the layer differs by rounding only; with one its pixels are
      // resampled once more, which softens edges but moves nothing.
      if (!turnedParent) {
        EXPECT_LE(worst, 1);
        continue;
      }
      for (int ch : {0, 1}) {  // the red child, the green child
        auto centre = [&](const RGBAImage& im) {
          double sx = 0, sy = 0, n = 0;
          for (int64_t y = 0; y < im.H; ++y) {
            for (int64_t x = 0; x < im.W; ++x) {
              auto p = im.At(x, y);
              int mine = p[ch], other = p[1 - ch];
              double wgt = std::max(0, mine - other - 40);
              sx += wgt * double(x), sy += wgt * double(y), n += wgt;
            }
          }
          return std::pair{sx / n, sy / n};
        };
        auto [px, py] = centre(plain);
        auto [lx, ly] = centre(layered);
        EXPECT_NEAR(px, lx, 0.25) << "child " << ch;
        EXPECT_NEAR(py, ly, 0.25) << "child " << ch;
      }
    }
  }
}

TEST(Effects, Setters) {
  struct Case {
    const char* name;
    std::function<void(Element)> set;
    float blur;  // of the image op; negative: no image op
  } cases[] = {
      {"blur", [](Element e) { e.Blur(3); }, 3},
      {"NaN blur", [](Element e) { e.Blur(std::nanf("")); }, -1},
      {"negative blur", [](Element e) { e.Blur(-2); }, -1},
      {"cache", [](Element e) { e.Cache(); }, 0},
      {"effect", [](Element e) { e.Effect(std::make_shared<recorder>()); }, 0},
      {"effect removed", [](Element e) { e.Effect(std::make_shared<recorder>()).Effect(nullptr); },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tester = NewTester([&](Context& ctx) {
      Element e = Box(ctx).Size(40, 30).Background(RGB(1, 2, 3));
      c.set(e);
    }, 100, 100, {.Text = &fakeText()});
    const scene::Op* op = imageOp(tester->Scene());
    if (c.blur < 0) {
      EXPECT_EQ(op, nullptr);
    } else {
      ASSERT_NE(op, nullptr);
      EXPECT_FLOAT_EQ(op->Blur, c.blur);
    }
  }
}

// A material that notes how often it was built and paints one fill.
struct glass final : MaterialBuilder {
  int* builds;
  explicit glass(int* b) : builds(b) {}
  std::shared_ptr<Material> BuildMaterial(Element) override {
    ++*builds;
    return std::make_shared<glass>(builds);
  }
  void PaintMaterial(Painter& p, Rect box, std::array<float, 4> radii) override {
    p.Fill(box, RGB(9, 9, 9), radii[0]);
  }
};

TEST(Materials, BuiltEveryPassAndPaintedUnderTheBorder) {
  int builds = 0;
  auto m = std::make_shared<glass>(&builds);
  auto tester = NewTester([&](Context& c) {
    Box(c).Size(40, 30).Radius(5).Border(1, RGB(1, 1, 1)).Material(m);
  }, 100, 100, {.Text = &fakeText()});
  int first = builds;
  EXPECT_GE(first, 1);
  tester->Frame();
  EXPECT_GT(builds, first);
  const scene::Scene& s = tester->Scene();
  ASSERT_GE(s.Ops.size(), 2u);
  const scene::Op& fill = s.Ops[s.Ops.size() - 2];
  EXPECT_EQ(fill.Color, (scene::Color{9, 9, 9, 255}));
  EXPECT_EQ(fill.Radii[0], 5);
  EXPECT_EQ(s.Ops.back().Border[0], 1);  // the border is its own op, after the material
  EXPECT_EQ(s.Ops.back().Color.A, 0);
}

// A painter of an engine of its own, drawing into the test's scene.
struct Drawing {
  Tree t;
  scene::Scene sc;
  Painter& p = t.e.painter;
  Drawing(float k, float w, float h) { p.reset(&t.e, &sc, k, w, h); }
};

TEST(Materials, EffectOps) {
  Drawing d(2, 100, 100);
  auto& [t, sc, p] = d;
  auto fx = std::make_shared<scene::Effect>();
  std::array<std::array<float, 4>, 5> params{};
  params[1] = {1, 2, 3, 4};
  p.Effect(nullptr, {0, 0, 10, 10}, {}, 0, params);
  p.Effect(fx, {0, 0, 0, 10}, {}, 0, params);
  EXPECT_TRUE(sc.Ops.empty());
  EXPECT_EQ(sc.Effects.size(), 0u);
  p.opacity = 0.5f;
  p.Effect(fx, {1.2f, 2, 10, 10}, {1, 2, 3, 4}, 7, params);
  ASSERT_EQ(sc.Ops.size(), 1u);
  EXPECT_EQ(sc.Ops[0].Kind, scene::Kind::Effect);
  EXPECT_EQ(sc.Ops[0].Rect, (scene::Rect{2, 4, 20, 20}));
  EXPECT_EQ(sc.Ops[0].Radii, (scene::Radii{2, 4, 6, 8}));
  EXPECT_FLOAT_EQ(sc.Ops[0].Opacity, 0.5f);
  ASSERT_EQ(sc.Effects.size(), 1u);
  EXPECT_EQ(sc.Effects[0].Blur, 7);  // not scaled
  EXPECT_EQ(sc.Effects[0].Params[1][2], 3);

  auto [a, b] = p.EffectColor(RGBA(255, 128, 0, 255));
  EXPECT_EQ(a, b);
  EXPECT_NEAR(a[1], 0.50196f, 1e-5);
  EXPECT_EQ(sc.Wide.size(), 0u);

  auto w0 = p.EffectWords(0);
  EXPECT_TRUE(w0.empty());
  auto w1 = p.EffectWords(4);
  w1[0] = 11;
  auto w2 = p.EffectWords(4);
  EXPECT_EQ(sc.Words.size(), 8u);
  EXPECT_EQ(sc.Words[0], 11u);
  EXPECT_EQ(w2.data(), sc.Words.data() + 4);
  EXPECT_TRUE(base::CatchFatal([&] { p.EffectWords(-1); }));
}

TEST(Materials, ShaderEffectsKeepTheirWordsWhileThePoolGrows) {
  Drawing d(2, 100, 100);
  auto& [t, sc, p] = d;
  auto fx = std::make_shared<scene::Effect>();
  auto pic = std::make_shared<Bitmap>();
  pic->img = scene::NewImageRGBA(2, 2);

  ShaderInput none;
  p.ShaderEffect(nullptr, {0, 0, 10, 10}, 0, none);
  p.ShaderEffect(fx, {0, 0, 10, 0}, 0, none);
  EXPECT_TRUE(sc.Ops.empty());
  EXPECT_TRUE(sc.Effects.empty());

  // Words from the pool are shared by index; words from elsewhere are copied into it.
  auto u = p.EffectWords(3);
  u[0] = 1, u[1] = 2, u[2] = 3;
  std::vector<uint32_t> outside{7, 8};
  ShaderInput in;
  in.Uniforms = u;
  in.WideUniforms = outside;
  in.Images[1] = pic;
  in.Blur = 6;
  p.opacity = 0.5f;
  p.ShaderEffect(fx, {1.2f, 2, 10, 10}, 3, in);
  outside = {0, 0};
  // Growing the pool moves it; the record still reads its own words.
  p.EffectWords(100000)[0] = 99;
  ASSERT_EQ(sc.Ops.size(), 1u);
  EXPECT_EQ(sc.Ops[0].Rect, (scene::Rect{2, 4, 20, 20}));
  EXPECT_EQ(sc.Ops[0].Radii, (scene::Radii{6, 6, 6, 6}));
  EXPECT_FLOAT_EQ(sc.Ops[0].Opacity, 0.5f);
  ASSERT_EQ(sc.Effects.size(), 1u);
  const scene::EffectOp& eo = sc.Effects[0];
  EXPECT_EQ(eo.Uniforms, (std::array<int32_t, 2>{0, 3}));
  auto words = [&](std::array<int32_t, 2> r) {
    auto w = scene::EffectOp::WordsOf(sc.Words, r);
    return std::vector<uint32_t>(w.begin(), w.end());
  };
  EXPECT_EQ(words(eo.Uniforms), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(words(eo.WideUniforms), (std::vector<uint32_t>{7, 8}));
  EXPECT_EQ(eo.Images[1], pic->img);
  EXPECT_EQ(eo.Images[0], nullptr);
  EXPECT_EQ(eo.Blur, 6);
  EXPECT_EQ(eo.Params, (std::array<std::array<float, 4>, 5>{}));
}

TEST(Materials, EffectBackdrop) {
  Drawing d(2, 200, 150);
  auto& [t, sc, p] = d;
  sc.Width = 400, sc.Height = 300;
  p.transform = scene::Translation(5, 0);
  scene::Rect frame{30, 20, 40, 40};  // the snapped rectangle, moved by 10 device pixels
  for (float blur : {0.0f, 24.0f}) {
    SCOPED_TRACE(blur);
    ui::EffectBackdrop b = p.EffectBackdrop({10, 10, 20, 20}, blur, {1, 2});
    scene::Backdrop want = sc.BackdropOf(400, 300, frame, blur);
    auto [w, h] = want.Size();
    EXPECT_EQ(b.Origin, (std::array<float, 2>{float(want.Area.MinX), float(want.Area.MinY)}));
    EXPECT_EQ(b.Down, float(want.Down));
    EXPECT_EQ(b.W, w);
    EXPECT_EQ(b.H, h);
    // Offsets in layout units from the origin point, 1 and 2 device pixels into the rectangle.
    EXPECT_EQ(b.ToFrame, (std::array<std::array<float, 3>, 2>{{{2, 0, 10 + 21}, {0, 2, 22}}}));
  }
  EXPECT_GT(p.EffectBackdrop({10, 10, 20, 20}, 24, {}).Down, 1);  // a wide blur reads less
  // A canvas that painted only part of itself limits the frame the backdrop reads.
  sc.Drawn = {35, 300};
  EXPECT_EQ(p.EffectBackdrop({10, 10, 20, 20}, 0, {}).W,
            scene::BackdropOf(35, 300, frame.X, frame.Y, frame.W, frame.H, 0).Size().first);
  EXPECT_LT(p.EffectBackdrop({10, 10, 20, 20}, 0, {}).W, 40);
}

TEST(Materials, ShaderFillTurnsGlyphRunsIntoMaskedEffects) {
  Drawing d(1, 100, 100);
  auto& [t, sc, p] = d;
  auto fx = std::make_shared<scene::Effect>();
  std::vector<uint32_t> uniforms{4, 5};
  ShaderInput in;
  in.Uniforms = uniforms;

  p.ShaderFill(fx, {0, 0, 50, 20}, in, [] {});
  p.ShaderFill(fx, {0, 0, 50, 20}, in, nullptr);
  p.ShaderFill(nullptr, {0, 0, 50, 20}, in, [&] { p.Fill({0, 0, 1, 1}, RGB(1, 1, 1)); });
  EXPECT_TRUE(sc.Ops.empty());
  EXPECT_TRUE(sc.Effects.empty());
  EXPECT_TRUE(sc.Words.empty());

  struct Case {
    const char* name;
    scene::Affine inner;  // the transform the text is drawn under, in layout units
    std::array<float, 2> origin;
  } cases[] = {
      {"under the painter's transform", {}, {3, 4}},
      {"under a transform of its own", scene::Translation(10, 0), {-7, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sc.Reset(100, 100, {});
    p.opaque = true;
    bool opaqueInside = true;
    auto glyph = [](float x, float y, bool colored) {
      scene::Glyph g;
      g.X = x, g.Y = y, g.W = 5, g.H = 8;
      g.Colored = colored;
      return g;
    };
    p.ShaderFill(fx, {3.2f, 4, 40, 10}, in, [&] {
      opaqueInside = p.opaque;
      p.Fill({0, 0, 10, 10}, RGB(1, 2, 3));
      p.transform = c.inner;
      size_t start = sc.Glyphs.size();
      sc.Glyphs.push_back(glyph(10.5f, 3, false));
      sc.Glyphs.push_back(glyph(20, 2.5f, true));
      sc.Glyphs.push_back(glyph(16, 1, false));
      scene::Op run;
      run.Kind = scene::Kind::GlyphRun;
      run.Start = int32_t(start);
      run.End = int32_t(sc.Glyphs.size());
      p.add(run);
      p.transform = {};
    });
    EXPECT_FALSE(opaqueInside);  // no sub-pixel cells as masks
    EXPECT_TRUE(p.opaque);
    ASSERT_EQ(sc.Ops.size(), 3u);
    EXPECT_EQ(sc.Ops[0].Kind, scene::Kind::Fill);
    const scene::Op& e = sc.Ops[1];
    ASSERT_EQ(e.Kind, scene::Kind::Effect);
    EXPECT_EQ(e.Rect, (scene::Rect{10, 1, 12, 11}));  // floor x, floor y, size + 1, united
    EXPECT_EQ(e.Transform, c.inner);
    const scene::EffectOp& eo = sc.Effects[size_t(e.Start)];
    EXPECT_EQ(eo.Glyphs, (std::array<int32_t, 2>{3, 5}));
    EXPECT_EQ(sc.Glyphs[3].X, 10.5f);
    EXPECT_EQ(sc.Glyphs[4].X, 16);
    EXPECT_EQ(eo.Origin, c.origin);
    auto w = scene::EffectOp::WordsOf(sc.Words, eo.Uniforms);
    EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.end()), uniforms);
    // The colour glyph is drawn as it was, over the shaded text.
    const scene::Op& g = sc.Ops[2];
    EXPECT_EQ(g.Kind, scene::Kind::GlyphRun);
    ASSERT_EQ(g.End - g.Start, 1);
    EXPECT_TRUE(sc.Glyphs[size_t(g.Start)].Colored);
  }
}

}  // namespace
}  // namespace vexo::ui
