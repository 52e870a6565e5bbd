// Inline runs: text elements placed inside a text element (links, emphasised words, nested
// rich text) join the parent's paragraph as text and as styled spans, and get back their own
// boxes, one rectangle per line piece, for hit testing.
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/text_run_seams.h"

namespace vexo::ui {

using namespace detail;

namespace {

// The nearest text colour set on the element or above it.
Color resolvedColor(const node* n) {
  for (; n; n = n->parent) {
    if (n->textColorSet) return n->textColor;
  }
  return {};
}

// A span carrying the child's own text style (not inherited): the parent's style applies to
// whatever the child leaves unset.
Span styleOf(const node* c) {
  const textProps& t = *c->ts;
  Span s;
  if (t.set & tsFamily) s.Font = t.family;
  if (t.set & tsSize) s.Size = t.size;
  if (t.set & tsWeight) s.Weight = t.weight;
  if (t.set & tsItalic) s.Italic = t.italic;
  if (t.set & tsColor) s.Color = t.color;
  if (t.set & tsUnderline) {
    s.Underline = t.underline && !t.wavy && !t.dotted;
    s.WavyUnderline = t.underline && t.wavy;
    s.DottedUnderline = t.underline && t.dotted;
  }
  if (t.set & tsStrike) s.Strikethrough = t.strike;
  if (t.set & tsSpacing) s.LetterSpacing = t.spacing;
  if (t.set & tsFeatures) s.Features = t.features;
  if (t.set & tsLang) s.Lang = t.lang;
  if (t.set & tsDecoColor) s.DecorationColor = t.decoColor;
  if (t.set & tsDecoThick) s.DecorationThickness = t.decoThick;
  if (t.set & tsBackground) s.Background = t.background;
  else if (c->fill == fillColor && c->bg.A != 0) s.Background = c->bg;
  float m = (c->flags & flagDisabled) ? 0.5f : 1;
  if (c->opacitySet) m *= c->opacity;
  if (m < 1) {
    Color col = resolvedColor(c);
    float a = float(col.A) / 255 * m * 255;
    col.A = !(a > 0) ? 0 : a >= 255 ? 255 : uint8_t(std::floor(a + 0.5f));
    s.Color = col;
  }
  return s;
}

// The span completed by a style: its own attributes where set, the style's elsewhere.
Span over(Span s, const Span& st) {
  if (s.Font.empty()) s.Font = st.Font;
  if (s.Size == 0) s.Size = st.Size;
  if (s.Weight == 0) s.Weight = st.Weight;
  if (s.Color.A == 0) s.Color = st.Color;
  if (s.DecorationColor.A == 0) s.DecorationColor = st.DecorationColor;
  if (s.DecorationThickness == 0) s.DecorationThickness = st.DecorationThickness;
  if (s.Background.A == 0) s.Background = st.Background;
  if (s.LetterSpacing == 0) s.LetterSpacing = st.LetterSpacing;
  if (s.Features.empty()) s.Features = st.Features;
  if (s.Lang.empty()) s.Lang = st.Lang;
  s.Italic = s.Italic || st.Italic;
  s.Underline = s.Underline || st.Underline;
  s.WavyUnderline = s.WavyUnderline || st.WavyUnderline;
  s.DottedUnderline = s.DottedUnderline || st.DottedUnderline;
  s.Strikethrough = s.Strikethrough || st.Strikethrough;
  return s;
}

void place(node* t, node* p, int64_t base, float ox, float oy, std::vector<Rect>& rects) {
  for (node* c = p->first; c; c = c->next) {
    c->inl.edit().frags.clear();
    if (t->tl) {
      rects.clear();
      t->tl->AppendSelection(rects, base + c->inl->runes[0], base + c->inl->runes[1], false);
      for (const Rect& r : rects) c->inl.edit().frags.push_back(r.Translated(ox, oy));
    }
    Rect box;
    for (const Rect& f : c->inl->frags) box = box.Union(f);
    c->x = box.X, c->y = box.Y, c->w = box.W, c->h = box.H;
    place(t, c, base + c->inl->runes[0], ox, oy, rects);
  }
}

}  // namespace

void detail::inlineText(node* t) {
  if (!t->inl->paragraph) {
    t->inl.edit().paragraph = true;
    t->inl.edit().ownText = t->text;
  }
  std::string merged = t->inl->ownText;
  int64_t n = base::RuneCount(t->inl->ownText);
  for (node* c = t->first; c; c = c->next) {
    if (c->hidden) {
      c->inl.edit().runes = {n, n};
      continue;
    }
    int64_t k = base::RuneCount(c->text);
    c->inl.edit().runes = {n, n + k};
    n += k;
    merged += c->text;
  }
  t->text = std::move(merged);
}

std::vector<Span> detail::inlineSpans(const node* t) {
  if (t->inl->merged) return t->spans;
  std::vector<Span> out = t->spans;
  if (out.empty() && !t->inl->ownText.empty()) out.push_back(Span{.Text = t->inl->ownText});
  for (const node* c = t->first; c; c = c->next) {
    if (c->hidden) continue;
    Span style = styleOf(c);
    if (c->first && c->kind == kindText) {
      for (const Span& s : inlineSpans(c)) out.push_back(over(s, style));
    } else if (!c->spans.empty()) {
      for (const Span& s : c->spans) out.push_back(over(s, style));
    } else {
      out.push_back(over(Span{.Text = c->text}, style));
    }
  }
  return out;
}

void detail::placeInline(node* t) {
  const auto &pd = t->ls().pad, &bd = t->ls().border;  // top, right, bottom, left
  std::vector<Rect> rects;
  place(t, t, 0, t->x + bd[3] + pd[3], t->y + bd[0] + pd[0], rects);
}

}  // namespace vexo::ui
