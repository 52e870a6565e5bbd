#include "vexo/internal/texmath/layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "vexo/base/utf8.h"
#include "vexo/internal/texmath/symbols.h"

namespace vexo::texmath {

namespace {

using MC = MathConstant;

// Boxes while they are built: y grows upwards from the baseline.
struct frag {
  double w = 0, h = 0, d = 0;
  double ic = 0;             // italic correction
  GlyphID glyph = 0;         // a box of one glyph: which, for kerning and accents
  bool single = false;
  std::vector<MathItem> items;
};

// Where a top-level atom of a line lies, so that the line can break after it.
struct atomSpan {
  double x0 = 0, x1 = 0, h = 0, d = 0;
  size_t i0 = 0, i1 = 0;  // its items
  bool breakable = false;
};

void placeIn(frag& dst, const frag& src, double dx, double dy) {
  for (MathItem it : src.items) {
    it.X += float(dx), it.Y += float(dy);
    dst.items.push_back(it);
  }
}

bool cramped(int st) { return st & 1; }
int styleOf(int st) { return st >> 1; }  // 0 D, 1 T, 2 S, 3 SS
int mk(int s, bool c) { return s << 1 | int(c); }
int supStyle(int st) { int s = styleOf(st); return mk(s < 2 ? 2 : 3, cramped(st)); }
int subStyle(int st) { return supStyle(st) | 1; }
int fracStyle(int st) { int s = styleOf(st); return mk(s == 0 ? 1 : s == 1 ? 2 : 3, cramped(st)); }

// TeX's spacing between classes in mu: negative values only in display and text styles.
constexpr int8_t kSpace[8][8] = {
    {0, 3, -4, -5, 0, 0, 0, -3},   {3, 3, 0, -5, 0, 0, 0, -3},  {-4, -4, 0, 0, -4, 0, 0, -4},
    {-5, -5, 0, 0, -5, 0, 0, -5},  {0, 0, 0, 0, 0, 0, 0, 0},    {0, 3, -4, -5, 0, 0, 0, -3},
    {-3, -3, 0, -3, -3, -3, -3, -3}, {-3, 3, -4, -5, -3, 0, -3, -3}};

struct setter {
  const Typesetter& ts;
  const Font& f;
  double size;
  double upem;
  std::optional<TexColor> color;

  double em(int st) const {
    int s = styleOf(st);
    if (s == 2) return size * f.Constant(MC::ScriptPercentScaleDown) / 100.0;
    if (s == 3) return size * f.Constant(MC::ScriptScriptPercentScaleDown) / 100.0;
    return size;
  }
  double k(MC c, int st) const { return f.Constant(c) * em(st) / upem; }
  double fu(double v, int st) const { return v * em(st) / upem; }

  frag glyph(GlyphID g, int st) const {
    frag r;
    double s = em(st) / upem;
    Box b = ts.Bounds(g);
    r.w = f.Advance(g) * s;
    r.h = std::max(0.0, b.YMax * s);
    r.d = std::max(0.0, -b.YMin * s);
    r.ic = f.ItalicsCorrection(g) * s;
    r.glyph = g, r.single = true;
    MathItem it;
    it.Kind = MathItem::Glyph, it.Id = g, it.Size = float(em(st));
    if (color) it.HasColor = true, it.Color = *color;
    r.items.push_back(it);
    return r;
  }

  frag rule(double x, double y, double w, double h) const {
    frag r;
    MathItem it;
    it.Kind = MathItem::Rule, it.X = float(x), it.Y = float(y + h), it.W = float(w), it.H = float(h);
    if (color) it.HasColor = true, it.Color = *color;
    r.items.push_back(it);
    return r;
  }

  // The glyph of a character, or of the nearest form the font has.
  GlyphID glyphOf(char32_t c) const {
    GlyphID g = f.Glyph(c);
    if (g != 0) return g;
    if (c == U'◃') return f.Glyph(U'◁');
    if (c == U'▹') return f.Glyph(U'▷');
    // A letter of an alphabet the font lacks (lower-case script, say): the italic letter.
    if (c >= 0x1D400 && c <= 0x1D6A3) {
      uint32_t i = (c - 0x1D400) % 52;
      char32_t letter = i < 26 ? U'A' + i : U'a' + (i - 26);
      if (GlyphID g2 = f.Glyph(detail::MathChar(letter, detail::MathFont::Italic))) return g2;
      return f.Glyph(letter);
    }
    return 0;
  }

  static char32_t firstRune(std::string_view s) {
    if (s.empty()) return 0;
    auto [r, n] = base::DecodeRune(s);
    (void)n;
    return r;
  }

  // A glyph grown to at least target in one direction: the glyph, a variant, or an assembly.
  frag stretch(GlyphID g, int st, double target, bool vertical) const {
    double s = em(st) / upem;
    const GlyphConstruction* c = f.Construction(g, vertical);
    auto extent = [&](const frag& x) { return vertical ? x.h + x.d : x.w; };
    frag best = glyph(g, st);
    if (c == nullptr || extent(best) >= target) return best;
    // The font's advances say which variant is large enough.
    for (const GlyphVariant& v : c->Variants) {
      best = glyph(v.Glyph, st);
      if (v.Advance * s >= target) return best;
    }
    if (c->Parts.empty()) return best;
    // An assembly: as few extender repeats as reach the target with the least overlap.
    double overlap = f.MinConnectorOverlap() * s;
    std::vector<const GlyphPart*> parts;
    double len = 0;
    for (int reps = 1; reps <= 200; ++reps) {
      parts.clear();
      len = 0;
      for (const GlyphPart& p : c->Parts) {
        for (int i = 0; i < (p.Extender ? reps : 1); ++i) parts.push_back(&p), len += p.FullAdvance * s;
      }
      if (parts.empty()) return best;
      if (len - overlap * double(parts.size() - 1) >= target) break;
    }
    size_t joints = parts.size() - 1;
    // Spread what is left over the joints, as far as the connectors allow.
    double ov = overlap;
    if (joints > 0) {
      double maxOv = 1e9;
      for (size_t i = 0; i < joints; ++i) {
        maxOv = std::min(maxOv, std::min(parts[i]->EndConnector, parts[i + 1]->StartConnector) * s);
      }
      ov = std::clamp((len - target) / double(joints), overlap, std::max(overlap, maxOv));
    }
    frag r;
    double at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      frag p = glyph(parts[i]->Glyph, st);
      if (vertical) {
        placeIn(r, p, 0, at);
        r.w = std::max(r.w, p.w);
      } else {
        placeIn(r, p, at, 0);
        r.h = std::max(r.h, p.h), r.d = std::max(r.d, p.d);
      }
      at += parts[i]->FullAdvance * s - (i + 1 < parts.size() ? ov : 0);
    }
    if (vertical) {
      r.h = at, r.d = 0;
      r.ic = c->AssemblyItalicsCorrection * s;
    } else {
      r.w = at;
    }
    return r;
  }

  // A delimiter at least target tall, centred on the axis; "." or nothing is a small space.
  frag delimiter(std::string_view text, int st, double target) const {
    char32_t c = firstRune(text);
    if (c == 0 || c == '.') {
      frag r;
      r.w = 0.12 * em(st);
      return r;
    }
    frag r = onAxis(stretch(glyphOf(c), st, target, true), st);
    r.single = false;
    return r;
  }

  // A box moved up or down so that its middle lies on the math axis.
  frag onAxis(const frag& b, int st) const {
    double shift = (b.h - b.d) / 2 - k(MC::AxisHeight, st);
    frag r;
    r.w = b.w, r.h = b.h - shift, r.d = b.d + shift, r.ic = b.ic;
    placeIn(r, b, 0, -shift);
    return r;
  }

  // ---------------------------------------------------------------- lists

  // The atoms of a list with TeX's spacing between them. spans, when given, gets each
  // top-level atom's extent. middle is the size of \middle delimiters (0: measuring).
  frag list(const std::vector<Node>& nodes, int st, std::vector<atomSpan>* spans = nullptr,
            double middle = 0) {
    frag r;
    std::optional<AtomClass> prev;
    size_t prevBin = SIZE_MAX;  // the span of a Bin that may still become Ord
    struct laid {
      frag box;
      AtomClass cls;
      bool atom;
      int st;
    };
    std::vector<laid> boxes;
    int cur = st;
    for (const Node& n : nodes) {
      if (n.Kind == NodeKind::StyleChange) {
        cur = mk(int(n.Style), cramped(cur));
        continue;
      }
      if (n.Kind == NodeKind::Space) {
        frag sp;
        sp.w = n.Mu * em(cur) / 18;
        boxes.push_back({std::move(sp), AtomClass::Ord, false, cur});
        continue;
      }
      AtomClass cls = classOf(n);
      boxes.push_back({node(n, cur, middle), cls, true, cur});
    }
    // Bins that follow nothing binary-capable, or precede a relation or closing, are Ords.
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (!boxes[i].atom) continue;
      AtomClass& c = boxes[i].cls;
      if (c == AtomClass::Bin) {
        if (!prev || *prev == AtomClass::Bin || *prev == AtomClass::Op || *prev == AtomClass::Rel ||
            *prev == AtomClass::Open || *prev == AtomClass::Punct) {
          c = AtomClass::Ord;
        } else {
          prevBin = i;
        }
      } else if ((c == AtomClass::Rel || c == AtomClass::Close || c == AtomClass::Punct) &&
                 prevBin != SIZE_MAX) {
        boxes[prevBin].cls = AtomClass::Ord;
      }
      if (c != AtomClass::Bin) prevBin = SIZE_MAX;
      prev = c;
    }
    if (prevBin != SIZE_MAX) boxes[prevBin].cls = AtomClass::Ord;
    std::optional<AtomClass> left;
    for (laid& b : boxes) {
      if (b.atom && left) {
        int sp = kSpace[int(*left)][int(b.cls)];
        if (sp < 0 && styleOf(b.st) < 2) sp = -sp;
        if (sp > 0) r.w += sp * em(b.st) / 18;
      }
      atomSpan a;
      a.x0 = r.w, a.i0 = r.items.size();
      placeIn(r, b.box, r.w, 0);
      r.w += b.box.w;
      r.h = std::max(r.h, b.box.h), r.d = std::max(r.d, b.box.d);
      a.x1 = r.w, a.i1 = r.items.size(), a.h = b.box.h, a.d = b.box.d;
      a.breakable = b.atom && (b.cls == AtomClass::Rel || b.cls == AtomClass::Bin);
      if (spans) spans->push_back(a);
      if (b.atom) left = b.cls;
    }
    if (boxes.size() == 1 && boxes[0].atom) {
      r.ic = boxes[0].box.ic, r.single = boxes[0].box.single, r.glyph = boxes[0].box.glyph;
    }
    return r;
  }

  static AtomClass classOf(const Node& n) {
    if (n.Kind == NodeKind::Scripts && !n.Body.empty()) return classOf(n.Body[0]);
    if (n.Kind == NodeKind::Color && n.Body.size() == 1) return classOf(n.Body[0]);
    return n.Class;
  }

  // ---------------------------------------------------------------- atoms

  frag node(const Node& n, int st, double middle) {
    switch (n.Kind) {
      case NodeKind::Symbol: return symbol(n, st);
      case NodeKind::Operator: return list(n.Body, st);
      case NodeKind::Group: return list(n.Body, st);
      case NodeKind::Frac: return fraction(n, st);
      case NodeKind::Sqrt: return radical(n, st);
      case NodeKind::Scripts: return scripts(n, st);
      case NodeKind::LeftRight: return leftRight(n, st);
      case NodeKind::Middle: {
        if (middle <= 0) return {};
        return delimiter(n.Text, st, middle);
      }
      case NodeKind::BigDelim: {
        // \big to \Bigg: 0.85, 1.15, 1.45 and 1.75 times 1.2 / 0.85 em.
        static constexpr double kSizes[] = {1.2, 1.623, 2.047, 2.471};
        return delimiter(n.Text, st, kSizes[std::clamp(n.Size, 1, 4) - 1] * em(st));
      }
      case NodeKind::Accent: return accent(n, st);
      case NodeKind::OverLine:
      case NodeKind::UnderLine: return bar(n, st, n.Kind == NodeKind::OverLine);
      case NodeKind::OverBrace:
      case NodeKind::UnderBrace: return brace(n, st, n.Kind == NodeKind::OverBrace);
      case NodeKind::Text: return n.Body.empty() ? text(n.Text, st) : list(n.Body, st);
      case NodeKind::Space: {
        frag r;
        r.w = n.Mu * em(st) / 18;
        return r;
      }
      case NodeKind::StyleChange: return {};
      case NodeKind::Color: {
        auto saved = color;
        color = n.Color;
        frag r = list(n.Body, st, nullptr, middle);
        color = saved;
        return r;
      }
      case NodeKind::Array: return array(n, st);
      case NodeKind::Boxed: return boxed(n, st);
      case NodeKind::Smash: {
        frag r = list(n.Body, st);
        if (n.Text.find('t') != std::string::npos) r.h = 0;
        if (n.Text.find('b') != std::string::npos) r.d = 0;
        return r;
      }
      case NodeKind::XArrow: return xArrow(n, st);
    }
    return {};
  }

  // \boxed: the formula in display style inside a frame, as \fbox sets it (a rule of 0.04 em,
  // 0.3 em inside it).
  frag boxed(const Node& n, int st) {
    frag body = list(n.Body, mk(0, cramped(st)));
    double t = 0.04 * em(st), pad = 0.3 * em(st), in = t + pad;
    frag r;
    r.w = body.w + 2 * in, r.h = body.h + in, r.d = body.d + in;
    placeIn(r, body, in, 0);
    placeIn(r, rule(0, r.h - t, r.w, t), 0, 0);
    placeIn(r, rule(0, -r.d, r.w, t), 0, 0);
    placeIn(r, rule(0, -r.d, t, r.h + r.d), 0, 0);
    placeIn(r, rule(r.w - t, -r.d, t, r.h + r.d), 0, 0);
    return r;
  }

  // \xrightarrow[below]{above}: the arrow on the axis, stretched under and over its labels
  // with room at its ends, the labels in script style.
  frag xArrow(const Node& n, int st) {
    frag above = list(n.Body, supStyle(st)), below = list(n.Den, subStyle(st));
    double target = std::max(above.w, below.w) + 0.7 * em(st);
    frag arrow = onAxis(stretch(glyphOf(firstRune(n.Text)), st, std::max(target, 1.0 * em(st)), false), st);
    double w = std::max({arrow.w, above.w, below.w});
    frag r;
    r.w = w;
    placeIn(r, arrow, (w - arrow.w) / 2, 0);
    r.h = arrow.h, r.d = arrow.d;
    if (!n.Body.empty()) {
      double u = std::max(k(MC::StretchStackTopShiftUp, st), arrow.h + k(MC::StretchStackGapBelowMin, st) + above.d);
      placeIn(r, above, (w - above.w) / 2, u);
      r.h = std::max(r.h, u + above.h);
    }
    if (!n.Den.empty()) {
      double v = std::max(k(MC::StretchStackBottomShiftDown, st), arrow.d + k(MC::StretchStackGapAboveMin, st) + below.h);
      placeIn(r, below, (w - below.w) / 2, -v);
      r.d = std::max(r.d, v + below.d);
    }
    return r;
  }

  bool bigOp(const Node& n) const { return n.Kind == NodeKind::Symbol && n.Class == AtomClass::Op; }

  frag symbol(const Node& n, int st) {
    char32_t c = firstRune(n.Text);
    if (c == U'…' || c == U'⋯') return spacedDots(c == U'…' ? U'.' : U'⋅', st);
    if (n.Text.size() > 2 && n.Text.ends_with("\u0338")) return negated(c, st);
    GlyphID g = glyphOf(c);
    if (!bigOp(n)) return glyph(g, st);
    // Large operators: the display form in display style, centred on the axis.
    frag b = styleOf(st) == 0 ? stretch(g, st, k(MC::DisplayOperatorMinHeight, st), true) : glyph(g, st);
    frag r = onAxis(b, st);
    r.glyph = b.items.size() == 1 ? b.items[0].Id : g;
    return r;
  }

  // A relation with a slash over it, centred on its ink (\not before a relation that has no
  // negated character of its own).
  frag negated(char32_t c, int st) {
    frag r = glyph(glyphOf(c), st);
    GlyphID slash = glyphOf(U'\u0338');
    if (slash == 0 || ts.Bounds(slash).XMax <= ts.Bounds(slash).XMin) slash = glyphOf(U'/');
    frag o = glyph(slash, st);
    Box b = ts.Bounds(slash);
    double s = em(st) / upem;
    placeIn(r, o, r.w / 2 - (b.XMin + b.XMax) / 2 * s, 0);
    r.h = std::max(r.h, o.h), r.d = std::max(r.d, o.d);
    r.single = false, r.glyph = 0;
    return r;
  }

  // TeX's \ldots and \cdots: three dots that are punctuation to one another, so a thin space
  // parts them outside scripts; a font's own ellipsis sets them tight.
  frag spacedDots(char32_t dot, int st) {
    frag d = glyph(glyphOf(dot), st);
    double gap = styleOf(st) < 2 ? 3 * em(st) / 18 : 0;
    frag r;
    for (int i = 0; i < 3; ++i) {
      placeIn(r, d, r.w, 0);
      r.w += d.w + (i < 2 ? gap : 0);
    }
    r.h = d.h, r.d = d.d;
    return r;
  }

  frag text(std::string_view s, int st) {
    frag r;
    for (size_t i = 0; i < s.size();) {
      auto [c, len] = base::DecodeRune(s.substr(i));
      i += std::max<size_t>(1, len);
      frag g = glyph(glyphOf(c == U'\u00A0' ? U' ' : c), st);
      if (c == ' ' && g.w == 0) g.w = 0.25 * em(st);
      placeIn(r, g, r.w, 0);
      r.w += g.w, r.h = std::max(r.h, g.h), r.d = std::max(r.d, g.d);
    }
    return r;
  }

  frag fraction(const Node& n, int st) {
    if (n.HasStyle) st = mk(int(n.Style), cramped(st));
    bool disp = styleOf(st) == 0;
    frag num = list(n.Body, fracStyle(st));
    frag den = list(n.Den, fracStyle(st) | 1);
    double axis = k(MC::AxisHeight, st);
    double u, v;
    double t = n.Bar ? k(MC::FractionRuleThickness, st) : 0;
    if (n.Bar) {
      u = k(disp ? MC::FractionNumeratorDisplayStyleShiftUp : MC::FractionNumeratorShiftUp, st);
      v = k(disp ? MC::FractionDenominatorDisplayStyleShiftDown : MC::FractionDenominatorShiftDown, st);
      u = std::max(u, axis + t / 2 + k(disp ? MC::FractionNumDisplayStyleGapMin : MC::FractionNumeratorGapMin, st) + num.d);
      v = std::max(v, den.h - axis + t / 2 + k(disp ? MC::FractionDenomDisplayStyleGapMin : MC::FractionDenominatorGapMin, st));
    } else {
      u = k(disp ? MC::StackTopDisplayStyleShiftUp : MC::StackTopShiftUp, st);
      v = k(disp ? MC::StackBottomDisplayStyleShiftDown : MC::StackBottomShiftDown, st);
      double gap = (u - num.d) - (den.h - v);
      double need = k(disp ? MC::StackDisplayStyleGapMin : MC::StackGapMin, st);
      if (gap < need) u += (need - gap) / 2, v += (need - gap) / 2;
    }
    double pad = 0.12 * em(st);
    double w = std::max(num.w, den.w);
    frag r;
    r.w = w + 2 * pad;
    placeIn(r, num, pad + (w - num.w) / 2, u);
    placeIn(r, den, pad + (w - den.w) / 2, -v);
    if (n.Bar) placeIn(r, rule(pad, axis - t / 2, w, t), 0, 0);
    r.h = std::max(u + num.h, axis + t / 2);
    r.d = std::max(v + den.d, 0.0);
    if (n.Left.empty() && n.Right.empty()) return r;
    double target = disp ? 2.39 * em(st) : 1.2 * em(st);
    return fenced(std::move(r), n.Left, n.Right, st, target);
  }

  frag fenced(frag body, std::string_view l, std::string_view rt, int st, double target) {
    frag a = delimiter(l, st, target), b = delimiter(rt, st, target);
    frag r;
    placeIn(r, a, 0, 0);
    placeIn(r, body, a.w, 0);
    placeIn(r, b, a.w + body.w, 0);
    r.w = a.w + body.w + b.w;
    r.h = std::max({a.h, body.h, b.h}), r.d = std::max({a.d, body.d, b.d});
    return r;
  }

  frag radical(const Node& n, int st) {
    frag body = list(n.Body, st | 1);
    double t = k(MC::RadicalRuleThickness, st);
    double gap = k(styleOf(st) == 0 ? MC::RadicalDisplayStyleVerticalGap : MC::RadicalVerticalGap, st);
    frag rad = stretch(f.Glyph(U'√'), st, body.h + body.d + gap + t, true);
    double total = rad.h + rad.d;
    double delta = total - (body.h + body.d + gap + t);
    if (delta > 0) gap += delta / 2;
    double top = body.h + gap + t;
    double shift = top - rad.h;  // raise of the radical sign
    frag r;
    double x = 0;
    frag deg;
    if (!n.Index.empty()) {
      deg = list(n.Index, mk(3, true));
      double before = k(MC::RadicalKernBeforeDegree, st), after = k(MC::RadicalKernAfterDegree, st);
      double raise = total * f.Constant(MC::RadicalDegreeBottomRaisePercent) / 100.0 - rad.d + shift;
      placeIn(r, deg, before, raise + deg.d);
      x = std::max(0.0, before + deg.w + after);
      r.h = std::max(r.h, raise + deg.d + deg.h);
    }
    placeIn(r, rad, x, shift);
    placeIn(r, rule(x + rad.w, top - t, body.w, t), 0, 0);
    placeIn(r, body, x + rad.w, 0);
    r.w = x + rad.w + body.w;
    r.h = std::max(r.h, top + k(MC::RadicalExtraAscender, st));
    r.d = std::max({body.d, rad.d - shift, 0.0});
    return r;
  }

  bool limitsAbove(const Node& base, int st) const {
    if (base.Kind == NodeKind::OverBrace || base.Kind == NodeKind::UnderBrace) return true;
    if (base.Class != AtomClass::Op || (base.Kind != NodeKind::Symbol && base.Kind != NodeKind::Operator)) return false;
    return base.Limit == Limits::Above || (base.Limit == Limits::Auto && styleOf(st) == 0);
  }

  static bool isPrime(const Node& n) {
    return n.Kind == NodeKind::Symbol && (n.Text == "′" || n.Text == "″" || n.Text == "‴" || n.Text == "⁗");
  }

  frag scripts(const Node& n, int st) {
    frag base = n.Body.empty() ? frag{} : node(n.Body[0], st, 0);
    bool op = !n.Body.empty() && n.Body[0].Class == AtomClass::Op &&
              (n.Body[0].Kind == NodeKind::Symbol || n.Body[0].Kind == NodeKind::Operator);
    bool above = !n.Body.empty() && limitsAbove(n.Body[0], st);
    // A math font's primes are raised glyphs already: they follow the base at its size, on its
    // baseline, and what else the superscript holds goes up after them.
    size_t primes = 0;
    if (!above) {
      while (primes < n.Sup.size() && isPrime(n.Sup[primes])) ++primes;
    }
    if (primes > 0) {
      frag marks = list({n.Sup.begin(), n.Sup.begin() + ptrdiff_t(primes)}, st);
      frag r;
      placeIn(r, base, 0, 0);
      double x = base.w + (op ? 0 : base.ic);
      placeIn(r, marks, x, 0);
      r.w = x + marks.w, r.h = std::max(base.h, marks.h), r.d = std::max(base.d, marks.d);
      // Scripts keep the shifts of the base alone; nothing kerns against the primes.
      r.single = base.single, r.glyph = 0, r.ic = marks.ic;
      Node rest;
      rest.Kind = NodeKind::Scripts;
      rest.Body.push_back(Node{});
      rest.Body[0].Kind = NodeKind::Group;  // the base and its primes, as one box below
      rest.Sup.assign(n.Sup.begin() + ptrdiff_t(primes), n.Sup.end());
      rest.HasSup = !rest.Sup.empty();
      rest.Sub = n.Sub, rest.HasSub = n.HasSub;
      if (!rest.HasSup && !rest.HasSub) return r;
      return scriptsOn(std::move(r), rest, st, false, base.w - (op ? base.ic : 0));
    }
    return scriptsOn(std::move(base), n, st, op, -1);
  }

  // The scripts of n set on a base box; subX, when not negative, is where the subscript
  // starts (under a base that primes have widened).
  frag scriptsOn(frag base, const Node& n, int st, bool op, double subAt) {
    frag sup, sub;
    if (n.HasSup) sup = list(n.Sup, supStyle(st));
    if (n.HasSub) sub = list(n.Sub, subStyle(st));
    if (!n.Body.empty() && limitsAbove(n.Body[0], st)) return limits(std::move(base), n.HasSup ? &sup : nullptr, n.HasSub ? &sub : nullptr, st);
    double u = 0, v = 0;
    if (n.HasSup) {
      u = k(cramped(st) ? MC::SuperscriptShiftUpCramped : MC::SuperscriptShiftUp, st);
      if (!base.single || op) u = std::max(u, base.h - k(MC::SuperscriptBaselineDropMax, supStyle(st)));
      u = std::max(u, sup.d + k(MC::SuperscriptBottomMin, st));
    }
    if (n.HasSub) {
      v = k(MC::SubscriptShiftDown, st);
      if (!base.single || op) v = std::max(v, base.d + k(MC::SubscriptBaselineDropMin, subStyle(st)));
      v = std::max(v, sub.h - k(MC::SubscriptTopMax, st));
    }
    if (n.HasSup && n.HasSub) {
      double gap = (u - sup.d) - (sub.h - v);
      double need = k(MC::SubSuperscriptGapMin, st);
      if (gap < need) {
        v += need - gap;
        double lift = k(MC::SuperscriptBottomMaxWithSubscript, st) - (u - sup.d);
        if (lift > 0) u += lift, v -= lift;
      }
    }
    // Math kerning against the base's corners, at the heights where the scripts meet it.
    double kSup = 0, kSub = 0;
    if (base.single && !op) {
      kSup = fu(f.Kern(base.glyph, KernCorner::TopRight, int32_t(std::lround((u - sup.d) * upem / em(st)))), st);
      kSub = fu(f.Kern(base.glyph, KernCorner::BottomRight, int32_t(std::lround((sub.h - v) * upem / em(st)))), st);
    }
    double supX = base.w + (op ? 0 : base.ic) + kSup;
    double subX = subAt >= 0 ? subAt : base.w - (op ? base.ic : 0) + kSub;
    frag r;
    placeIn(r, base, 0, 0);
    r.w = base.w, r.h = base.h, r.d = base.d;
    double space = k(MC::SpaceAfterScript, st);
    if (n.HasSup) {
      placeIn(r, sup, supX, u);
      r.w = std::max(r.w, supX + sup.w + space), r.h = std::max(r.h, u + sup.h);
    }
    if (n.HasSub) {
      placeIn(r, sub, subX, -v);
      r.w = std::max(r.w, subX + sub.w + space), r.d = std::max(r.d, v + sub.d);
    }
    return r;
  }

  frag limits(frag base, const frag* sup, const frag* sub, int st) {
    double w = std::max({base.w, sup ? sup->w : 0, sub ? sub->w : 0});
    frag r;
    r.w = w;
    placeIn(r, base, (w - base.w) / 2, 0);
    r.h = base.h, r.d = base.d;
    if (sup) {
      double u = std::max(k(MC::UpperLimitBaselineRiseMin, st), k(MC::UpperLimitGapMin, st) + sup->d) + base.h;
      placeIn(r, *sup, (w - sup->w) / 2 + base.ic / 2, u);
      r.h = u + sup->h;
    }
    if (sub) {
      double v = std::max(k(MC::LowerLimitBaselineDropMin, st), k(MC::LowerLimitGapMin, st) + sub->h) + base.d;
      placeIn(r, *sub, (w - sub->w) / 2 - base.ic / 2, -v);
      r.d = v + sub->d;
    }
    return r;
  }

  frag leftRight(const Node& n, int st) {
    frag measured = list(n.Body, st, nullptr, 0);
    double axis = k(MC::AxisHeight, st);
    double delta = std::max(measured.h - axis, measured.d + axis);
    double target = std::max(delta * 2 * 0.901, 2 * delta - 0.5 * em(st));
    bool hasMiddle = std::any_of(n.Body.begin(), n.Body.end(), [](const Node& x) { return x.Kind == NodeKind::Middle; });
    frag body = hasMiddle ? list(n.Body, st, nullptr, target) : std::move(measured);
    return fenced(std::move(body), n.Left, n.Right, st, target);
  }

  frag accent(const Node& n, int st) {
    frag base = list(n.Body, st | 1);
    GlyphID ag = glyphOf(firstRune(n.Text));
    frag acc = n.Stretchy ? stretch(ag, st, base.w, false) : glyph(ag, st);
    double s = em(st) / upem;
    double baseAt = base.w / 2;
    if (base.single) {
      if (auto a = f.TopAccentAttachment(base.glyph)) baseAt = *a * s;
      else baseAt = (base.w + base.ic) / 2;
    }
    double accAt = acc.w / 2;
    if (acc.single) {
      if (auto a = f.TopAccentAttachment(acc.glyph)) accAt = *a * s;
    }
    double shift = std::max(0.0, base.h - k(MC::AccentBaseHeight, st));
    char32_t ac = firstRune(n.Text);
    if (!n.Bar) {
      // Under the base: its ink a gap below the base's depth, centred.
      double w = std::max(base.w, acc.w);
      double y = base.d + k(MC::UnderbarVerticalGap, st) + inkOf(acc).second;
      frag r;
      placeIn(r, base, (w - base.w) / 2, 0);
      placeIn(r, acc, (w - acc.w) / 2, -y);
      r.w = w, r.h = base.h, r.d = std::max(base.d, y - inkOf(acc).first);
      return r;
    }
    if (!acc.items.empty() && ac >= 0x2190 && ac <= 0x21FF) {
      // Not an accent but a symbol set over the base (the arrows): its ink sits a gap above.
      shift = base.h + k(MC::OverbarVerticalGap, st) - inkOf(acc).first;
    }
    frag r;
    double ax = baseAt - accAt;
    double left = std::min(0.0, ax);
    placeIn(r, base, -left, 0);
    placeIn(r, acc, ax - left, shift);
    r.w = std::max(base.w - left, ax - left + acc.w);
    r.h = std::max(base.h, shift + acc.h), r.d = std::max(base.d, acc.d - shift);
    r.ic = base.ic;
    return r;
  }

  frag bar(const Node& n, int st, bool over) {
    frag body = list(n.Body, over ? st | 1 : st);
    frag r;
    placeIn(r, body, 0, 0);
    r.w = body.w, r.h = body.h, r.d = body.d;
    if (over) {
      double t = k(MC::OverbarRuleThickness, st), gap = k(MC::OverbarVerticalGap, st);
      placeIn(r, rule(0, body.h + gap, body.w, t), 0, 0);
      r.h = body.h + gap + t + k(MC::OverbarExtraAscender, st);
    } else {
      double t = k(MC::UnderbarRuleThickness, st), gap = k(MC::UnderbarVerticalGap, st);
      placeIn(r, rule(0, -body.d - gap - t, body.w, t), 0, 0);
      r.d = body.d + gap + t + k(MC::UnderbarExtraDescender, st);
    }
    return r;
  }

  // The lowest and highest ink of a box's glyphs, y upwards.
  std::pair<double, double> inkOf(const frag& x) const {
    double lo = 1e9, hi = -1e9;
    for (const MathItem& it : x.items) {
      if (it.Kind != MathItem::Glyph) continue;
      Box b = ts.Bounds(it.Id);
      double kk = it.Size / upem;
      lo = std::min(lo, it.Y + b.YMin * kk), hi = std::max(hi, it.Y + b.YMax * kk);
    }
    return lo > hi ? std::pair{0.0, 0.0} : std::pair{lo, hi};
  }

  frag brace(const Node& n, int st, bool over) {
    frag body = list(n.Body, st);
    frag b = stretch(f.Glyph(over ? U'⏞' : U'⏟'), st, body.w, false);
    double w = std::max(body.w, b.w);
    double gap = k(over ? MC::StretchStackGapBelowMin : MC::StretchStackGapAboveMin, st);
    frag r;
    r.w = w;
    placeIn(r, body, (w - body.w) / 2, 0);
    // The brace's ink, not its box, keeps the gap: its glyphs sit well off their baseline.
    auto [lo, hi] = inkOf(b);
    if (over) {
      double y = body.h + gap - lo;
      placeIn(r, b, (w - b.w) / 2, y);
      r.h = y + hi, r.d = body.d;
    } else {
      double y = body.d + gap + hi;
      placeIn(r, b, (w - b.w) / 2, -y);
      r.h = body.h, r.d = y - lo;
    }
    return r;
  }

  frag array(const Node& n, int st) {
    const std::string& env = n.Text;
    bool aligned = env == "aligned" || env == "align" || env == "align*" || env == "split";
    bool gather = env == "gather" || env == "gather*";
    bool sub = env == "subarray";
    int cst = aligned || gather ? mk(0, cramped(st))
              : sub             ? supStyle(st) | 1
                                : mk(styleOf(st) == 0 ? 1 : styleOf(st), cramped(st));
    size_t cols = n.Align.size();
    std::vector<std::vector<frag>> cells;
    std::vector<double> colW(cols, 0), rowH, rowD;
    double e = em(st);
    for (const auto& row : n.Rows) {
      cells.emplace_back();
      // A strut keeps empty rows apart; a subarray's rows sit close, as in a script.
      double h = sub ? 0 : 0.7 * e, d = sub ? 0 : 0.3 * e;
      for (size_t c = 0; c < row.size(); ++c) {
        frag x = list(row[c], cst);
        // In aligned, the right column starts with its relation: keep its spacing.
        if (aligned && c % 2 == 1 && !row[c].empty()) {
          std::vector<Node> withOrd;
          withOrd.push_back(Node{});
          withOrd.back().Kind = NodeKind::Group;
          withOrd.insert(withOrd.end(), row[c].begin(), row[c].end());
          x = list(withOrd, cst);
        }
        colW[c] = std::max(colW[c], x.w);
        h = std::max(h, x.h), d = std::max(d, x.d);
        cells.back().push_back(std::move(x));
      }
      rowH.push_back(h), rowD.push_back(d);
    }
    double rowGap = aligned || gather ? 0.3 * e : sub ? 0.1 * e : 0.2 * e;
    double colGap = aligned ? 0 : sub ? 0 : e;
    // array keeps half a column gap at its outer sides, as TeX's \arraycolsep does.
    double side = env == "array" ? colGap / 2 : 0;
    std::vector<double> colX(cols + 1, side);
    for (size_t c = 0; c < cols; ++c) {
      double gap = c + 1 == cols ? side : aligned ? ((c + 1) % 2 == 0 ? 2 * e : 0) : colGap;
      colX[c + 1] = colX[c] + colW[c] + gap;
    }
    frag r;
    double y = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) {
        double extra = i - 1 < n.Gaps.size() ? n.Gaps[i - 1] * e : 0;
        y -= std::max(0.0, rowD[i - 1] + rowGap + rowH[i] + extra);
      }
      for (size_t c = 0; c < cols && c < cells[i].size(); ++c) {
        const frag& cell = cells[i][c];
        char a = n.Align[c];
        double dx = a == 'l' ? 0 : a == 'r' ? colW[c] - cell.w : (colW[c] - cell.w) / 2;
        placeIn(r, cell, colX[c] + dx, y);
      }
    }
    r.w = colX[cols];
    // Centre the whole on the axis.
    double top = rowH.empty() ? 0 : rowH[0];
    double bottom = rowD.empty() ? 0 : -y + rowD.back();
    double shift = (top - bottom) / 2 - k(MC::AxisHeight, st);
    frag out;
    placeIn(out, r, 0, -shift);
    out.w = r.w, out.h = top - shift, out.d = bottom + shift;
    // The rules of |: at the outer sides, or in the middle of the gap between two columns.
    double t = k(MC::FractionRuleThickness, st);
    for (size_t c = 0; c < n.VRules.size() && c <= cols; ++c) {
      double x = c == 0 ? 0 : c == cols ? r.w : (colX[c - 1] + colW[c - 1] + colX[c]) / 2;
      for (int k2 = 0; k2 < n.VRules[c]; ++k2) {
        double at = std::clamp(x - t / 2 + (k2 - (n.VRules[c] - 1) / 2.0) * 2 * t, 0.0, std::max(0.0, r.w - t));
        placeIn(out, rule(at, -out.d, t, out.h + out.d), 0, 0);
      }
    }
    if (n.Left.empty() && n.Right.empty()) return out;
    double axis = k(MC::AxisHeight, st);
    double delta = std::max(out.h - axis, out.d + axis);
    double target = std::max(delta * 2 * 0.901, 2 * delta - 0.5 * e);
    // A little room inside the delimiters; cases have a brace on the left only.
    bool cases = n.Text == "cases";
    double left = cases ? 0 : 0.2 * e;
    frag padded;
    placeIn(padded, out, left, 0);
    padded.w = out.w + left + 0.2 * e, padded.h = out.h, padded.d = out.d;
    return fenced(std::move(padded), n.Left, n.Right, st, target);
  }
};

}  // namespace

Typesetter::Typesetter(std::shared_ptr<const Font> font) : font_(std::move(font)) {}

Box Typesetter::Bounds(GlyphID g) const {
  {
    std::lock_guard lock(mu_);
    if (auto it = bounds_.find(g); it != bounds_.end()) return it->second;
  }
  Box b = font_->Bounds(g);
  std::lock_guard lock(mu_);
  bounds_.emplace(g, b);
  return b;
}

base::Result<MathBox> Typesetter::Typeset(std::string_view source, const TypesetOptions& o) const {
  auto f = Parse(source);
  if (!f) return std::unexpected(f.error());
  return Typeset(*f, o);
}

MathBox Typesetter::Typeset(const Formula& formula, const TypesetOptions& o) const {
  setter s{*this, *font_, double(o.Size), double(std::max<uint16_t>(1, font_->Metrics().UnitsPerEm)), std::nullopt};
  int st = o.Display ? mk(0, false) : mk(1, false);
  // Each source line, broken after top-level relations and operators where it is too wide.
  std::vector<frag> lines;
  std::vector<double> gaps;  // room added below each line, in pixels
  for (size_t li = 0; li < formula.Lines.size(); ++li) {
    const auto& nodes = formula.Lines[li];
    if (li > 0 && !lines.empty()) gaps.back() = li - 1 < formula.Gaps.size() ? formula.Gaps[li - 1] * o.Size : 0;
    std::vector<atomSpan> spans;
    frag whole = s.list(nodes, st, &spans);
    if (o.MaxWidth <= 0 || whole.w <= o.MaxWidth) {
      if (!nodes.empty() || formula.Lines.size() > 1) lines.push_back(std::move(whole)), gaps.push_back(0);
      continue;
    }
    size_t start = 0;
    while (start < spans.size()) {
      size_t end = spans.size() - 1;  // the last atom of this piece
      double x0 = spans[start].x0;
      if (spans.back().x1 - x0 > o.MaxWidth) {
        std::optional<size_t> fit, first;
        for (size_t i = start; i + 1 < spans.size(); ++i) {
          if (!spans[i].breakable) continue;
          if (!first) first = i;
          if (spans[i].x1 - x0 <= o.MaxWidth) fit = i;
        }
        if (fit) end = *fit;
        else if (first) end = *first;  // too wide even so: the overflow shows
      }
      frag piece;
      for (size_t i = start; i <= end; ++i) {
        piece.h = std::max(piece.h, spans[i].h), piece.d = std::max(piece.d, spans[i].d);
        for (size_t j = spans[i].i0; j < spans[i].i1; ++j) {
          MathItem it = whole.items[j];
          it.X -= float(x0);
          piece.items.push_back(it);
        }
      }
      piece.w = spans[end].x1 - x0;
      lines.push_back(std::move(piece)), gaps.push_back(0);
      start = end + 1;
    }
  }
  MathBox out;
  if (lines.empty()) return out;
  double width = 0;
  for (const frag& l : lines) width = std::max(width, l.w);
  double em = o.Size;
  double y = lines[0].h;  // baseline of the line, from the top
  for (size_t i = 0; i < lines.size(); ++i) {
    const frag& l = lines[i];
    if (i > 0) y += std::max(0.0, std::max(1.2 * em, lines[i - 1].d + 0.25 * em + l.h) + gaps[i - 1]);
    double x = o.Center ? (width - l.w) / 2 : 0;
    for (MathItem it : l.items) {
      it.X += float(x);
      it.Y = float(y - it.Y);
      out.Items.push_back(it);
    }
  }
  out.Width = float(width);
  out.Ascent = float(lines[0].h);
  out.Descent = float(y - lines[0].h + lines.back().d);
  // How far ink reaches outside the box.
  double over = 0, total = out.Ascent + out.Descent;
  double upem = s.upem;
  for (const MathItem& it : out.Items) {
    double x0, x1, y0, y1;
    if (it.Kind == MathItem::Rule) {
      x0 = it.X, x1 = it.X + it.W, y0 = it.Y, y1 = it.Y + it.H;
    } else {
      Box b = Bounds(it.Id);
      if (b.XMax <= b.XMin) continue;
      double k = it.Size / upem;
      x0 = it.X + b.XMin * k, x1 = it.X + b.XMax * k;
      y0 = it.Y - b.YMax * k, y1 = it.Y - b.YMin * k;
    }
    over = std::max({over, -x0, x1 - width, -(y0 - 0), y1 - total});
  }
  out.Overflow = float(std::ceil(over * 100) / 100);
  return out;
}

}  // namespace vexo::texmath
