#include "vexo/ui/api.h"

#include <cstring>

#include "vexo/ui/access.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

// The shape of every constructor: refuse a Context that cannot build, bracket the builder
// with the building count, and hand back the handle of what it made.
template <typename Build>
Element construct(Context& c, Build&& build) {
  // Context::Valid, inline.
  engine* rt = c.runtime();
  if (rt == nullptr || rt->closed || !rt->inFrame) return {};
  engine& e = *rt;
  ++e.building;
  node* n = build(e.c);
  e.building = std::max(0, e.building - 1);
  // Made in this pass of this engine: its handle needs none of wrapElement's checks.
  return Element{e.arena, uint32_t(n->serial - 1), uint32_t(n->epoch)};
}

node* box(buildContext& b, uint32_t flags = 0, bool row = false) {
  node* n = b.newElement(kindBox, flags == 0);
  n->flags |= flags;
  if (row) n->setRow();
  return n;
}

node* textNode(buildContext& b, std::string_view t) {
  node* n = b.newElement(kindText);
  // The cleared string keeps its storage: a label is copied without assign's checks, and a
  // short one in two overlapping words rather than through a call.
  n->text.resize_and_overwrite(t.size(), [t](char* p, size_t) {
    const char* q = t.data();
    size_t k = t.size();
    if (k >= 8 && k <= 16) {
      std::memcpy(p, q, 8);
      std::memcpy(p + k - 8, q + k - 8, 8);
    } else if (k >= 4 && k < 8) {
      std::memcpy(p, q, 4);
      std::memcpy(p + k - 4, q + k - 4, 4);
    } else if (k != 0) {
      std::memcpy(p, q, k);
    }
    return k;
  });
  return n;
}

}  // namespace

Element Box(Context& c) { return construct(c, [](buildContext& b) { return box(b); }); }
Element Column(Context& c) { return Box(c); }
Element Row(Context& c) { return construct(c, [](buildContext& b) { return box(b, 0, true); }); }
Element Spacer(Context& c) {
  return construct(c, [](buildContext& b) {
    node* n = box(b);
    n->setGrow(1);
    return n;
  });
}
Element Divider(Context& c) {
  return construct(c, [](buildContext& b) {
    node* n = box(b);
    n->bg = b.theme->Border;
    n->editLs(&layoutStyle::shrink) = 0;
    // Rows centre by default, which would leave it no height.
    n->editLs(&layoutStyle::self) = AlignStretch;
    n->role = RoleNone;  // a line for the eye only
    if (b.parent && b.parent->ls().row) {
      n->editLs(&layoutStyle::width) = {1, unitPx};
    } else {
      n->editLs(&layoutStyle::height) = {1, unitPx};
    }
    return n;
  });
}
Element Scroll(Context& c) {
  return construct(c, [](buildContext& b) { return box(b, flagScrollY | flagHover); });
}
Element ScrollHorizontal(Context& c) {
  return construct(c, [](buildContext& b) { return box(b, flagScrollX | flagHover, true); });
}
Element ScrollBoth(Context& c) {
  return construct(c,
                   [](buildContext& b) { return box(b, flagScrollX | flagScrollY | flagHover); });
}
Element Text(Context& c, std::string_view t) {
  return construct(c, [t](buildContext& b) { return textNode(b, t); });
}
Element ButtonBase(Context& c) {
  return construct(c, [](buildContext& b) {
    node* n = box(b, flagClicks | flagFocusable | flagHover, true);
    n->editLs(&layoutStyle::justify) = n->editLs(&layoutStyle::align) = AlignCenter;
    n->editLs(&layoutStyle::shrink) = 0;
    return n;
  });
}

std::shared_ptr<Content> View(ViewFunc view) {
  return std::make_shared<Content>(std::move(view));
}

RGBAImage Render(ViewFunc view, int64_t width, int64_t height, float scale,
                 TesterOptions options) {
  return coreRender(std::move(view), width, height, scale, options);
}

std::unique_ptr<Tester> NewTester(ViewFunc view, int64_t width, int64_t height,
                                  TesterOptions options) {
  return coreNewTester(std::move(view), width, height, options);
}

}  // namespace vexo::ui
