// Least stand-ins for the layers that come later: a painter of backgrounds and plain text,
// and a press-and-release click router. Each is replaced whole by its own layer; the
// frame loop calls them only through these engine methods.
#include <cmath>

#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

void paintNode(engine& e, node* n, float s) {
  scene::Scene& sc = e.scene;
  if ((n->flags & flagInvisible) || n->hidden) return;
  if (n->bg.A != 0 && n->id != rootID) {
    scene::Op op;
    op.Kind = scene::Kind::Fill;
    op.Rect = {n->x * s, n->y * s, n->w * s, n->h * s};
    op.Color = n->bg.scene();
    sc.Ops.push_back(op);
  }
  if (n->kind == kindText && n->tl) {
    int32_t start = int32_t(sc.Glyphs.size());
    Color col = n->textColor;
    text::Shade shade = text::ShadeOf(col.R, col.G, col.B);
    float ox = n->x + n->ls.border[3] + n->ls.pad[3], oy = n->y + n->ls.border[0] + n->ls.pad[0];
    for (const text::Line& line : n->tl->Lines) {
      float base = std::round((oy + line.Y + line.Baseline) * s);
      for (const text::Glyph& g : line.Glyphs) {
        float px = (ox + line.X + g.X) * s;
        text::GlyphImage gi = e.text->Glyph(g.Font, g.ID, s, px, shade, false);
        if (!gi.OK || gi.W == 0 || gi.H == 0) continue;
        scene::Glyph q;
        q.X = std::floor(px) + gi.Left;
        q.Y = base + gi.Top;  // Top is the offset of the image's top from the baseline, y down
        q.W = gi.W;
        q.H = gi.H;
        q.U = gi.X;
        q.V = gi.Y;
        q.UW = gi.W;
        q.VH = gi.H;
        q.Color = col.scene();
        q.Colored = gi.Colored;
        q.Subpixel = gi.Subpixel;
        q.Thin = gi.Thin;
        sc.Glyphs.push_back(q);
      }
    }
    if (int32_t(sc.Glyphs.size()) > start) {
      scene::Op op;
      op.Kind = scene::Kind::GlyphRun;
      op.Start = start;
      op.End = int32_t(sc.Glyphs.size());
      sc.Ops.push_back(op);
    }
  }
  for (node* ch = n->first; ch; ch = ch->next) paintNode(e, ch, s);
}

}  // namespace

void engine::paint() {
  ++paints;
  float s = painted.Scale > 0 ? painted.Scale : 1;
  Color bg = c.root ? c.root->bg : Color{};
  scene.Reset(int64_t(std::lround(painted.W * s)), int64_t(std::lround(painted.H * s)), bg.scene());
  scene.Scale = s;
  scene.Background = bg.scene();
  scene.Text = text->TextParams();
  scene.MaskAtlas = text->MaskAtlas;
  scene.ColorAtlas = text->ColorAtlas;
  if (c.root) paintNode(*this, c.root, s);
}

void engine::surfaceEvent(const platform::SurfaceEvent& ev) {
  using K = platform::SurfaceEventKind;
  if (ev.Kind == K::Frame) {
    surfaceFrame();
    return;
  }
  if (closed) return;
  input = true;
  pointerX = float(ev.X);
  pointerY = float(ev.Y);
  // The innermost click target of the hovered chain.
  auto under = [&]() -> state* {
    for (uint64_t id : hoverChain(pointerX, pointerY)) {
      state* st = existing(id);
      if (st && (st->flags & flagClicks)) return st;
    }
    return nullptr;
  };
  bool pointing = ev.Kind == K::PointerMove || ev.Kind == K::PointerDown || ev.Kind == K::PointerUp;
  if (pointing) pointerIn = true;
  if (ev.Kind == K::PointerLeave) pointerIn = false;
  if (pointing || ev.Kind == K::PointerLeave) {
    hover = pointerIn ? hoverChain(pointerX, pointerY) : std::vector<uint64_t>{};
  }
  switch (ev.Kind) {
    case K::PointerDown: {
      // Every press counts for the presses-outside test, on a click target or not.
      std::vector<uint64_t> chain = hoverChain(pointerX, pointerY);
      if (!chain.empty()) downs.push_back(chain.front());
      if (state* st = under()) pressed = st->id;
      break;
    }
    case K::PointerUp:
      if (state* st = under(); st && st->id == pressed && !(st->flags & flagDisabled)) {
        st->clicks += 1;
        st->clickMods = ev.Mods;
      }
      pressed = 0;
      break;
    default: break;
  }
  requestFrame();
}

}  // namespace vexo::ui
