// A hand-built element tree outside any build pass, painted by an engine of its own: the
// fixture of the painting tests.
#pragma once

#include <deque>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui::detail {

inline text::System& fakeText() {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  return sys;
}

struct Tree {
  Headless host;
  engine e;
  std::deque<node> nodes;

  explicit Tree(text::System* sys = &fakeText()) : e([](Context&) {}, &host, sys) {}

  node* add(node* parent, Rect r) {
    node& n = nodes.emplace_back();
    n.x = r.X, n.y = r.Y, n.w = r.W, n.h = r.H;
    if (parent) parent->add(&n);
    return &n;
  }
  void ink(node* n) {
    for (node* ch = n->first; ch; ch = ch->next) {
      if (!ch->hidden) ink(ch);
    }
    setInk(n, n->x, n->y, n->w, n->h);
  }
  const scene::Scene& paint(node* root, float w = 200, float h = 100, float k = 1) {
    ink(root);
    e.c.root = root;
    e.painted = {w, h, k};
    e.paint();
    return *e.scene;
  }
};

}  // namespace vexo::ui::detail
