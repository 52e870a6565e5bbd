// Least stand-ins for the layers that come later: a stacking layout (columns and rows of
// fixed or content size), a commit of boxes and flags into the states, a painter of
// backgrounds and plain text, and a press-and-release click router. Each is replaced whole by
// its own layer; the frame loop calls them only through these engine methods.
#include <cmath>

#include "vexo/ui/engine_p.h"

namespace vexo::ui {

namespace {

struct inherited {
  float size = 14;
  const std::string* family = nullptr;
  Color color;
};

void measure(engine& e, node* n, inherited in) {
  if (n->fontSize > 0) in.size = n->fontSize;
  if (!n->family.empty()) in.family = &n->family;
  if (n->textColorSet) in.color = n->textColor;
  else n->textColor = in.color;
  float w = 0, h = 0;
  if (n->kind == kindText) {
    text::Params p;
    p.Text = n->text;
    p.Style.Size = in.size;
    if (in.family) p.Style.Family = *in.family;
    p.NoWrap = true;
    n->laid = e.text->Layout(p);
    w = n->laid->Width;
    h = n->laid->Height;
  }
  for (node* ch = n->first; ch; ch = ch->next) {
    measure(e, ch, in);
    if (ch->flags & flagAbsolute) continue;
    if (n->row) {
      w += ch->w;
      h = std::max(h, ch->h);
    } else {
      w = std::max(w, ch->w);
      h += ch->h;
    }
  }
  n->w = n->fixedW >= 0 ? n->fixedW : w;
  n->h = n->fixedH >= 0 ? n->fixedH : h;
}

void place(node* n, float x, float y) {
  n->x = x;
  n->y = y;
  float at = 0;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (ch->flags & flagAbsolute) {
      place(ch, 0, 0);
      continue;
    }
    if (n->row) {
      place(ch, x + at, y);
      at += ch->w;
    } else {
      place(ch, x, y + at);
      at += ch->h;
    }
  }
}

void commitNode(engine& e, node* n, uint32_t inherit) {
  state* st = n->st;
  uint32_t flags = n->flags | (inherit & flagDisabled);
  if (st) {
    st->x = n->x;
    st->y = n->y;
    st->w = n->w;
    st->h = n->h;
    st->flags = flags;
    st->parent = n->parent ? n->parent->id : 0;
    if ((flags & flagClicks) && !(flags & (flagPassThrough | flagInert | flagInvisible))) {
      e.hits.push_back({st->self, {n->x, n->y, n->w, n->h}, flags});
    }
  }
  for (node* ch = n->first; ch; ch = ch->next) commitNode(e, ch, flags);
}

void paintNode(engine& e, node* n, float s) {
  scene::Scene& sc = e.scene;
  if (n->flags & flagInvisible) return;
  if (n->bg.A != 0 && n->id != rootID) {
    scene::Op op;
    op.Kind = scene::Kind::Fill;
    op.Rect = {n->x * s, n->y * s, n->w * s, n->h * s};
    op.Color = n->bg.scene();
    sc.Ops.push_back(op);
  }
  if (n->kind == kindText && n->laid) {
    int32_t start = int32_t(sc.Glyphs.size());
    Color col = n->textColor;
    text::Shade shade = text::ShadeOf(col.R, col.G, col.B);
    for (const text::Line& line : n->laid->Lines) {
      float base = std::round((n->y + line.Y + line.Baseline) * s);
      for (const text::Glyph& g : line.Glyphs) {
        float px = (n->x + line.X + g.X) * s;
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

void engine::layout(node* root, float w, float h) {
  if (root == nullptr) return;
  root->fixedW = w;
  root->fixedH = h;
  measure(*this, root, {});
  place(root, 0, 0);
}

void engine::commit(node* root, float, float) {
  hits.clear();
  if (root) commitNode(*this, root, 0);
}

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
  auto under = [&]() -> state* {
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (it->r.Contains(pointerX, pointerY)) return pool.get(it->st);
    }
    return nullptr;
  };
  switch (ev.Kind) {
    case K::PointerMove: pointerIn = true; break;
    case K::PointerLeave: pointerIn = false; break;
    case K::PointerDown:
      if (state* st = under()) {
        pressed = st->id;
        downs.push_back(st->id);
      }
      break;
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
