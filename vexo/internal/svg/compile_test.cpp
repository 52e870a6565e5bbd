#include "vexo/internal/svg/compile.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

namespace vexo::svg::detail {
namespace {

docData compile(std::string_view s) {
  auto root = parseXML(s);
  EXPECT_TRUE(root.has_value());
  return compileDoc(**root);
}

// The shape nodes of a render tree in drawing order, with their matrices to the root.
void shapes(const node& n, const matrix& m, std::vector<std::pair<const node*, matrix>>& out) {
  matrix mm = m.mul(n.m);
  if (n.shp) out.push_back({&n, mm});
  for (auto& k : n.kids) shapes(*k, mm, out);
}

std::vector<std::pair<const node*, matrix>> shapesOf(const docData& d) {
  std::vector<std::pair<const node*, matrix>> out;
  if (d.root) shapes(*d.root, {}, out);
  return out;
}

TEST(Compile, DocumentSize) {
  struct Case {
    const char* attrs;
    double w, h;
  } cases[] = {{"", 300, 150},
               {"viewBox='0 0 24 24'", 24, 24},
               {"width='48' viewBox='0 0 24 12'", 48, 24},
               {"height='48' viewBox='0 0 24 12'", 96, 48},
               {"width='100%' height='10'", 300, 10},
               {"width='-5' height='1in'", 0, 96},
               {"width='5' viewBox='0 0 0 24'", 5, 150}};
  for (auto c : cases) {
    docData d = compile(std::string("<svg ") + c.attrs + "/>");
    EXPECT_DOUBLE_EQ(d.w, c.w) << c.attrs;
    EXPECT_DOUBLE_EQ(d.h, c.h) << c.attrs;
  }
  docData none = compile("<svg display='none' width='5' height='6'><rect width='1' height='1'/></svg>");
  EXPECT_FALSE(none.root);
  EXPECT_EQ(none.w, 5);
}

TEST(Compile, UseSymbolSwitchAndViewports) {
  // A use of itself, of an ancestor, and two uses naming each other draw nothing.
  docData cyc = compile(
      "<svg><use id='u' href='#u'/><g id='g'><use href='#g'/></g>"
      "<use id='a' href='#b'/><use id='b' href='#a'/></svg>");
  EXPECT_TRUE(shapesOf(cyc).empty());

  docData sym = compile(
      "<svg viewBox='0 0 100 50'><symbol id='s' viewBox='0 0 10 10'><rect width='10' height='10'/></symbol>"
      "<use href='#s' x='5'/></svg>");
  auto s = shapesOf(sym);
  ASSERT_EQ(s.size(), 1u);
  // Fitted into 100 x 50 (meet, centred): scale 5, translated by x = 5 plus (100 - 50) / 2.
  EXPECT_NEAR(s[0].second.a, 5, 1e-12);
  EXPECT_NEAR(s[0].second.e, 30, 1e-12);
  ASSERT_TRUE(sym.root->kids[0]->kids[0]->clip);  // the viewport clips

  EXPECT_TRUE(shapesOf(compile("<svg><svg width='0'><rect width='1' height='1'/></svg></svg>")).empty());

  docData sw = compile(
      "<svg><switch><rect requiredExtensions='x' width='1' height='1'/><desc/><circle r='1'/><rect width='2' "
      "height='2'/></switch><switch><text/><rect width='1' height='1'/></switch></svg>");
  auto ss = shapesOf(sw);
  ASSERT_EQ(ss.size(), 1u);
  EXPECT_EQ(ss[0].first->bbox.w, 2);  // the circle of radius 1
}

TEST(Compile, Shapes) {
  docData d = compile(
      "<svg viewBox='0 0 300 150'><rect rx='5' width='20' height='4'/><circle r='50%'/>"
      "<polygon points='0 0 10 0 10 10 7'/><ellipse rx='0' ry='3'/><rect width='0' height='5'/>"
      "<g visibility='hidden'><rect width='1' height='1'/><rect visibility='visible' width='2' height='2'/></g></svg>");
  auto s = shapesOf(d);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_NEAR(s[0].first->bbox.w, 20, 1e-9);
  // rx 5 limited to half the height on ry, rx stays 5: the top edge starts at x = 5.
  EXPECT_EQ(s[0].first->shp->outline.pts[0], (point{5, 0}));
  EXPECT_NEAR(s[1].first->bbox.w / 2, std::sqrt((300.0 * 300 + 150 * 150) / 2) / 2, 1e-9);
  auto& poly = s[2].first->shp->outline;
  EXPECT_EQ(poly.ops.back(), opClose);
  EXPECT_EQ(poly.pts.size(), 3u);
  EXPECT_EQ(s[3].first->bbox.w, 2);
}

TEST(Compile, Paints) {
  docData d = compile(
      "<svg><linearGradient id='empty'/><linearGradient id='lg'><stop offset='0.5' stop-color='red'/>"
      "<stop offset='0.2'/></linearGradient>"
      "<radialGradient id='rg' href='#lg' cx='1'/>"
      "<rect fill='url(#missing)' width='1' height='1'/><rect fill='url(#missing) red' width='1' height='1'/>"
      "<rect fill='url(#empty) red' width='1' height='1'/><rect fill='url(#rg)' width='1' height='1'/>"
      "<g color='red'><rect fill='currentColor' width='1' height='1'/></g></svg>");
  auto s = shapesOf(d);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].first->shp->fill.kind, kindNone);
  EXPECT_EQ(s[1].first->shp->fill.kind, kindColor);
  EXPECT_EQ(s[2].first->shp->fill.kind, kindNone);
  ASSERT_EQ(s[3].first->shp->fill.kind, kindGradient);
  const gradient& g = *s[3].first->shp->fill.grad;
  EXPECT_TRUE(g.radial);
  ASSERT_EQ(g.stops.size(), 2u);
  EXPECT_EQ(g.stops[1].offset, 0.5);  // raised to the previous offset
  EXPECT_EQ(g.cx, 1);
  EXPECT_EQ(g.fx, 1);
  EXPECT_EQ(s[4].first->shp->fill.color, (rgba{1, 0, 0, 1}));
  EXPECT_FALSE(d.current);
  EXPECT_TRUE(compile("<svg><path stroke='currentColor' d='M0 0 1 1'/></svg>").current);

  // Gradients naming each other both resolve.
  docData two = compile(
      "<svg><linearGradient id='a' href='#b' x1='0.25'><stop/></linearGradient>"
      "<linearGradient id='b' href='#a' x2='0.75'/>"
      "<rect fill='url(#a)' width='1' height='1'/><rect fill='url(#b)' width='1' height='1'/></svg>");
  auto t = shapesOf(two);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].first->shp->fill.grad->x1, 0.25);
  EXPECT_EQ(t[0].first->shp->fill.grad->x2, 0.75);
  EXPECT_EQ(t[1].first->shp->fill.grad->x1, 0.25);
}

// A chain of distinct elements referring to one another, n long.
std::string chain(const char* open, const char* close, int n, const char* user = "") {
  std::string s = std::string("<svg>") + user;
  for (int i = 0; i < n; i++) s += fmt::format(fmt::runtime(open), i, i + 1) + close;
  return s + "<rect id='e" + std::to_string(n) + "' width='1' height='1'/></svg>";
}

TEST(Compile, HostileReferenceChains) {
  // A long chain of uses each pointing at the next is cut, not followed down the stack.
  docData uses = compile(chain("<use id='e{}' href='#e{}'", "/>", 100000));
  EXPECT_TRUE(uses.root);
  // Clip paths and masks that each use the next.
  docData clips = compile(chain("<clipPath id='e{}' clip-path='url(#e{})'><rect width='1' height='1'/>", "</clipPath>", 50000,
                               "<rect clip-path='url(#e0)' width='1' height='1'/>"));
  EXPECT_TRUE(clips.root);
  docData masks = compile(chain("<mask id='e{}'><rect mask='url(#e{})' width='1' height='1'/>", "</mask>", 50000,
                               "<rect mask='url(#e0)' width='1' height='1'/>"));
  EXPECT_TRUE(masks.root);

  // Exponential fan-out through shared masks stays within the drawing cost.
  std::string fan = "<svg><mask id='m0'><rect width='1' height='1'/></mask>";
  for (int i = 1; i < 12; i++) {
    fan += "<mask id='m" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; k++) fan += "<rect mask='url(#m" + std::to_string(i - 1) + ")' width='1' height='1'/>";
    fan += "</mask>";
  }
  fan += "<rect mask='url(#m11)' width='1' height='1'/></svg>";
  docData f = compile(fan);
  ASSERT_TRUE(f.root);
  EXPECT_LE(f.root->cost, 2 * kMaxCost);

  // Billion laughs through use: each level ten uses of the one before.
  std::string laughs = "<svg><rect id='l0' width='1' height='1'/>";
  for (int i = 1; i < 10; i++) {
    laughs += "<g id='l" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; k++) laughs += "<use href='#l" + std::to_string(i - 1) + "'/>";
    laughs += "</g>";
  }
  laughs += "</svg>";
  docData l = compile(laughs);
  // The expansion stops at its own budget, and the document says it was cut.
  EXPECT_LE(shapesOf(l).size(), size_t(kUseBudget));
  EXPECT_TRUE(l.tooMuch);
  // A use for each point of a plot, each drawing its marker, is no fan-out.
  std::string plot = "<svg><defs><g id='m'><path d='M0 0h1'/><path d='M0 0v1'/></g></defs>";
  for (int i = 0; i < 20000; i++) plot += "<use href='#m' x='" + std::to_string(i % 100) + "'/>";
  docData p = compile(plot + "</svg>");
  EXPECT_FALSE(p.tooMuch);
  EXPECT_EQ(shapesOf(p).size(), 40000u);
}

}  // namespace
}  // namespace vexo::svg::detail
