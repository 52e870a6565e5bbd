// Least stand-ins for the layers that come later: a commit of boxes, flags and the hit
// records of every element input can reach, and a painter of backgrounds and plain text. Each
// is replaced whole by its own layer; the frame loop calls them only through these engine
// methods.
#include <cmath>

#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

void commitNode(engine& e, node* n, uint32_t inherit) {
  state* st = n->st;
  uint32_t flags = n->flags | (inherit & (flagDisabled | flagInert));
  if (st) {
    st->x = n->x;
    st->y = n->y;
    st->w = n->w;
    st->h = n->h;
    st->flags = flags;
    st->parent = n->parent ? n->parent->id : 0;
    if (!n->hidden && !(flags & (flagPassThrough | flagInert | flagInvisible))) {
      e.hits.push_back({st->self, {n->x, n->y, n->w, n->h}, flags});
    }
  }
  if (n->hidden) return;
  for (node* ch = n->first; ch; ch = ch->next) commitNode(e, ch, flags);
}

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

}  // namespace vexo::ui
