// The hit test and the resize handles against a small model of their rules, over random
// cards, stacking orders, cameras and points: the last card in stacking order wins; frames are
// hit only on their title tab or within 6 of their border (far out, tabs before any card); ink
// near its line; other cards in their box, edges included; handles within 8 of the one
// selected card's handle points, the lower number on a tie.
//
// Coordinates are small integers and zooms powers of two, so that the model's arithmetic and
// the view's agree to the last bit on every edge.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cmath>

#include "internal/app/app.h"
#include "internal/app/fixture_test.h"

namespace plenith::app {
namespace {

using vexo::ui::Rect;

struct model {
  editor::Editor& ed;
  doc::Camera cam;

  Rect screen(const doc::Node& n) const {
    editor::Box b = ed.BoxForNode(&n);
    return {float((b.X + cam.X) * cam.Z), float((b.Y + cam.Y) * cam.Z), float(b.W * cam.Z),
            float(b.H * cam.Z)};
  }
  static bool in(const Rect& r, double x, double y) {
    return x >= r.X && x <= r.X + r.W && y >= r.Y && y <= r.Y + r.H;
  }
  // The tab estimated from the title's length: 0.6 of the text size per rune and one more.
  Rect tab(const doc::Node& f) const {
    Rect r = screen(f);
    double z = cam.Z, s = std::max(12.0, std::min(13 * z, 16.0)), th = 1.6 * s;
    size_t runes = 0;
    for (char ch : f.Text) runes += (ch & 0xC0) != 0x80;
    double tw = 0.6 * s * double(runes + 1);
    if (z >= 0.25) {
      return {r.X, float(r.Y - th - 2), float(std::min(tw, std::max(double(r.W), 60.0))),
              float(th)};
    }
    double pad = std::min(4.0, 0.25 * std::min(r.W, r.H));
    return {float(r.X + pad), float(r.Y + pad),
            float(std::min(tw + 14, std::max(r.W - 2 * pad, 1.0))),
            float(std::min(th + 4, std::max(r.H - 2 * pad, 1.0)))};
  }
  bool border(const doc::Node& f, double x, double y) const {
    Rect r = screen(f);
    if (!in({r.X - 6, r.Y - 6, r.W + 12, r.H + 12}, x, y)) return false;
    double edge = std::min({x - r.X, r.X + r.W - x, y - r.Y, r.Y + r.H - y});
    return r.W <= 12 || r.H <= 12 || edge < 6;
  }
  static double segment(editor::Vec a, editor::Vec b, editor::Vec p) {
    double dx = b.X - a.X, dy = b.Y - a.Y, l = dx * dx + dy * dy;
    double t = l > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l, 0.0, 1.0) : 0;
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
  }
  bool ink(const doc::Node& n, double x, double y) const {
    const auto& pts = n.Points().Items();
    auto at = [&](size_t i) {
      return editor::Vec{(n.X + pts[2 * i] + cam.X) * cam.Z,
                         (n.Y + pts[2 * i + 1] + cam.Y) * cam.Z};
    };
    double reach = 0.5 * std::max(n.Width() * cam.Z, 10.0);
    size_t k = pts.size() / 2;
    for (size_t i = 0; i < k; ++i) {
      if (segment(at(i), at(i + 1 < k ? i + 1 : i), {x, y}) <= reach) return true;
    }
    return false;
  }

  doc::ID topmost(double x, double y) const {
    const auto& nodes = ed.Doc->Nodes;
    if (cam.Z < 0.25) {
      for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if ((*it)->Kind == doc::Kind::Frame && in(tab(**it), x, y)) return (*it)->ID;
      }
    }
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      const doc::Node& n = **it;
      bool hit = n.Kind == doc::Kind::Frame ? in(tab(n), x, y) || border(n, x, y)
                 : n.Kind == doc::Kind::Ink ? ink(n, x, y)
                                            : in(screen(n), x, y);
      if (hit) return n.ID;
    }
    return {};
  }

  std::pair<editor::Handle, bool> handle(double x, double y) const {
    if (ed.Sel.size() != 1) return {0, false};
    const doc::Node* n = nullptr;
    for (const auto& c : ed.Doc->Nodes) {
      if (c->ID == ed.Sel[0]) n = c.get();
    }
    editor::Box b = ed.BoxForNode(n);
    Rect r = screen(*n);
    double l = b.X, t = b.Y, rr = b.X + b.W, bb = b.Y + b.H, mx = b.X + b.W / 2,
           my = b.Y + b.H / 2;
    editor::Vec pts[8] = {{l, t}, {mx, t}, {rr, t}, {rr, my}, {rr, bb}, {mx, bb}, {l, bb}, {l, my}};
    double best = 9;
    editor::Handle found = -1;
    for (editor::Handle h = 0; h < 8; ++h) {
      if ((h == 1 || h == 5) && r.H < 32) continue;
      if ((h == 3 || h == 7) && r.W < 32) continue;
      double d = std::hypot((pts[h].X + cam.X) * cam.Z - x, (pts[h].Y + cam.Y) * cam.Z - y);
      if (d <= 8 && d < best) {
        best = d;
        found = h;
      }
    }
    return {found < 0 ? 0 : found, found >= 0};
  }
};

std::shared_ptr<doc::Node> randomCard() {
  static const doc::Kind kinds[] = {doc::Kind::Sticky, doc::Kind::Markdown, doc::Kind::Frame,
                                    doc::Kind::Ink};
  static const char* titles[] = {"", "Plan", "日本語"};
  auto n = testing::card(kinds[*rc::gen::inRange(0, 4)], *rc::gen::inRange(-50, 400),
                         *rc::gen::inRange(-50, 400), *rc::gen::inRange(1, 300),
                         *rc::gen::inRange(1, 300), titles[*rc::gen::inRange(0, 3)]);
  if (n->Kind == doc::Kind::Ink) {
    std::vector<float> pts;
    int k = *rc::gen::inRange(1, 5);
    for (int i = 0; i < k; ++i) {
      pts.push_back(float(*rc::gen::inRange(0, int(n->W) + 1)));
      pts.push_back(float(*rc::gen::inRange(0, int(n->H) + 1)));
    }
    n->Set().Points = doc::List<float>(std::move(pts));
    n->Set().Width = *rc::gen::inRange(1, 9);
  }
  return n;
}

RC_GTEST_PROP(HitProperty, TopmostAndHandlesFollowTheRules, ()) {
  static const double zooms[] = {0.125, 0.5, 1, 2};
  doc::Camera cam{double(*rc::gen::inRange(-100, 100)), double(*rc::gen::inRange(-100, 100)),
                  zooms[*rc::gen::inRange(0, 4)]};
  std::vector<std::shared_ptr<doc::Node>> nodes;
  int n = *rc::gen::inRange(1, 7);
  for (int i = 0; i < n; ++i) nodes.push_back(randomCard());
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Camera = cam;
  c->Nodes = nodes;
  auto a = New({}, c);
  editor::Editor& ed = a->Editor();
  int selected = *rc::gen::inRange(0, 3);
  for (int i = 0; i < selected; ++i) ed.Sel.push_back(nodes[size_t(*rc::gen::inRange(0, n))]->ID);
  if (selected == 2 && ed.Sel[0] == ed.Sel[1]) ed.Sel.pop_back();
  model m{ed, cam};
  for (int probe = 0; probe < 40; ++probe) {
    double x = *rc::gen::inRange(-100, 1800) / 2.0, y = *rc::gen::inRange(-100, 1800) / 2.0;
    RC_ASSERT(a->topmost(x, y).str() == m.topmost(x, y).str());
    auto [h, found] = m.handle(x, y);
    App::resizeHit got = a->resizeTarget(x, y);
    RC_ASSERT(got.found == found);
    if (found) RC_ASSERT(got.handle == h);
  }
}

}  // namespace
}  // namespace plenith::app
