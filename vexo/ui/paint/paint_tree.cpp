// Painting the committed element tree into the window's scene: per element shadows,
// background and border, content, custom drawing, clipped children, a late border and
// overlay drawing. Subtrees whose ink misses the clip are skipped, and the walk keeps track
// of the opaque boxes underneath so that text over them may use sub-pixel anti-aliasing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/field_seams.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/plain_fill.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/text_run_seams.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/paint/internal.h"
#include "vexo/ui/paint/span_paint.h"

namespace vexo::ui {

using namespace detail;

namespace {

// How far the outer shadows reach beyond the box.
float reach(const node* n) {
  float r = 0;
  if (!n->paint) return r;
  for (const boxShadow& sh : n->paint->shadows) {
    if (!sh.inset) r = std::max(r, sh.spread + sh.blur + std::abs(sh.x) + std::abs(sh.y));
  }
  return r;
}

[[gnu::always_inline]] inline Rect intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.X, b.X), y0 = std::max(a.Y, b.Y);
  float x1 = std::min(a.X + a.W, b.X + b.W), y1 = std::min(a.Y + a.H, b.Y + b.H);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool opaqueFill(const node* n, float opacity) {
  return n->fill == fillColor && n->bg.A == 255 && opacity >= 1;
}

// The focus rings of an inline child's line pieces, and of its own inline children.
void inlineRings(Painter& p, const node* n) {
  if (n->hidden || (n->flags & flagInvisible)) return;
  static constexpr Corners round{2, 2, 2, 2};
  for (const Rect& f : n->inl->frags) p.focusRing(n, f, &round);
  for (const node* ch = n->first; ch; ch = ch->next) inlineRings(p, ch);
}

// Whether n draws nothing of its own (no fill, border, shadow, drawing, content, clip, bars
// or ring), so that painting it is painting its children.
bool bare(const engine* rt, const node* n) {
  constexpr uint32_t own = clipFlags | flagDividers | flagDebug;
  // Without paint for a border its widths need no look.
  bool borderless = n->borderC.A == 0 && !n->paint;
  return n->kind == kindBox && !(n->flags & own) && n->fill == fillColor && n->bg.A == 0 &&
         (!n->paint || (n->paint->shadows.empty() && !n->paint->paintFn &&
                        !n->paint->paintAfterFn)) &&
         !n->more->webView && !n->mo->ghosts && (borderless || !hasBorder(n)) &&
         !(rt && (n->flags & flagFocusable) && n->id == rt->focused);
}

bool painted(const Painter& p, const node* ch) {
  if (!p.cull || ch->noCull || !ch->inkSet) return true;
  const float* k = ch->ink.data();
  const Rect& c = p.clip;
  // Without branches: a run of rows mostly shows, and four jumps cost more than the tests.
  return (c.X + c.W > k[0]) & (c.Y + c.H > k[1]) & (k[2] > c.X) & (k[3] > c.Y);
}

// Whether the opaque boxes beneath, less the holes punched since, cover the rectangle.
[[gnu::always_inline]] inline bool coveredBy(const Painter& p, float x, float y, float w,
                                             float h) {
  if (w <= 0 || h <= 0) return true;
  for (auto it = p.under.rbegin(); it != p.under.rend(); ++it) {
    const Rect& b = it->r;
    if (x < b.X || y < b.Y || x + w > b.X + b.W || y + h > b.Y + b.H) continue;
    for (size_t i = it->holes; i < p.holes.size(); ++i) {
      Rect o = intersect(p.holes[i], {x, y, w, h});
      if (o.W > 0 && o.H > 0) return false;
    }
    return true;
  }
  return false;
}

// A child as Painter::element paints it. A plainDraw child inherits the transform, theme,
// opacity and inline text as they are and opens nothing, so it goes straight to its block.
inline void paintChild(Painter& p, node* ch) {
  if (ch->plainDraw && p.blocks && (!p.rt || p.rt->trans.recs.empty())) {
    if (ch->kind == kindText) p.plainText(ch);
    else p.plainBlock(ch);
    return;
  }
  p.element(ch);
}

// The children of a bare element, as Painter::element paints them.
// Every child that paints finds out what lies beneath it before it draws, except one painted
// through a layer (or styled into one), whose effect draws with what its parent found: only
// then is that worked out.
void bareBox(Painter& p, node* n) {
  bool savedOpaque = p.opaque;
  bool known = false;
  auto paint = [&](node* ch) {
    const paintRec* r = ch->paint ? &*ch->paint : nullptr;
    if (!known && r && (r->styleFn || r->effect || r->blur > 0 || r->cache)) {
      Rect seen = intersect({n->x, n->y, n->w, n->h}, p.clip);
      p.opaque = !n->world.Set && p.covered(seen.X, seen.Y, seen.W, seen.H);
      known = true;
    }
    paintChild(p, ch);
  };
  bool absolute = false;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (ch->flags & flagAbsolute) absolute = true;
    else if (painted(p, ch)) paint(ch);
  }
  for (node* ch = absolute ? n->first : nullptr; ch; ch = ch->next) {
    if ((ch->flags & flagAbsolute) && !ch->mo->leaving && painted(p, ch)) paint(ch);
  }
  p.opaque = savedOpaque;
}

}  // namespace

// ---- geometry of an element ----

namespace {

// The words of the layout style that hold the padding and the border.
constexpr uint32_t edgeWords = [] {
  constexpr size_t from = offsetof(layoutStyle, pad) / 8;
  constexpr size_t to = (offsetof(layoutStyle, border) + sizeof(layoutStyle::border) - 1) / 8;
  static_assert(offsetof(layoutStyle, border) == offsetof(layoutStyle, pad) + 16);
  return uint32_t((2ull << to) - (1ull << from));
}();

// contentBox, inline for a plain text: without padding or border it is the box, with the
// sums' blank zeros (which take -0 to +0 on the origin alone).
[[gnu::always_inline]] inline Rect plainContentBox(const node* n) {
  if (n->lsSet() & edgeWords) return contentBox(n);
  return {n->x + 0.0f, n->y + 0.0f, n->w, n->h};
}

}  // namespace

Rect detail::contentBox(const node* n) {
  const auto& b = n->ls().border;
  const auto& p = n->ls().pad;
  return {n->x + b[3] + p[3], n->y + b[0] + p[0], n->w - b[1] - b[3] - p[1] - p[3],
          n->h - b[0] - b[2] - p[0] - p[2]};
}

std::pair<Rect, Corners> detail::clipRect(const node* n) {
  const auto& b = n->ls().border;  // top, right, bottom, left
  bool both = (n->flags & (flagScrollX | flagScrollY)) ||
              ((n->flags & flagClipX) && (n->flags & flagClipY));
  if (!both) {
    Rect r{-1000000, -1000000, 2000000, 2000000};
    if (n->flags & flagClipX) r.X = n->x + b[3], r.W = n->w - b[3] - b[1];
    if (n->flags & flagClipY) r.Y = n->y + b[0], r.H = n->h - b[0] - b[2];
    return {r, {}};
  }
  Rect r{n->x + b[3], n->y + b[0], n->w - b[3] - b[1], n->h - b[0] - b[2]};
  Corners c = n->radii;
  c[0] = std::max(0.0f, c[0] - std::max(b[0], b[3]));
  c[1] = std::max(0.0f, c[1] - std::max(b[0], b[1]));
  c[2] = std::max(0.0f, c[2] - std::max(b[2], b[1]));
  c[3] = std::max(0.0f, c[3] - std::max(b[2], b[3]));
  return {r, c};
}

void detail::setInk(node* n, float x, float y, float w, float h, bool plain) {
  float a = reach(n) + 4;
  n->ink = {x - a, y - a, x + w + a, y + h + a};
  n->inkSet = true;
  bool noCull = (n->parent && n->parent->kind == kindText) || (n->kind == kindText && n->first) ||
                (n->flags & (flagDividers | flagDebug)) ||
                (n->paint && (n->paint->effect || n->paint->blur > 0)) ||
                (n->mo && (n->mo->leaving || n->mo->ghosts || n->mo->transitioned));
  joinChildInk(n, plain, noCull);
}

// ---- clips and backdrops ----

bool Painter::covered(float x, float y, float w, float h) const {
  return coveredBy(*this, x, y, w, h);
}

void Painter::pushClip(const Rect& r, const Corners& rad) {
  Rect b = transform.Set ? transform.Bounds(r) : r;
  clip = intersect(clip, b);
  scene::Op& op = pushOp(*this, scene::Kind::PushClip);
  op.Rect = snap(r);
  op.Radii = radii(rad);
}

void Painter::popClip() {
  s->Ops.emplace_back().Kind = scene::Kind::PopClip;
}

// ---- plain elements ----

namespace {

// Appends the glyphs from `from` to `end`, for which room was reserved, onto the baseline.
// Flattened: in a large translation unit the compiler keeps the vector's append out of line, a
// call a glyph.
[[gnu::flatten]] void appendGlyphs(std::vector<scene::Glyph>& o, const scene::Glyph* in,
                                   uint32_t from, uint32_t end, float base) {
  for (uint32_t i = from; i < end; ++i) o.emplace_back(in[i]).Y = base + in[i].Y;
}

// Painting plain elements: a bare box or a text drawn as element draws it, with the transform,
// theme, opacity and clip it inherits, so that what it reads of the painter holds for a whole
// run of them and is taken once.
struct plainPaint {
  Painter& p;
  node*& keepFor;
  uint64_t epoch;
  // Whether kept glyphs may be replayed at all: an atlas mark, joins off, no transform and a
  // text system.
  bool replays;
  std::vector<scene::Glyph>* out = nullptr;  // the scene's glyphs, once written

  plainPaint(Painter& p, node*& keepFor, uint64_t epoch, bool joins)
      : p(p), keepFor(keepFor), epoch(epoch),
        replays(epoch != 0 && !joins && !p.transform.Set && p.rt && p.rt->text) {}

  // textLayout's work when it would only replay kept glyphs: no background, decoration,
  // selection or wide colour, every line and the glyphs' reach inside the clip, and glyphs
  // made at this x, scale, colour, backdrop and atlas mark kept on n's state or, for a row new
  // to the view, on its shared layout (taken onto its state, as textForeground does). The same
  // glyphs and op as textForeground's replay, written in place: a text in a plain block is the
  // commonest thing a frame paints.
  [[gnu::always_inline]] bool replay(node* n, float x, float y, bool opaque) {
    const text::Layout* l = n->tl.get();
    state* st = n->st;
    const textStyle& ts = n->textDeco;
    if (!replays || ts.background.A != 0 || ts.underline || ts.strike ||
        n->textColor.wide.ok()) {
      return false;
    }
    engine* rt = p.rt;
    Color c = n->textColor;
    // At full opacity alphaByte gives every byte back as it is.
    if (p.opacity != 1) c.A = alphaByte(c.A / 255.0f * p.opacity);
    scene::Color sc = c.scene();
    float scale = p.scale;
    auto holds = [&](const keptGlyphs* g) __attribute__((always_inline)) {
      return g->reach && g->layout.get() == l && g->x == x && g->scale == scale &&
             g->color == sc && g->opaque == opaque && g->epoch == epoch;
    };
    const keptGlyphs* g = st ? st->painted.get() : nullptr;
    bool own = g && holds(g);
    if (!own) {
      if (!rt->shapes) return false;
      g = &rt->shapes->glyphsOf(l);
      if (!holds(g)) return false;
    }
    const Rect& clip = p.clip;
    for (const text::Line& line : l->Lines) {
      float top = y + line.Y;
      if (top > clip.Y + clip.H || clip.Y > top + line.Height) return false;
    }
    if (g->penMax > (clip.X + clip.W) * scale || clip.X * scale > g->inkMin) return false;
    // Taken onto the state once the row stays a second frame: the rows a jump shows for one
    // frame only would copy them for nothing.
    if (!own && st && st->born != rt->frame) {
      if (!st->painted) st->painted = std::make_unique<keptGlyphs>();
      *st->painted = *g;
      g = st->painted.get();
    }
    text::System& sys = *rt->text;
    const keptRun& r = *g->run;
    if (!out) out = &p.s->Glyphs.Edit();
    std::vector<scene::Glyph>& o = *out;
    size_t start = o.size();
    if (size_t need = start + r.glyphs.size(); o.capacity() < need) {
      o.reserve(std::max(need, 2 * o.capacity()));
    }
    // Each glyph goes in once, already on its baseline.
    const scene::Glyph* in = r.glyphs.data();
    uint32_t from = 0;
    for (size_t li = 0; li < l->Lines.size(); ++li) {
      const text::Line& line = l->Lines[li];
      float base = sys.Baseline((y + line.Baseline) * scale);
      appendGlyphs(o, in, from, r.ends[li], base);
      from = r.ends[li];
    }
    // glyphOp's op; an unset transform is its own pixel transform.
    if (o.size() > start) {
      scene::Op& op = p.s->Ops.emplace_back();
      op.Kind = scene::Kind::GlyphRun;
      op.Opacity = p.opacity;
      copyInPieces(op.Transform, p.transform);
      op.Start = int32_t(start);
      op.End = int32_t(o.size());
    }
    return true;
  }

  // Painter::plainText.
  [[gnu::always_inline]] void text(node* n) {
    if (!n->tl) return;
    Rect box{n->x, n->y, n->w, n->h};
    const Rect& c = p.clip;
    // Painter::visible with a margin of 4, written out where there is no transform.
    bool shows = p.transform.Set ? p.visible(box.X, box.Y, box.W, box.H, 4)
                                 : c.X + c.W > box.X - 4 && c.Y + c.H > box.Y - 4 &&
                                       box.X + box.W + 4 > c.X && box.Y + box.H + 4 > c.Y;
    if (!shows) return;
    Rect seen = intersect(box, c);
    bool opaque = !n->world.Set && coveredBy(p, seen.X, seen.Y, seen.W, seen.H);
    Rect cb = plainContentBox(n);
    if (replay(n, cb.X, cb.Y, opaque)) return;
    bool savedOpaque = std::exchange(p.opaque, opaque);
    p.inlineNode = n;
    keepFor = n;
    p.textLayout(n->tl.get(), cb.X, cb.Y, n->textColor, n->textDeco, nullptr);
    keepFor = nullptr;
    p.inlineNode = nullptr;
    p.opaque = savedOpaque;
    out = nullptr;
  }

  // Painter::plainBlock. A last child that is a block is painted by this same loop, not a
  // call: rows are often boxes in boxes.
  void block(node* n) {
    for (node* ch = n->first; ch;) {
      node* next = ch->next;
      if (painted(p, ch)) {
        if (ch->kind == kindText) {
          text(ch);
        } else if (!next) {
          next = ch->first;
        } else {
          block(ch);
        }
      }
      ch = next;
    }
  }

  // Element's child loop from ch on while the children are plain and in flow (as paintChild
  // paints them); returns the first child it left.
  node* run(node* ch) {
    for (; ch && ch->plainDraw && !(ch->flags & flagAbsolute); ch = ch->next) {
      if (!painted(p, ch)) continue;
      if (ch->kind == kindText) text(ch);
      else block(ch);
    }
    return ch;
  }
};

}  // namespace

// ---- one element ----

void Painter::element(node* n) {
  if (n->hidden) return;
  scene::Affine savedTransform = transform;
  node* savedInline = inlineNode;
  ui::Theme* savedTheme = theme;
  transform = n->world;
  inlineNode = nullptr;
  if (n->behave->themed) theme = n->behave->themed;
  struct restore {
    Painter& p;
    scene::Affine t;
    node* in;
    ui::Theme* th;
    ~restore() { p.transform = t, p.inlineNode = in, p.theme = th; }
  } done{*this, savedTransform, savedInline, savedTheme};

  if (n->flags & flagInvisible) return;
  // Inline children are drawn with their text element's layout; a focused one rings its line
  // pieces.
  if (n->parent && n->parent->kind == kindText) {
    inlineRings(*this, n);
    return;
  }
  if (n->paint && n->paint->styleFn) n->paint->styleFn(*n);
  if (n->paint && (n->paint->effect || n->paint->blur > 0 || n->paint->cache) && paintEffect(n)) {
    return;
  }

  float savedOpacity = opacity;
  if (n->flags & flagDisabled) opacity *= 0.5f;
  if (n->opacitySet) opacity *= n->opacity;
  if (n->mo->poseFade > 0) opacity *= 1 - n->mo->poseFade;
  if (!(opacity > 0.001f)) {
    opacity = savedOpacity;
    return;
  }
  bool animated = rt && !rt->trans.recs.empty();
  if (animated) animateColors(*rt, n);
  if (n->plainDraw && blocks && !animated) {
    if (n->kind == kindText) plainText(n);
    else plainBlock(n);
    opacity = savedOpacity;
    return;
  }
  if (bare(rt, n)) {
    bareBox(*this, n);
    opacity = savedOpacity;
    return;
  }
  bool savedOpaque = opaque;
  size_t savedUnder = under.size();
  Rect box{n->x, n->y, n->w, n->h};
  if (opaqueFill(n, opacity)) under.push_back({box, holes.size()});
  Rect seen = intersect(box, clip);
  opaque = !n->world.Set && covered(seen.X, seen.Y, seen.W, seen.H);

  bool clips = (n->flags & clipFlags) != 0;
  bool late = clips && n->first && hasBorder(n);
  bool vis = visible(box.X, box.Y, box.W, box.H, 4 + reach(n)) || (n->kind == kindText && n->first);

  if (vis) {
    for (const boxShadow& sh : n->paint->shadows) {
      if (!sh.inset) shadow(box, n->radii, sh.x, sh.y, sh.blur, sh.spread, sh.color);
    }
    background(n, !late, box);
    if (n->more->webView) hole(n);
    for (const boxShadow& sh : n->paint->shadows) {
      if (sh.inset) insetShadow(box, n->radii, n->ls().border, sh.x, sh.y, sh.blur, sh.spread, sh.color);
    }
    if (n->paint->paintFn) draw(n, false, box);
    if (n->kind == kindText && n->tl) {
      Rect cb = contentBox(n);
      inlineNode = n;
      if (!(n->mo->contentSet && contentText(*this, n, cb.X, cb.Y))) {
        auto sel = shownSelection(n);
        if (spanPaint sp; paintSpans(n, sp)) {
          textBackgrounds(n->tl.get(), cb.X, cb.Y, n->textDeco, &sp);
          if (sel) {
            Color sc = n->textDeco.selection.A != 0 ? n->textDeco.selection : Theme().Selection;
            textSelected(n->tl.get(), cb.X, cb.Y, *sel, sc);
          }
          textForeground(n->tl.get(), cb.X, cb.Y, n->textColor, n->textDeco, &sp);
        } else {
          keepFor_ = n;
          textLayout(n->tl.get(), cb.X, cb.Y, n->textColor, n->textDeco, sel ? &*sel : nullptr);
          keepFor_ = nullptr;
        }
      }
      if (n->more->objectFn) textObjects(n->tl.get(), n->more->objectFn, cb.X, cb.Y);
      inlineNode = nullptr;
    } else if (n->kind == kindIcon && (n->paint->svg || n->mo->contentSet)) {
      Color c = n->paint->gray ? n->textColor.gray() : n->textColor;
      Rect cb = contentBox(n);
      if (!(n->mo->contentSet && contentIcon(*this, n, cb.X, cb.Y, cb.W, cb.H, c))) {
        drawIcon(n->paint->svg.get(), cb, n->more->rotate, c);
      }
    } else if (n->kind == kindImage && (n->paint->picture || n->mo->contentSet)) {
      if (!(n->mo->contentSet && contentImage(*this, n))) {
        const paintRec& pr = *n->paint;
        drawBitmap(pr.picture, pr.fit, pr.gray, contentBox(n), n->radii, pr.pixelated);
      }
    } else if (n->kind == kindImage && n->paint->svg) {
      const paintRec& pr = *n->paint;
      drawSVG(pr.svg.get(), pr.fit, pr.gray, contentBox(n), n->radii, n->textColor);
    } else if (n->kind == kindTextField && rt) {
      paintField(*this, *rt, n);
    }
  }

  Rect savedClip = clip;
  if (clips) {
    auto [r, c] = clipRect(n);
    pushClip(r, c);
  }
  if (!clips || (clip.W > 0 && clip.H > 0)) {
    // Exit ghosts lie beneath the live children, wherever they have drifted.
    if (n->mo->ghosts) {
      for (node* ch = n->first; ch; ch = ch->next) {
        if (ch->mo->leaving) element(ch);
      }
    }
    bool absolute = false;
    for (node* ch = n->first; ch;) {
      // Rows of a list are mostly plain: painted by one loop, which takes what it reads of
      // the painter once (under paintChild's conditions).
      if (ch->plainDraw && !(ch->flags & flagAbsolute) && blocks &&
          (!rt || rt->trans.recs.empty())) {
        ch = plainPaint(*this, keepFor_, epoch_, joins_).run(ch);
        continue;
      }
      if (ch->flags & flagAbsolute) absolute = true;
      else if (painted(*this, ch)) paintChild(*this, ch);
      ch = ch->next;
    }
    if (n->flags & flagDividers) dividers(n);
    for (node* ch = absolute ? n->first : nullptr; ch; ch = ch->next) {
      if ((ch->flags & flagAbsolute) && !ch->mo->leaving && painted(*this, ch)) element(ch);
    }
  }
  if (clips) {
    popClip();
    clip = savedClip;
  }
  if (vis && (n->flags & (flagScrollX | flagScrollY))) scrollbars(n);
  if (vis && late) border(n, box);
  if (vis && n->paint->paintAfterFn) draw(n, true, box);
  if ((n->flags & flagDebug) && !(n->parent && (n->parent->flags & flagDebug))) debug(n);
  if (vis && n->kind != kindTextField) focusRing(n, box);
  opacity = savedOpacity;
  opaque = savedOpaque;
  under.resize(savedUnder);
}

// ---- plain blocks ----

// An element marked plainDraw is a bare box or a text drawn as element draws it: with the
// transform, theme and opacity it inherits, nothing beneath it to work out but the opaque
// backdrop under a text, and no ring. Its children are painted here without element's
// bookkeeping; culling as bareBox culls them.
void Painter::plainBlock(node* n) { plainPaint(*this, keepFor_, epoch_, joins_).block(n); }

void Painter::plainText(node* n) { plainPaint(*this, keepFor_, epoch_, joins_).text(n); }

// ---- debug outlines ----

void Painter::debug(const node* n) {
  float savedOpacity = opacity;
  scene::Affine savedTransform = transform;
  opacity = 1;
  auto outline = [&](auto& self, const node* e) -> void {
    transform = e->world;
    const auto& m = e->ls().margin;  // top, right, bottom, left
    float mh = m[1] + m[3], mv = m[0] + m[2];
    if (mh > 0 || mv > 0) {
      fill({e->x - m[3], e->y - m[0], e->w + mh, e->h + mv}, 1, {}, {}, RGBA(0xF9, 0x73, 0x16, 0xCC));
    }
    const auto& b = e->ls().border;
    const auto& p = e->ls().pad;
    if (b[1] + b[3] + p[1] + p[3] > 0 || b[0] + b[2] + p[0] + p[2] > 0) {
      fill(contentBox(e), 1, {}, {}, RGBA(0x22, 0xC5, 0x5E, 0xCC));
    }
    fill({e->x, e->y, e->w, e->h}, 1, {}, {}, RGBA(0x3B, 0x82, 0xF6, 0xE6));
    for (const node* c = e->first; c; c = c->next) {
      if (!c->hidden && !(c->flags & flagInvisible)) self(self, c);
    }
  };
  outline(outline, n);
  opacity = savedOpacity;
  transform = savedTransform;
}

// ---- the focus ring ----

void Painter::focusRing(const node* n, const Rect& box, const Corners* radii) {
  if (!rt || !(n->flags & flagFocusable) || (n->flags & flagNoFocusRing)) return;
  if (n->id != rt->focused || !rt->focusVisible) return;
  // The frame read the window's focus: gaining or losing it repaints.
  rt->in.focusRead = true;
  if (rt->in.windowFocused) FocusRing(box, radii ? *radii : n->radii);
}

// ---- the selection of static text ----

std::optional<textSelection> Painter::shownSelection(const node* n) {
  const state* st = n->st;
  if (!rt || !(n->flags & flagSelectable) || !st || !st->editor) return std::nullopt;
  // Losing or gaining the window's focus hides or shows it: the frame depends on that.
  rt->in.focusRead = true;
  if (!rt->in.windowFocused || (st->flags & flagDisabled)) return std::nullopt;
  if (st->textScope != 0) {
    const state* f = rt->focused ? rt->existing(rt->focused) : nullptr;
    if (st->textScope != rt->textScope || !f || f->textScope != st->textScope ||
        (f->flags & flagDisabled)) {
      return std::nullopt;
    }
  } else if (n->id != rt->focused) {
    return std::nullopt;
  }
  const editorSelection& sel = st->editor->sel;
  return textSelection{std::min(sel.anchor, sel.caret), std::max(sel.anchor, sel.caret)};
}

// ---- the frame ----

void engine::paint() {
  // A new frame goes into the scene not presented last, once no frame drawn aside reads it;
  // painting again after making room reuses the frame's scene.
  if (scene == presented && host->drawsAside()) {
    scene = scene == &scenes[0] ? &scenes[1] : &scenes[0];
    host->awaitScene(*scene);
  }
  ++paints;
  float k = painted.Scale > 0 ? painted.Scale : 1;
  float w = std::max(0.0f, painted.W), h = std::max(0.0f, painted.H);
  node* root = c.root;
  auto [pw, ph] = pixels(w, h, k);
  scene::Scene& sc = *scene;
  painter.recycle(sc);
  sc.Reset(pw, ph, {});
  sc.Scale = k;
  sc.Zoom = contentZoom != 0 ? contentZoom : 1;
  text::FrameState ts = text->State();
  sc.Text = ts.Params;
  sc.MaskAtlas = text->MaskAtlas;
  sc.ColorAtlas = text->ColorAtlas;
  painter.reset(this, &sc, k, w, h, ts);
  beginParts(ts.TransientUses);
  bool backdrop = root && root->bg.A == 255 && root->fill == fillColor &&
                  (!root->opacitySet || root->opacity >= 1);
  sc.Background = backdrop ? root->bg.scene() : scene::Color{};
  if (backdrop) painter.under.push_back({{0, 0, w, h}, 0});
  painter.opaque = backdrop;
  painter.cull = !inkStale;
  if (root) painter.element(root);
  painter.cull = false;
  paintDrag(*this, w, h);
  painter.under.clear();
  painter.holes.clear();
  endParts();
}

}  // namespace vexo::ui
