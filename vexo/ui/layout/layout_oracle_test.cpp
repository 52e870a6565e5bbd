// Random flex trees laid out here and compared with the boxes a browser engine gave them
// (written by tools/layout-oracle; yoga-layout's boxes ride along where they differ).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;

// One node as read from a token. readNode overwrites only the keys it finds, so these defaults are
// the values of omitted ones; a negative w, h, xw or xh means not set, as 0 is a real size.
struct flexNode {
  int depth = 0;
  bool row = false, rev = false;
  // 0 is a single line, 1 wraps, 2 wraps in reverse.
  int wrap = 0;
  Align j = AlignStart, a = AlignStretch, s = AlignAuto, ac = AlignStart;
  float w = -1, h = -1, mw = 0, mh = 0, xw = -1, xh = -1, g = 0, sh = 1;
  float b = -1;  // -1 automatic, -2 zero percent
  float gx = 0, gy = 0;
  std::array<float, 4> m{}, p{};
  int dir = -1;  // inherited
};

// browser[i], and yoga[i] where there is one, is the box of nodes[i], which works because build
// records its ids in the same pre-order.
struct flexCase {
  std::string source;
  std::vector<flexNode> nodes;  // pre-order
  std::vector<Rect> browser, yoga;  // yoga empty where it reads the rules its own way
};

// A word that does not yield four numbers is dropped; for the browser's boxes the test notices
// this as a count that differs from the ids.
std::vector<Rect> readBoxes(std::istringstream& in) {
  std::vector<Rect> out;
  std::string box;
  while (in >> box) {
    Rect r;
    if (std::sscanf(box.c_str(), "%f,%f,%f,%f", &r.X, &r.Y, &r.W, &r.H) == 4) out.push_back(r);
  }
  return out;
}

// Reads "depth:key=value,key,...". From "1:row,w=100,m=0/a/0/5" comes a row at depth 1, 100 wide,
// with an auto second margin.
flexNode readNode(const std::string& tok) {
  flexNode n;
  size_t colon = tok.find(':');
  n.depth = std::stoi(tok.substr(0, colon));
  std::istringstream kv(tok.substr(colon + 1));
  std::string item;
  while (std::getline(kv, item, ',')) {
    size_t eq = item.find('=');
    // For a bare key such as row, eq is npos: the first substr takes the whole item, and npos + 1
    // wraps to 0, so v is the whole item too and goes unused.
    std::string k = item.substr(0, eq), v = item.substr(eq + 1);
    auto f = [&] { return std::stof(v); };
    auto four = [&](std::array<float, 4>& out) {
      std::istringstream sides(v);
      std::string side;
      for (float& x : out) {
        std::getline(sides, side, '/');
        x = side == "a" ? Auto : std::stof(side);
      }
    };
    if (k == "row") n.row = true;
    else if (k == "rev") n.rev = true;
    else if (k == "wrap") n.wrap = std::stoi(v);
    else if (k == "j") n.j = Align(std::stoi(v));
    else if (k == "a") n.a = Align(std::stoi(v));
    else if (k == "s") n.s = Align(std::stoi(v));
    else if (k == "ac") n.ac = Align(std::stoi(v));
    else if (k == "w") n.w = f();
    else if (k == "h") n.h = f();
    else if (k == "mw") n.mw = f();
    else if (k == "mh") n.mh = f();
    else if (k == "xw") n.xw = f();
    else if (k == "xh") n.xh = f();
    else if (k == "g") n.g = f();
    else if (k == "sh") n.sh = f();
    else if (k == "b") n.b = v == "0%" ? -2 : f();
    else if (k == "gx") n.gx = f();
    else if (k == "gy") n.gy = f();
    else if (k == "m") four(n.m);
    else if (k == "p") four(n.p);
    else if (k == "dir") n.dir = v == "rtl" ? RightToLeft : LeftToRight;
    else ADD_FAILURE() << "unknown property " << k;
  }
  return n;
}

// The first character of a line gives its kind and the text from the third on its content. A t
// line opens a case and the b and y lines after it fill that case, so t must come first. A file
// that cannot be opened gives no cases, which the test rejects by its minimum count.
std::vector<flexCase> readCases() {
  std::ifstream in(base::SourcePath("vexo/ui/testdata/flex_expectations.txt"));
  std::vector<flexCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 2 || line[0] == '#') continue;
    std::istringstream rest(line.substr(2));
    switch (line[0]) {
      case 't': {
        flexCase& k = cases.emplace_back();
        k.source = line;
        std::string tok;
        while (rest >> tok) k.nodes.push_back(readNode(tok));
        break;
      }
      case 'b': cases.back().browser = readBoxes(rest); break;
      case 'y':
        // "y =" copies the browser's boxes, so the b line must come before it; "y !" leaves yoga
        // empty.
        if (line == "y =") cases.back().yoga = cases.back().browser;
        else if (line != "y !") cases.back().yoga = readBoxes(rest);
        break;
      default: break;
    }
  }
  return cases;
}

// Builds nodes[i] and its subtree; returns the index after it.
size_t build(Context& c, const std::vector<flexNode>& nodes, size_t i,
             std::vector<uint64_t>& ids) {
  // The children of a node are the deeper nodes that follow it, and each call consumes a whole
  // subtree. For depths 0, 1, 2, 1 the root builds node 1, which builds node 2 and returns 3; the
  // root then builds node 3 and returns 4.
  const flexNode& n = nodes[i];
  const bool top = i == 0;
  Element e = Box(c);
  if (n.dir >= 0) e.Direction(ui::Direction(n.dir));
  n.row ? e.Row() : e.Column();
  if (n.rev) e.Reverse();
  if (n.wrap == 1) e.Wrap();
  if (n.wrap == 2) e.WrapReverse();
  e.Justify(n.j).AlignItems(n.a).AlignContent(n.ac).MinWidth(n.mw).MinHeight(n.mh);
  if (n.w >= 0) e.Width(n.w);
  if (n.h >= 0) e.Height(n.h);
  if (n.xw >= 0) e.MaxWidth(n.xw);
  if (n.xh >= 0) e.MaxHeight(n.xh);
  e.GapX(n.gx).GapY(n.gy).Padding(n.p[0], n.p[1], n.p[2], n.p[3]);
  if (top) {
    // Placed at the window's top left and left alone by the window's own flex.
    e.AlignSelf(AlignStart).Shrink(0);
  } else {
    e.AlignSelf(n.s).Shrink(n.sh).Margin(n.m[0], n.m[1], n.m[2], n.m[3]);
    if (n.g > 0) e.Grow(n.g);
    if (n.b >= 0) e.Basis(n.b);
    if (n.b == -2) e.BasisPercent(0);
  }
  // Recorded before the children are built, which keeps ids in the order of nodes.
  ids.push_back(e.ID());
  size_t next = i + 1;
  e.Children([&] {
    while (next < nodes.size() && nodes[next].depth > n.depth) next = build(c, nodes, next, ids);
  });
  return next;
}

bool near(const Rect& a, const Rect& b, float tol) {
  return std::fabs(a.X - b.X) <= tol && std::fabs(a.Y - b.Y) <= tol &&
         std::fabs(a.W - b.W) <= tol && std::fabs(a.H - b.H) <= tol;
}

// The browser lays out in 1/64 px and rounds every share and half to that, so it may be off
// by one unit, and by up to a unit and a half after a few levels. Beyond one unit, either our
// value is no multiple of the unit (the browser could not have given it), or yoga, which
// works in floats, agrees.
bool agrees(float ours, float browser, float yoga) {
  float d = std::fabs(ours - browser);
  if (d <= 1.0f / 64 + 1e-4f) return true;
  float units = ours * 64;
  bool offGrid = std::fabs(units - std::round(units)) > 1e-3f;
  // For example 33.332 against 33.3125 is off by 0.0195, more than one unit of 0.0156, but 33.332
  // * 64 = 2133.248 is not whole, so it passes.
  return d <= 1.5f / 64 && (offGrid || std::fabs(ours - yoga) <= 0.01f);
}
bool agrees(const Rect& a, const Rect& b, const Rect& y) {
  return agrees(a.X, b.X, y.X) && agrees(a.Y, b.Y, y.Y) && agrees(a.W, b.W, y.W) &&
         agrees(a.H, b.H, y.H);
}
// Used where a case has no yoga boxes: it is out of tolerance of any box in the window, so yoga
// cannot excuse a difference and the tree is not counted as agreeing with it.
const Rect far{-1e9f, -1e9f, -1e9f, -1e9f};

std::string text(const Rect& r) { return fmt::format("{},{},{},{}", r.X, r.Y, r.W, r.H); }

TEST(LayoutOracle, RandomFlexTreesMatchABrowserEngine) {
  std::vector<flexCase> cases = readCases();
  // Without this a missing file would pass, having no trees to fail.
  ASSERT_GE(cases.size(), 2000u) << "missing or short vexo/ui/testdata/flex_expectations.txt";
  const flexCase* current = nullptr;
  std::vector<uint64_t> ids;
  auto t = NewTester(
      [&](Context& c) {
        // One window serves every case: each frame builds the tree that current points to, so the
        // ids of the previous one must go first.
        ids.clear();
        if (current) build(c, current->nodes, 0, ids);
      },
      1000, 1000);
  int failed = 0, yogaAgrees = 0;
  const bool verbose = std::getenv("LAYOUT_ORACLE_VERBOSE") != nullptr;
  for (const flexCase& k : cases) {
    current = &k;
    t->Frame();
    // Also makes i a valid index into the browser's boxes below.
    ASSERT_EQ(ids.size(), k.browser.size()) << k.source;
    bool ok = true, yogaOK = true;
    std::string diff;
    for (size_t i = 0; i < ids.size(); ++i) {
      const state* st = t->runtime().existing(ids[i]);
      ASSERT_NE(st, nullptr);
      Rect got{st->x, st->y, st->w, st->h};
      const Rect& yoga = k.yoga.empty() ? far : k.yoga[i];
      bool here = agrees(got, k.browser[i], yoga);
      if (!here) {
        ok = false;
        diff += fmt::format("\n  node {}: got {} browser {} yoga {}", i, text(got),
                            text(k.browser[i]), text(yoga));
      }
      yogaOK = yogaOK && near(got, yoga, 0.01f);
    }
    yogaAgrees += yogaOK;
    // Every failing tree is counted, since ++failed is evaluated first, but only the first five
    // are printed unless LAYOUT_ORACLE_VERBOSE is set.
    if (!ok && (++failed <= 5 || verbose)) ADD_FAILURE() << k.source << diff;
  }
  EXPECT_EQ(failed, 0) << "of " << cases.size() << " trees";
  // The yoga count is only reported; no expectation depends on it.
  std::printf("%zu trees; yoga agrees with this layout on %d\n", cases.size(), yogaAgrees);
}

}  // namespace
}  // namespace vexo::ui
