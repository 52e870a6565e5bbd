// Text as display-list ops: line backgrounds and the selection first, then underlines and
// strikethroughs, then one glyph-run op for all the glyphs of the text, so decorations lie
// under the glyphs. Glyphs whose ink overlaps are joined into one image when the text system
// asks for it, which avoids darker seams where separately blended edges would meet.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/paint/internal.h"
#include "vexo/ui/paint/span_paint.h"

namespace vexo::ui {

using namespace detail;

// Hashes the layout's address to a set number below glyphSets.
size_t rowShapes::glyphSet(const text::Layout* l) {
  return size_t(mix(uint64_t(reinterpret_cast<uintptr_t>(l))) % glyphSets);
}

// Looks through the glyphWays slots of the layout's set and returns the one that holds it, or else
// the slot asked for longest ago. On a miss that slot still carries another layout's glyphs, so
// the caller must check the layout before using it and overwrite the record when storing.
keptGlyphs& rowShapes::glyphsOf(const text::Layout* l) {
  size_t first = glyphSet(l) * glyphWays, pick = first;
  for (size_t i = first; i < first + glyphWays; ++i) {
    if (glyphs[i].layout.get() == l) {
      pick = i;
      break;
    }
    if (glyphUsed[i] < glyphUsed[pick]) pick = i;
  }
  // A running count serves as the clock; hits and misses both renew the slot.
  glyphUsed[pick] = ++glyphAsks;
  return glyphs[pick];
}

// asks_ and queued_ run in parallel: flushGlyphs pairs them by index, so they must be filled and
// cleared together.
void Painter::queueGlyph(const text::Font* f, uint32_t id, uint8_t mode, float gx, Color c,
                         uint16_t w) {
  asks_.push_back({f, id, gx, mode});
  queued_.push_back({c, w});
}

// Fetches the images of all queued glyphs in one call and writes the glyphs at this baseline,
// directly or through the run when joining. Returns false if any glyph had no drawable image,
// which tells textForeground not to keep the result.
bool Painter::flushGlyphs(float base, bool joins, std::vector<scene::Glyph>* keep) {
  bool all = true;
  if (asks_.empty()) return all;
  images_.resize(asks_.size());
  rt->text->Glyphs(asks_, scale, opaque, images_);
  // Called once per line, so the capacity at least doubles; reserving the exact need would
  // reallocate on line after line. A capacity of 100 and a need of 110 give 200.
  if (size_t need = keep ? keep->size() + asks_.size() : 0; keep && keep->capacity() < need) {
    keep->reserve(std::max(need, 2 * keep->capacity()));
  }
  // Joined glyphs go through the run; the others straight into the scene's own buffer.
  std::vector<scene::Glyph>* out = joins ? nullptr : &s->Glyphs.Edit();
  for (size_t i = 0; i < asks_.size(); i++) {
    const text::GlyphImage& im = images_[i];
    if (!im.OK || im.W == 0 || im.H == 0) {
      all = false;
      continue;
    }
    const text::GlyphAsk& a = asks_[i];
    scene::Glyph q;
    q.X = std::floor(a.X) + im.Left;
    q.Y = base + im.Top;
    q.W = im.W, q.H = im.H;
    q.U = im.X, q.V = im.Y, q.UW = im.W, q.VH = im.H;
    q.Color = queued_[i].c.scene();
    q.Wide = queued_[i].wide;
    q.Colored = im.Colored, q.Subpixel = im.Subpixel, q.Thin = im.Thin;
    if (joins) {
      runAdd(q, im, a.Font, a.ID, a.X, a.Shade);
    } else {
      out->push_back(q);
    }
    if (keep) {
      // The kept copy stores Y relative to the baseline so that it can be replayed at another
      // height. With base 40 and Top -9 the scene gets 31 and the copy -9.
      q.Y = im.Top;
      keep->push_back(q);
    }
  }
  asks_.clear(), queued_.clear();
  // The last run is still pending and must be written before the next line brings another
  // baseline.
  if (joins) runFlush(base);
  return all;
}

// True only if no line and no glyph would be culled. The tests match those in textForeground, so a
// text that passes yields a complete set of glyphs to keep.
bool Painter::allShown(const text::Layout* l, float x, float y) const {
  float clipL = clip.X * scale, clipR = (clip.X + clip.W) * scale;
  for (const text::Line& line : l->Lines) {
    if (lineCulled(y + line.Y, line.Height)) return false;
    for (const text::Glyph& g : line.Glyphs) {
      float p = (g.X + x) * scale;
      if (!g.Object && (p > clipR || clipL > (g.Size + g.Advance) * scale + p)) return false;
    }
  }
  return true;
}

// Covers everything from start to the end of the glyph buffer with one op, and adds none if no
// glyph was written.
void Painter::glyphOp(size_t start) {
  if (s->Glyphs.size() <= start) return;
  scene::Op& op = pushOp(*this, scene::Kind::GlyphRun);
  op.Start = int32_t(start);
  op.End = int32_t(s->Glyphs.size());
}

// Both comparisons are strict, so a line that just touches the clip's edge still counts as
// visible.
bool Painter::lineCulled(float top, float height) const {
  return top > clip.Y + clip.H || clip.Y > top + height;
}

void Painter::textLayout(const text::Layout* l, float x, float y, Color c, const textStyle& st,
                         const textSelection* sel) {
  textBackgrounds(l, x, y, st);
  // A selection colour with alpha 0 counts as unset and gives way to the theme's.
  if (sel) textSelected(l, x, y, *sel, st.selection.A != 0 ? st.selection : Theme().Selection);
  textForeground(l, x, y, c, st);
}

void Painter::textBackgrounds(const text::Layout* l, float x, float y, const textStyle& st,
                              const spanPaint* sp) {
  if (!l || (st.background.A == 0 && !sp)) return;
  // The clip lies outside the transform, so line positions cannot be compared with it once a
  // transform is set, and all lines are painted.
  bool culls = !transform.Set;
  for (const text::Line& line : l->Lines) {
    if (culls && lineCulled(y + line.Y, line.Height)) continue;
    if (line.Width > 0 && st.background.A != 0) {
      Fill({x + line.X, y + line.Y, line.Width, line.Height}, st.background);
    }
    if (sp) sp->backgrounds(*this, line, x, y);
  }
}

void Painter::textSelected(const text::Layout* l, float x, float y, const textSelection& sel,
                           Color c) {
  if (!l || sel.a == sel.b) return;
  // The ends may come in either order, as after selecting backwards.
  int64_t a = std::min(sel.a, sel.b), b = std::max(sel.a, sel.b);
  // The text system's own carets place the rectangles, so direction changes split them right.
  std::vector<Rect> rs = sel.visual ? l->SelectionVisual(a, b, false) : l->Selection(a, b);
  for (const Rect& r : rs) Fill({x + r.X, y + r.Y, r.W, r.H}, c);
}

// Paints the glyphs in one of two ways. If the element's record or the one shared by its layout
// matches, the kept glyphs are copied and the method returns. Otherwise each visible line is
// queued, flushed and decorated, and the outcome is kept for the next paint if the text qualifies.
void Painter::textForeground(const text::Layout* l, float x, float y, Color c,
                             const textStyle& st, const spanPaint* sp) {
  // Taken and cleared before any return, so that the request covers this one text and does not
  // leak into the next.
  node* keepFor = std::exchange(keepFor_, nullptr);
  if (!l || !rt || !rt->text) return;
  text::System& ts = *rt->text;
  bool joins = joins_;
  run.ids.clear(), run.pens.clear(), run.glyphs.clear();
  bool culls = !transform.Set;
  size_t start = s->Glyphs.size();
  Color glyphC = c;
  // Opacity is folded into the glyph colour's alpha here, while the shade below is picked from the
  // red, green and blue of c.
  glyphC.A = alphaByte(c.A / 255.0f * opacity);
  uint16_t glyphWide = wide(&glyphC, nullptr, nullptr);
  // Plain text wholly inside the clip keeps its glyphs on its element's state; the next paint
  // of the same layout at the same x copies them onto its baselines.
  keptGlyphs* kept = nullptr;
  keptGlyphs* shared = nullptr;
  // Glyphs kept at this x and scale know their reach, so only the lines need a look.
  auto fits = [&](const keptGlyphs* g) {
    return g && g->reach && g->layout.get() == l && g->x == x && g->scale == scale;
  };
  auto shown = [&](const keptGlyphs* g) {
    if (!fits(g)) return allShown(l, x, y);
    for (const text::Line& line : l->Lines) {
      if (lineCulled(y + line.Y, line.Height)) return false;
    }
    // The same horizontal tests as allShown, made once on the extremes: the rightmost pen and the
    // leftmost ink end decide for all the glyphs.
    return !(g->penMax > (clip.X + clip.W) * scale) && !(clip.X * scale > g->inkMin);
  };
  // Replay emits nothing but glyphs, so underlines, strikethroughs and spans rule keeping out. A
  // transform does too, because whether the text is wholly shown could not be tested, and so do
  // joined glyphs, wide colours and an epoch of 0.
  bool keepable = keepFor && keepFor->tl.get() == l && !sp && culls && !joins &&
                  glyphWide == 0 && !st.underline && !st.strike && epoch_ != 0;
  if (keepable) {
    // A row new to the view finds the reach on the glyphs its layout shares with other rows.
    const keptGlyphs* own = keepFor->st ? keepFor->st->painted.get() : nullptr;
    if (!fits(own) && rt->shapes) shared = &rt->shapes->glyphsOf(l);
    // With neither record fitting, shown falls back to walking every glyph through allShown.
    keepable = shown(fits(own) ? own : shared);
    if (!keepable) shared = nullptr;
  }
  if (keepable) {
    if (keepFor->st != nullptr) {
      auto& k = keepFor->st->painted;
      if (!k) k = std::make_unique<keptGlyphs>();
      kept = k.get();
    } else {
      // A text without a state keeps its glyphs only on its shared layout, through this record.
      kept = &rt->unheldGlyphs;
    }
    // Compares what is baked into the kept glyphs. The height y is left out on purpose, since
    // replay puts the baselines in anew; scrolling a text vertically therefore still matches.
    auto holds = [&](const keptGlyphs& g) {
      return g.layout.get() == l && g.x == x && g.scale == scale &&
             g.color == glyphC.scene() && g.opaque == opaque && g.epoch == epoch_;
    };
    auto replay = [&](const keptGlyphs& g) {
      std::vector<scene::Glyph>& out = s->Glyphs.Edit();
      const keptRun& r = *g.run;
      // Copies all lines at once and then rewrites Y alone. ends holds the end index of each line:
      // with {5, 9}, glyphs 0 to 4 take the first baseline and 5 to 8 the second. This needs one
      // entry per line, which holds because a text is kept only when all its lines are shown.
      out.insert(out.end(), r.glyphs.begin(), r.glyphs.end());
      uint32_t from = 0;
      for (size_t li = 0; li < l->Lines.size(); ++li) {
        const text::Line& line = l->Lines[li];
        float base = ts.Baseline((y + line.Baseline) * scale);
        for (uint32_t i = from; i < r.ends[li]; ++i) out[start + i].Y = base + r.glyphs[i].Y;
        from = r.ends[li];
      }
      glyphOp(start);
    };
    if (holds(*kept)) {
      replay(*kept);
      return;
    }
    if (!shared && rt->shapes) shared = &rt->shapes->glyphsOf(l);
    if (shared) {
      // A match on the shared record is copied to the element's own, so the next paint finds it at
      // the first test. The copy shares the glyph list by pointer.
      if (holds(*shared)) {
        *kept = *shared;
        replay(*kept);
        return;
      }
    }
    // Emptied before painting, so that if a glyph fails below no outdated record is left to match.
    kept->clear();
    keptEnds_.clear();
    keptGlyphs_.clear();
  }
  bool keeps = kept != nullptr;
  uint8_t shade = text::ShadeOf(c.R, c.G, c.B);
  float clipL = clip.X * scale, clipR = (clip.X + clip.W) * scale;
  decoration deco{st.underline, st.wavy, st.dotted, st.strike, st.decoColor, st.decoThick, c};
  // The reach of the glyphs kept, in allShown's terms (a kept text shows every line).
  float penMax = -std::numeric_limits<float>::infinity();
  float inkMin = std::numeric_limits<float>::infinity();
  bool reach = true;
  for (size_t li = 0; li < l->Lines.size(); ++li) {
    const text::Line& line = l->Lines[li];
    if (culls && lineCulled(y + line.Y, line.Height)) continue;
    float base = ts.Baseline((y + line.Baseline) * scale);
    for (const text::Glyph& g : line.Glyphs) {
      if (g.Object) continue;
      float p = (g.X + x) * scale;
      float ink = (g.Size + g.Advance) * scale + p;
      if (kept) {
        // std::max and std::min as called here would pass over a NaN unnoticed. It is recorded
        // instead, and fits then refuses the record, which leads back to the full walk.
        reach = reach && !std::isnan(p) && !std::isnan(ink);
        penMax = std::max(penMax, p);
        inkMin = std::min(inkMin, ink);
      }
      if (culls && (p > clipR || clipL > ink)) continue;
      // A span's own colour replaces the text's, unless its alpha is 0. Its shade has to be worked
      // out anew as well, since it depends on the colour.
      if (int64_t k = sp ? sp->at(g.Cluster) : -1; k >= 0 && (*sp->spans)[size_t(k)].Color.A != 0) {
        Color own = (*sp->spans)[size_t(k)].Color;
        Color ownC = own;
        ownC.A = alphaByte(own.A / 255.0f * opacity);
        queueGlyph(g.Font, g.ID, text::ShadeOf(own.R, own.G, own.B), p, ownC,
                   this->glyphWide(ownC));
        continue;
      }
      queueGlyph(g.Font, g.ID, shade, p, glyphC, glyphWide);
    }
    // Flushed line by line because each has its own baseline. The call stands before && keeps: the
    // other way round, one failed glyph would stop all later lines from being drawn.
    keeps = flushGlyphs(base, joins, kept ? &keptGlyphs_ : nullptr) && keeps;
    if (kept) keptEnds_.push_back(uint32_t(keptGlyphs_.size()));
    if (st.underline || st.strike) {
      // Decorations can add glyphs of their own. Their place is noted first so that hoistGlyphs
      // can move them ahead of the text, whose glyphs must stay one unbroken range for the op at
      // the end.
      size_t glyphsBefore = s->Glyphs.size(), opsBefore = s->Ops.size();
      decorations(l, int64_t(li), 0, int64_t(line.Glyphs.size()), x, y, deco);
      start = hoistGlyphs(start, glyphsBefore, opsBefore);
    }
    if (sp) sp->lines(*this, l, int64_t(li), x, y, st, c);
  }
  // A glyph without an image (no room in the atlas) is asked for again next time.
  if (keeps) {
    kept->layout = keepFor->tl;
    kept->x = x, kept->scale = scale;
    kept->color = glyphC.scene();
    kept->opaque = opaque;
    kept->epoch = epoch_;
    kept->penMax = penMax, kept->inkMin = inkMin, kept->reach = reach;
    // The run is constant from here on, so the element's record and the shared one can point to
    // the same copy.
    kept->run = std::make_shared<const keptRun>(keptRun{keptEnds_, keptGlyphs_});
    if (shared) *shared = *kept;
  }
  // Added after the ops of all lines, which puts the glyphs over every decoration.
  glyphOp(start);
}

// Moves the glyphs from index from onwards in front of those since start, and returns the text's
// new start. With start 10, text in 10 to 29 and decoration glyphs in 30 to 32, the latter move to
// 10 to 12, their op changes from {30, 33} to {10, 13}, and 13 is returned.
size_t Painter::hoistGlyphs(size_t start, size_t from, size_t ops) {
  size_t moved = s->Glyphs.size() - from;
  // Without text glyphs in between, the decoration's glyphs are already in front and only the
  // start moves on.
  if (moved == 0 || from == start) return start + moved;
  scene::Glyph* g = s->Glyphs.data();
  std::rotate(g + start, g + from, g + from + moved);
  // Only ops added since ops was noted can name the moved decoration glyphs; the text has no op
  // yet.
  for (size_t i = ops; i < s->Ops.size(); ++i) {
    scene::Op& op = s->Ops[i];
    if (op.Kind != scene::Kind::GlyphRun) continue;
    op.Start = int32_t(op.Start - int64_t(from) + int64_t(start));
    op.End = int32_t(op.End - int64_t(from) + int64_t(start));
  }
  return start + moved;
}

// ---- glyphs for code that draws for itself ----

text::Style Font::style() const {
  text::Style st;
  st.Family = Family;
  st.Size = Size;
  st.Weight = Weight;
  st.Italic = Italic;
  st.LineHeight = LineHeight;
  st.Features = Features;
  st.Lang = Lang;
  st.OpticalScale = OpticalScale;
  return st;
}

FontMetrics Font::Metrics() const {
  text::Style st = style();
  // Cleared so that a line height set on the font does not enter the third value, the gap. That is
  // what remains of the line height after ascent and descent, never below 0: 19 - 12 - 4 gives 3.
  st.LineHeight = 0;
  text::FontMetrics m = text::Shared().Metrics(st);
  return {m.Ascent, m.Descent, std::max(0.0f, m.LineHeight - m.Ascent - m.Descent)};
}

// Shapes the string without wrapping and with its spaces kept. An empty string or a failed shaping
// gives an empty list.
std::vector<Glyph> Shape(std::string_view str, const Font& font) {
  std::vector<Glyph> out;
  if (str.empty()) return out;
  text::Params p;
  p.Text = std::string(str);
  p.Style = font.style();
  p.NoWrap = true;
  p.KeepSpaces = true;
  std::shared_ptr<text::Layout> l = text::Shared().Shape(p);
  if (!l) return out;
  for (const text::Line& line : l->Lines) {
    for (const text::Glyph& g : line.Glyphs) {
      out.push_back({g.Cluster, g.Runes, g.X, g.Advance, g.Font, g.ID, font.Thicken,
                     font.Antialiased});
    }
  }
  return out;
}

// Draws shaped glyphs with y as the baseline, not the top of a line.
void Painter::Glyphs(std::span<const Glyph> glyphs, float x, float y, Color c) {
  if (!rt || !rt->text || glyphs.empty()) return;
  text::System& ts = *rt->text;
  uint8_t shade = text::ShadeOf(c.R, c.G, c.B);
  Color glyphC = c;
  glyphC.A = alphaByte(c.A / 255.0f * opacity);
  uint16_t w = wide(&glyphC, nullptr, nullptr);
  float base = ts.Baseline(y * scale);
  bool joins = joins_;
  run.ids.clear(), run.pens.clear(), run.glyphs.clear();
  size_t start = s->Glyphs.size();
  float clipL = clip.X * scale, clipR = (clip.X + clip.W) * scale;
  for (const Glyph& g : glyphs) {
    if (!g.font) continue;
    float gx = (g.X + x) * scale;
    if (!transform.Set && (gx > clipR || clipL > gx + (g.Advance + g.font->Size) * scale)) continue;
    // A thick glyph uses mode 4 and a flat one mode 5 in place of the shade; thick wins if both
    // are set.
    uint8_t mode = g.thick ? 4 : g.flat ? 5 : shade;
    queueGlyph(g.font, g.id, mode, gx, glyphC, w);
  }
  flushGlyphs(base, joins);
  glyphOp(start);
}

// Draws the first line of the layout alone, with y as its baseline. The colour function is asked
// once for each glyph that survives culling, so it must not count on seeing every cluster.
void Painter::TextLine(const text::Layout* l, float x, float y,
                       const std::function<Color(int64_t)>& color) {
  if (!l || l->Lines.empty() || !rt || !rt->text || !color) return;
  text::System& ts = *rt->text;
  float base = ts.Baseline(y * scale);
  bool joins = joins_;
  run.ids.clear(), run.pens.clear(), run.glyphs.clear();
  size_t start = s->Glyphs.size();
  float clipL = clip.X * scale, clipR = (clip.X + clip.W) * scale;
  for (const text::Glyph& g : l->Lines[0].Glyphs) {
    if (!g.Font || g.Object) continue;
    float gx = (g.X + x) * scale;
    if (!transform.Set && (gx > clipR || clipL > gx + (g.Advance + g.Font->Size) * scale)) continue;
    Color c = color(g.Cluster);
    Color glyphC = c;
    glyphC.A = alphaByte(c.A / 255.0f * opacity);
    queueGlyph(g.Font, g.ID, text::ShadeOf(c.R, c.G, c.B), gx, glyphC,
               wide(&glyphC, nullptr, nullptr));
  }
  flushGlyphs(base, joins);
  glyphOp(start);
}

Rect Painter::Visible() const {
  if (transform.Set) {
    // Takes the clip back into the space being drawn in, as a bounding box that may be larger than
    // the visible area. Without an inverse the clip is returned as it is.
    if (std::optional<scene::Affine> inv = transform.Inverse()) return inv->Bounds(clip);
  }
  return clip;
}

// Gathers glyphs until one cannot join its predecessor: another font or colour, a colour image, or
// images that the text system does not want shared. The gathered run is then written and a new one
// begins.
void Painter::runAdd(const scene::Glyph& q, const text::GlyphImage& im, const text::Font* font,
                     uint32_t id, float pen, uint8_t shade) {
  if (!run.glyphs.empty()) {
    const scene::Glyph& prev = run.glyphs.back();
    bool joins = font == run.font && q.Color == prev.Color && q.Wide == prev.Wide &&
                 !im.Colored && rt->text->Shares(run.last, run.lastX, run.lastY, im, q.X, q.Y);
    // The baseline is not stored, so it is recovered from the last glyph: Y 31 less Top -9 gives
    // 40.
    if (!joins) runFlush(run.glyphs.back().Y - run.last.Top);
  }
  if (run.glyphs.empty()) {
    run.font = font;
    run.shade = shade;
  }
  run.ids.push_back(id);
  run.pens.push_back(pen);
  run.glyphs.push_back(q);
  run.last = im;
  run.lastX = q.X;
  run.lastY = q.Y;
}

// A single glyph keeps its own image, and several are asked for as one. If that image fails, the
// glyphs are written separately, so the text still appears.
void Painter::runFlush(float baseline) {
  if (run.glyphs.size() == 1) {
    s->Glyphs.push_back(run.glyphs[0]);
  } else if (run.glyphs.size() > 1) {
    text::GlyphImage im = rt->text->GlyphRun(run.font, run.ids, run.pens, scale, run.shade, opaque);
    if (im.OK && im.W > 0 && im.H > 0) {
      // The first glyph supplies the colour for the whole run, since runAdd admits only equal
      // colours.
      scene::Glyph q = run.glyphs[0];
      q.X = std::floor(run.pens[0]) + im.Left;
      q.Y = baseline + im.Top;
      q.W = im.W, q.H = im.H;
      q.U = im.X, q.V = im.Y, q.UW = im.W, q.VH = im.H;
      q.Subpixel = im.Subpixel, q.Thin = im.Thin;
      s->Glyphs.push_back(q);
    } else {
      s->Glyphs.insert(s->Glyphs.end(), run.glyphs.begin(), run.glyphs.end());
    }
  }
  run.ids.clear(), run.pens.clear(), run.glyphs.clear();
}

void Painter::decorations(const text::Layout* l, int64_t line, int64_t first, int64_t end,
                          float x, float y, const decoration& d) {
  if (!rt || !rt->text) return;
  // A decoration colour with alpha 0 means the text's own colour.
  Color c = d.color.A != 0 ? d.color : d.text;
  auto strokes = [&](text::Decoration kind, bool under) {
    for (const text::Stroke& k : rt->text->Decorate(l, line, first, end, x, y, scale, kind, d.thickness)) {
      if (!(k.X0 < k.X1) || !(k.Top < k.Bottom)) continue;
      if (under && d.wavy) {
        wave(k.X0, k.X1, (k.Top + k.Bottom) / 2, std::max(1.0f, k.Bottom - k.Top), c);
      } else if (under && d.dotted) {
        dots(k.X0, k.X1, k.Bottom, k.Bottom - k.Top, c);
      } else {
        scene::Op op;
        // The strokes are already in pixels, so they are not scaled again.
        op.Rect = {k.X0, k.Top, k.X1 - k.X0, k.Bottom - k.Top};
        op.Color = c.scene();
        op.Wide = wide(&c, nullptr, nullptr);
        add(std::move(op));
      }
    }
  };
  if (d.underline) strokes(text::Underline, true);
  // Wavy and dotted apply to the underline alone; a strikethrough is drawn solid.
  if (d.strike) strokes(text::Strikethrough, false);
}

void Painter::textObjects(const text::Layout* l,
                          const std::function<void(Painter&, int64_t, Rect)>& fn, float x, float y) {
  if (!l || !fn) return;
  std::vector<text::Span> spans;
  bool decoded = false;
  for (const text::Line& line : l->Lines) {
    for (const text::Glyph& g : line.Glyphs) {
      if (!g.Object) continue;
      // The spans are decoded at the first object found, so text without objects does not pay for
      // it.
      if (!decoded) spans = text::DecodeSpans(l->Params.Spans), decoded = true;
      // Relies on the spans being in ascending order of End. With ends 4 and 9, cluster 4 belongs
      // to the second, because End is exclusive.
      auto sp = std::find_if(spans.begin(), spans.end(), [&](const text::Span& s) { return s.End > g.Cluster; });
      float above = 0, below = 0;
      if (sp != spans.end()) {
        // The shift lifts the object without changing its height: height 16, descent 4 and shift 2
        // give 18 above and 2 below.
        above = sp->ObjectHeight + sp->BaselineShift;
        below = sp->ObjectDescent - sp->BaselineShift;
      }
      Rect r{x + g.X, y + line.Baseline - above, g.Advance, above + below};
      if (visible(r.X, r.Y, r.W, r.H, 0)) fn(*this, g.Cluster, r);
    }
  }
}

// Approximates a sine by straight pieces, with its crests at m and its troughs 1.5 * d below, and
// strokes it with width d. One period is 6 * d long.
void Painter::wave(float x0, float x1, float m, float d, Color c) {
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(m) || !(d > 0)) return;
  float a = 0.75f * d;
  // Pieces are about 0.75 * d long, eight to a period: 60 pixels at d = 2 give 40. The cap below
  // bounds the work for extremely long lines.
  int64_t n = std::max<int64_t>(1, int64_t(std::ceil(double(x1 - x0) / (0.75 * d))));
  n = std::min<int64_t>(n, 100000);
  // The inputs are in pixels but StrokePath takes unscaled units, so points and width are divided
  // by the scale.
  float k = 1 / scale;
  Path path;
  path.MoveTo(x0 * k, (m + a) * k);
  for (int64_t i = 1; i <= n; ++i) {
    float qx = x0 + float(i) * (x1 - x0) / float(n);
    float qy = m + a - a * float(std::sin(2 * std::numbers::pi * (qx - x0) / (6 * d)));
    path.LineTo(qx * k, qy * k);
  }
  StrokePath(path, d * k, c);
}

void Painter::dots(float x0, float x1, float bottom, float thick, Color c) {
  // Dots are squares of whole pixels resting on bottom. A thickness of 1.5 gives a side of 2, and
  // at scale 1 a step of 4.
  float sz = std::max(1.0f, base::RoundHalfAway(thick));
  float step = std::max(2 * sz, 3 * scale);
  uint16_t w = wide(&c, nullptr, nullptr);
  // A dot is drawn whole if it starts before x1, so the last one may reach past it.
  for (float x = x0; x < x1; x += step) {
    scene::Op op;
    op.Rect = {x, bottom - sz, sz, sz};
    op.Color = c.scene();
    op.Wide = w;
    add(std::move(op));
  }
}

}  // namespace vexo::ui
