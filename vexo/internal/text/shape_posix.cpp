// Shaping for the native engine: styles and languages per rune, FriBidi levels, a font per
// grapheme from the style's fallback chain, items of one font, script, level and style shaped
// by HarfBuzz with the text around them as context, greedy lines, and runs in visual order.
#include <fribidi.h>
#include <harfbuzz/hb.h>

#include <algorithm>
#include <cmath>

#include "vexo/internal/segment/segment.h"
#include "vexo/internal/text/engine_posix.h"
#include "vexo/internal/text/han.h"

namespace vexo::text::ft {
namespace {

// The user's locale of the stand-in, for runes whose language is the empty one.
constexpr const char* kLocale = "en-US";

// A language tag as fonts are chosen by it: the user's locale for the empty tag and for text
// that is no tag at all (HarfBuzz keeps every tag it sees for the life of the process).
std::string langTag(const std::string& tag) {
  if (tag.empty() || tag.size() > 35) return kLocale;
  for (char c : tag)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '-' || c == '_'))
      return kLocale;
  return tag;
}

// One shaped piece of a line: glyphs in HarfBuzz's visual order.
struct pieceGlyph {
  uint32_t id = 0;
  float adv = 0, dx = 0, dy = 0;
  int64_t cluster = 0;
  bool unsafe = false;  // cutting the text before this glyph's cluster changes the shapes
};

// The glyphs of runes [s, e) cut out of an item's glyphs (clusters rising, or falling when
// right-to-left), when cutting there changes no shape.
bool cut(const std::vector<pieceGlyph>& glyphs, bool rtl, int64_t s, int64_t e, int64_t itemStart,
         int64_t itemEnd, std::vector<pieceGlyph>& out) {
  auto at = [&](int64_t c) {  // first glyph (in array order) of the range at or after rune c
    return static_cast<size_t>(
        std::partition_point(glyphs.begin(), glyphs.end(),
                             [&](const pieceGlyph& g) { return rtl ? g.cluster >= c : g.cluster < c; }) -
        glyphs.begin());
  };
  // A cut must fall where a cluster starts, and where HarfBuzz says the shapes survive it.
  auto clean = [&](int64_t c, int64_t itemEdge) {
    if (c == itemEdge) return true;
    size_t i = at(c);
    if (rtl) {
      if (i == 0) return false;
      i--;
    }
    return i < glyphs.size() && glyphs[i].cluster == c && !glyphs[i].unsafe;
  };
  if (!clean(s, itemStart) || !clean(e, itemEnd)) return false;
  size_t a = at(rtl ? e : s), b = at(rtl ? s : e);
  out.assign(glyphs.begin() + static_cast<ptrdiff_t>(a), glyphs.begin() + static_cast<ptrdiff_t>(b));
  return true;
}

struct item {
  int64_t start = 0, end = 0;
  size_t span = 0;  // index of the style (spans.size() for the base style)
  size_t lang = 0;
  uint8_t level = 0;
  face* f = nullptr;
  hb_script_t script = HB_SCRIPT_COMMON;
  bool object = false;
  std::vector<pieceGlyph> glyphs;  // when shaped whole
  float width = 0;
};

bool sameItem(const item& a, const item& b) {
  return !a.object && !b.object && a.span == b.span && a.lang == b.lang && a.level == b.level &&
         a.f == b.f && a.script == b.script;
}

hb_tag_t hbTag(uint32_t t) {
  return HB_TAG(t & 0xFF, (t >> 8) & 0xFF, (t >> 16) & 0xFF, (t >> 24) & 0xFF);
}

}  // namespace

std::vector<shapedLine> engine::shape(std::span<const char32_t> runes, const Style& style,
                                      std::span<const Span> spans, float width, bool rtl,
                                      bool noBreakWords) {
  const auto n = static_cast<int64_t>(runes.size());
  if (n == 0) return {};
  // Bounded like the other engine's format cache: cleared whole, and only here, before this
  // call holds any chain.
  if (chains_.size() >= 256) dropChains();
  const auto N = static_cast<size_t>(n);

  // Style of every rune, as for the line breaker: a span ends no earlier than the one before.
  std::vector<size_t> spanOf(N);
  {
    size_t k = 0;
    int64_t prev = 0;
    for (int64_t i = 0; i < n; i++) {
      while (k < spans.size() && std::max(spans[k].End, prev) <= i) {
        prev = std::max(spans[k].End, prev);
        k++;
      }
      spanOf[static_cast<size_t>(i)] = k;
    }
  }
  std::vector<Style> styles(spans.size() + 1);
  for (size_t k = 0; k < spans.size(); k++) styles[k] = StyleOf(style, spans[k]);
  styles[spans.size()] = style;
  auto isObject = [&](size_t i) {
    return spanOf[i] < spans.size() && spans[spanOf[i]].ObjectWidth > 0;
  };

  // Languages: the paragraph's, and the runs that get one of their own.
  std::vector<std::string> langs{langTag(style.Lang)};
  std::vector<size_t> langOf(N, 0);
  for (const langRun& r : langRuns(runes, style.Lang, spans)) {
    langs.push_back(langTag(r.lang));
    for (int64_t i = std::max<int64_t>(r.start, 0); i < std::min(r.end, n); i++)
      langOf[static_cast<size_t>(i)] = langs.size() - 1;
  }

  // Bidi levels.
  std::vector<FriBidiCharType> types(N);
  std::vector<FriBidiBracketType> brackets(N);
  std::vector<FriBidiLevel> levels(N, rtl ? 1 : 0);
  const auto* chars = reinterpret_cast<const FriBidiChar*>(runes.data());
  fribidi_get_bidi_types(chars, static_cast<FriBidiStrIndex>(n), types.data());
  fribidi_get_bracket_types(chars, static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
  FriBidiParType dir = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(),
                                          static_cast<FriBidiStrIndex>(n), &dir,
                                          levels.data()) == 0)
    std::fill(levels.begin(), levels.end(), rtl ? 1 : 0);

  // Scripts: common and inherited runes take the script of the text before them.
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(N);
  {
    hb_script_t last = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < N; i++) {
      hb_script_t s = hb_unicode_script(uf, runes[i]);
      if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) s = last;
      else last = s;
      scripts[i] = s;
    }
    hb_script_t next = HB_SCRIPT_COMMON;
    for (size_t i = N; i-- > 0;) {
      if (scripts[i] == HB_SCRIPT_INVALID) scripts[i] = next;
      else next = scripts[i];
    }
  }

  // Items: one font per grapheme, cut where style, language, level, font or script change.
  std::vector<int> graphemes;
  segment::Graphemes(runes, graphemes);
  std::vector<item> items;
  std::vector<chain*> chains(styles.size() * langs.size(), nullptr);  // per style and language
  for (size_t gi = 0; gi + 1 < graphemes.size(); gi++) {
    const auto gs = static_cast<size_t>(graphemes[gi]), ge = static_cast<size_t>(graphemes[gi + 1]);
    for (size_t i = gs; i < ge;) {
      item it;
      it.start = static_cast<int64_t>(i);
      it.span = spanOf[i];
      it.lang = langOf[i];
      it.level = static_cast<uint8_t>(levels[i]);
      it.script = scripts[i];
      if (isObject(i)) {
        it.object = true;
        it.end = it.start + 1;
        items.push_back(std::move(it));
        i++;
        continue;
      }
      // The rest of the grapheme in the same style is drawn with one face.
      size_t j = i + 1;
      while (j < ge && spanOf[j] == spanOf[i] && !isObject(j)) j++;
      chain*& c = chains[it.span * langs.size() + it.lang];
      if (!c) c = &chainFor(styles[it.span], langs[it.lang]);
      it.f = pick(*c, runes.subspan(i, j - i));
      for (size_t k = i; k < j; k++) {
        item piece = it;
        piece.start = static_cast<int64_t>(k);
        piece.end = piece.start + 1;
        piece.level = static_cast<uint8_t>(levels[k]);
        piece.script = scripts[k];
        piece.lang = langOf[k];
        if (!items.empty() && sameItem(items.back(), piece) && items.back().end == piece.start)
          items.back().end = piece.end;
        else
          items.push_back(std::move(piece));
      }
      i = j;
    }
  }

  // Shapes runes [s, e) of an item with the whole paragraph as context.
  auto shapePiece = [&](const item& it, int64_t s, int64_t e, std::vector<pieceGlyph>& out) {
    out.clear();
    const Style& st = styles[it.span];
    if (it.object) {
      pieceGlyph g;
      g.adv = spans[it.span].ObjectWidth;
      g.cluster = s;
      out.push_back(g);
      return;
    }
    if (!it.f) return;
    hb_buffer_clear_contents(buf_);
    hb_buffer_add_utf32(buf_, reinterpret_cast<const uint32_t*>(runes.data()),
                        static_cast<int>(n), static_cast<unsigned>(s),
                        static_cast<int>(e - s));
    const bool r = it.level & 1;
    hb_buffer_set_direction(buf_, r ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf_, it.script);
    hb_buffer_set_language(buf_, hb_language_from_string(langs[it.lang].c_str(), -1));
    std::vector<hb_feature_t> feats;
    for (const feature& f : features(st.Features))
      feats.push_back({hbTag(f.tag), f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    hb_shape(it.f->font, buf_, feats.data(), static_cast<unsigned>(feats.size()));
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf_, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf_, nullptr);
    const float k = FontSize(st) / static_cast<float>(it.f->upem);
    out.resize(count);
    for (unsigned i = 0; i < count; i++) {
      out[i].id = info[i].codepoint;
      out[i].adv = static_cast<float>(pos[i].x_advance) * k;
      out[i].dx = static_cast<float>(pos[i].x_offset) * k;
      out[i].dy = -static_cast<float>(pos[i].y_offset) * k;
      out[i].cluster = info[i].cluster;
      out[i].unsafe = (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
    }
    // Letter spacing trails every cluster in reading order.
    if (st.LetterSpacing != 0)
      for (unsigned i = 0; i < count; i++) {
        const bool last = r ? (i == 0 || info[i - 1].cluster != info[i].cluster)
                            : (i + 1 == count || info[i + 1].cluster != info[i].cluster);
        if (last) out[i].adv += st.LetterSpacing;
      }
  };

  std::vector<float> adv(N, 0);
  for (item& it : items) {
    shapePiece(it, it.start, it.end, it.glyphs);
    for (const pieceGlyph& g : it.glyphs) {
      it.width += g.adv;
      if (g.cluster >= 0 && g.cluster < n) adv[static_cast<size_t>(g.cluster)] += g.adv;
    }
  }

  const auto ranges = breakLines(runes, adv, width, noBreakWords);
  const uint8_t base = rtl ? 1 : 0;
  std::vector<shapedLine> out;
  out.reserve(ranges.size());
  std::vector<item> pieces;
  std::vector<size_t> order;
  size_t firstItem = 0;
  for (auto [ls, le] : ranges) {
    shapedLine line;
    line.start = ls;
    line.end = le;
    // Trailing white space takes the paragraph's level (rule L1).
    std::vector<uint8_t> lv(levels.begin() + ls, levels.begin() + le);
    for (int64_t i = le - 1; i >= ls; i--) {
      const auto t = types[static_cast<size_t>(i)];
      if (t != FRIBIDI_TYPE_WS && t != FRIBIDI_TYPE_BN && !FRIBIDI_IS_ISOLATE(t) &&
          t != FRIBIDI_TYPE_LRE && t != FRIBIDI_TYPE_RLE && t != FRIBIDI_TYPE_PDF &&
          t != FRIBIDI_TYPE_LRO && t != FRIBIDI_TYPE_RLO)
        break;
      lv[static_cast<size_t>(i - ls)] = base;
    }
    for (int64_t i = ls; i < le; i++)
      if (types[static_cast<size_t>(i)] == FRIBIDI_TYPE_SS) {
        lv[static_cast<size_t>(i - ls)] = base;
        for (int64_t k = i - 1; k >= ls && types[static_cast<size_t>(k)] == FRIBIDI_TYPE_WS; k--)
          lv[static_cast<size_t>(k - ls)] = base;
      }
    // The items cut to the line and to its levels; whole items keep their glyphs.
    pieces.clear();
    while (firstItem < items.size() && items[firstItem].end <= ls) firstItem++;
    for (size_t ii = firstItem; ii < items.size() && items[ii].start < le; ii++) {
      const item& it = items[ii];
      int64_t s = std::max(it.start, ls);
      const int64_t e = std::min(it.end, le);
      while (s < e) {
        int64_t k = s + 1;
        const uint8_t l = lv[static_cast<size_t>(s - ls)];
        while (k < e && lv[static_cast<size_t>(k - ls)] == l) k++;
        item p;
        p.start = s;
        p.end = k;
        p.span = it.span;
        p.lang = it.lang;
        p.level = l;
        p.f = it.f;
        p.script = it.script;
        p.object = it.object;
        if (s == it.start && k == it.end && l == it.level) {
          p.glyphs = it.glyphs;
          p.width = it.width;
        } else {
          if (l != it.level || !cut(it.glyphs, l & 1, s, k, it.start, it.end, p.glyphs))
            shapePiece(p, s, k, p.glyphs);
          for (const pieceGlyph& g : p.glyphs) p.width += g.adv;
        }
        pieces.push_back(std::move(p));
        s = k;
      }
    }
    // Visual order: reverse every run of pieces at each level from the highest to the lowest
    // odd one.
    order.resize(pieces.size());
    uint8_t hi = 0, lowOdd = 255;
    for (size_t k = 0; k < pieces.size(); k++) {
      order[k] = k;
      hi = std::max(hi, pieces[k].level);
      if (pieces[k].level & 1) lowOdd = std::min(lowOdd, pieces[k].level);
    }
    for (int l = hi; l >= lowOdd && l > 0; l--)
      for (size_t a = 0; a < order.size();) {
        if (pieces[order[a]].level < l) {
          a++;
          continue;
        }
        size_t b = a;
        while (b < order.size() && pieces[order[b]].level >= l) b++;
        std::reverse(order.begin() + static_cast<ptrdiff_t>(a),
                     order.begin() + static_cast<ptrdiff_t>(b));
        a = b;
      }
    std::vector<float> pieceX(pieces.size());
    float x = 0;
    for (size_t k : order) {
      pieceX[k] = x;
      x += pieces[k].width;
    }
    // Runs in logical order; right-to-left glyphs listed logically with falling X.
    for (size_t k = 0; k < pieces.size(); k++) {
      const item& p = pieces[k];
      shapedRun run;
      run.start = p.start;
      run.end = p.end;
      const bool r = p.level & 1;
      if (!p.object) run.font = p.f ? fontOf(p.f, FontSize(styles[p.span])) : nullptr;
      if (!p.object && !run.font) continue;
      run.glyphs.reserve(p.glyphs.size());
      auto put = [&](const pieceGlyph& g, float penX) {
        Glyph out;
        out.Font = run.font.get();
        out.ID = g.id;
        out.X = penX + g.dx;
        out.Offset = g.dx;
        out.Y = g.dy;
        out.Advance = g.adv;
        out.Cluster = g.cluster;
        out.RTL = r;
        run.glyphs.push_back(out);
      };
      if (r) {
        float pen = pieceX[k] + p.width;
        for (size_t i = p.glyphs.size(); i-- > 0;) {
          pen -= p.glyphs[i].adv;
          put(p.glyphs[i], pen);
        }
      } else {
        float pen = pieceX[k];
        for (const pieceGlyph& g : p.glyphs) {
          put(g, pen);
          pen += g.adv;
        }
      }
      line.runs.push_back(std::move(run));
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace vexo::text::ft
