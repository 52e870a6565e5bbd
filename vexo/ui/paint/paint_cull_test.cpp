// Culling by ink bounds must never drop anything visible: random trees painted with and
// without culling give the same pixels.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "vexo/internal/raster/raster.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
namespace {

using text::fakeText;

struct Random {
  std::mt19937 g;
  float in(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); }
  bool chance(double p) { return std::bernoulli_distribution(p)(g); }
  uint8_t byte() { return uint8_t(g()); }
};

struct Trees {
  std::deque<node> nodes;
  Random r;

  node* make(node* parent, float px, float py, float pw, float ph, int depth) {
    node& n = nodes.emplace_back();
    if (parent) parent->add(&n);
    // Children land inside, across the edges of and far outside their parent.
    n.w = r.in(2, pw * 0.8f + 10);
    n.h = r.in(2, ph * 0.8f + 10);
    n.x = px + r.in(-0.6f * pw, 1.2f * pw);
    n.y = py + r.in(-0.6f * ph, 1.2f * ph);
    n.bg = RGBA(r.byte(), r.byte(), r.byte(), r.chance(0.5) ? 255 : r.byte());
    if (r.chance(0.3)) n.flags |= r.chance(0.5) ? (flagClipX | flagClipY) : (r.chance(0.5) ? flagClipX : flagScrollY);
    if (r.chance(0.15)) n.flags |= flagAbsolute;
    if (r.chance(0.1)) n.flags |= flagDisabled;
    if (r.chance(0.3)) {
      float b = r.in(0, 4);
      n.editLs(&layoutStyle::border) = {b, r.in(0, 4), b, r.in(0, 4)};
      n.borderC = RGB(r.byte(), r.byte(), r.byte());
    }
    if (r.chance(0.4)) {
      float rad = r.in(0, 20);
      n.radii = {rad, rad, r.in(0, 10), 0};
    }
    if (r.chance(0.3)) {
      n.paint.edit().shadows.push_back({.x = r.in(-10, 10), .y = r.in(-10, 10), .blur = r.in(0, 16),
                           .spread = r.in(-4, 8), .color = RGBA(0, 0, 0, 120),
                           .inset = r.chance(0.2)});
    }
    if (r.chance(0.2)) {
      n.opacity = r.in(0, 1);
      n.opacitySet = true;
    }
    if (r.chance(0.1)) n.world = scene::Rotation(r.in(-30, 30));
    if (depth < 4) {
      int kids = int(r.in(0, 5));
      for (int i = 0; i < kids; ++i) make(&n, n.x, n.y, n.w, n.h, depth + 1);
    }
    return &n;
  }
};

// Ink as commit gives it: the box in window coordinates.
void ink(node* n) {
  for (node* ch = n->first; ch; ch = ch->next) ink(ch);
  Rect b = n->world.Set ? n->world.Bounds({n->x, n->y, n->w, n->h}) : Rect{n->x, n->y, n->w, n->h};
  setInk(n, b.X, b.Y, b.W, b.H);
}

std::vector<uint8_t> pixels(engine& e, node* root, bool cull, size_t& ops) {
  e.inkStale = !cull;
  e.c.root = root;
  e.painted = {160, 120, 1.5f};
  e.paint();
  ops = e.scene->Ops.size();
  auto img = raster::NewImage(e.scene->Width, e.scene->Height);
  raster::Render(*img, *e.scene);
  return img->RGBA();
}

TEST(PaintCull, CullingKeepsEveryVisiblePixel) {
  Headless host;
  engine e([](Context&) {}, &host, &fakeText());
  size_t culledSome = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    Trees t{.r = {std::mt19937(seed)}};
    node* root = t.make(nullptr, 0, 0, 160, 120, 0);
    root->x = root->y = 0;
    root->w = 160, root->h = 120;
    root->world = {};
    ink(root);
    size_t withCull = 0, without = 0;
    std::vector<uint8_t> a = pixels(e, root, true, withCull);
    std::vector<uint8_t> b = pixels(e, root, false, without);
    ASSERT_LE(withCull, without);
    if (withCull < without) ++culledSome;
    ASSERT_EQ(a, b);
  }
  EXPECT_GT(culledSome, 20u);  // the trees do reach outside the clips
}

}  // namespace
}  // namespace vexo::ui
