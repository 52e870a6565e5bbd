/*
 * Lays text out by plain arithmetic on scripted numbers, so a test can work out each position by
 * hand. shape gives every rune a span and a direction, gathers runes into chunks, passes their
 * advances to breakLines, then orders and positions the runs of each line. Chunks stay in rune
 * order throughout, which the search for a line's chunks relies on. Glyphs point at fonts held in
 * the engine's cache, and equal styles share one font.
 */
#include "vexo/internal/text/fake_engine.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/unicode.h"
#include "vexo/internal/segment/segment.h"

namespace vexo::text {

fakeEngine::fakeEngine(fakeScript s) : script(std::move(s)) {}

float fakeEngine::baseline(float y) { return std::round(y); }

std::vector<Stroke> fakeEngine::decorate(const decoRange& r) {
  decorateCalls++;
  lastDecoration = r;
  return script.strokes;
}

std::shared_ptr<const Font> fakeEngine::fontFor(const Style& s, bool fallback) {
  const float size = FontSize(s);
  auto& f = fonts_[{s.Family, size, s.Weight, s.Italic, fallback}];
  if (!f) {
    auto nf = std::make_shared<Font>();
    nf->Size = size;
    nf->Ascent = (fallback ? 1.0f : 0.8f) * size;
    nf->Descent = (fallback ? 0.3f : 0.2f) * size;
    nf->LineGap = script.lineGap;
    nf->shaded = true;
    // The lookup above has already added the entry, so the first font gets 1 and none gets 0.
    // Entries are never removed, so each number stays unique within the engine.
    nf->native = fonts_.size();
    f = nf;
  }
  return f;
}

std::shared_ptr<const Font> fakeEngine::font(const Style& key) {
  // This name lets a caller reach the case of no font. shape calls fontFor directly, so it still
  // gets a font for that family.
  if (key.Family == "missing") return nullptr;
  return fontFor(key, false);
}

float fakeEngine::advance(char32_t r, float size) const {
  // Tested before the table, so an entry for the soft hyphen in advances has no effect. At size 20
  // a listed 6 gives 12 and an unlisted rune gives 10.
  if (r == 0x00AD) return script.shyAdvance * size / 10;
  if (auto it = script.advances.find(r); it != script.advances.end()) return it->second * size / 10;
  return size / 2;
}

bitmap fakeEngine::glyph(const Font& f, uint32_t id, float scale, float, Shade, bool sub) {
  glyphCalls++;
  // Asked before the id test, so a scripted image also answers for id 0, the id shape gives to
  // embedded objects.
  if (script.image) return script.image(f, id, scale);
  bitmap b;
  if (id == 0) return b;
  // Size 10 with ascent 8 at scale 1.5 gives 8 x 15 pixels (7.5 rounded up) and a top of -12.
  b.w = static_cast<int>(std::ceil(f.Size * scale / 2));
  b.h = static_cast<int>(std::ceil(f.Size * scale));
  b.top = -static_cast<int>(std::ceil(f.Ascent * scale));
  b.subpixel = sub;
  // Every pixel is fully covered; sub-pixel images take four bytes a pixel, the others one.
  b.pix.assign(static_cast<size_t>(b.w * b.h * (sub ? 4 : 1)), 255);
  return b;
}

base::Result<void> fakeEngine::registerFont(std::span<const uint8_t> data, std::string_view alias) {
  if (data.empty()) return base::Fail(base::NewError("vexo: empty font file"));
  families.push_back({std::string(alias.empty() ? "Registered" : alias), false, true});
  return {};
}

std::function<std::vector<FontFamily>()> fakeEngine::systemFamilies() {
  // With no families the result is a null function, so a caller must test it before calling.
  // Otherwise it holds its own copy of the list, which later changes to system do not reach.
  if (system.empty()) return nullptr;
  auto list = system;
  return [list] { return list; };
}

namespace {

bool rtlRune(char32_t r) {
  // Skips the script lookup for everything below the Hebrew block.
  if (r < 0x0590) return false;
  using S = base::Script;
  switch (base::ScriptOf(r)) {
    case S::Hebrew:
    case S::Arabic:
    case S::Syriac:
    case S::Thaana:
    case S::Nko:
      return true;
    default:
      return false;
  }
}

bool strong(char32_t r) { return base::IsLetter(r); }

// One glyph cluster before positioning.
struct chunk {
  // Counted from start to this glyph's last rune, so a mark's range includes its base.
  int64_t start = 0, runes = 1;
  float advance = 0;
  bool object = false;
  size_t span = 0;
  bool fallback = false;
  bool rtl = false;
  bool mark = false;  // a combining mark drawn as its own zero-advance glyph
  char32_t rune = 0;
};

}  // namespace

std::vector<shapedLine> fakeEngine::shape(std::span<const char32_t> runes, const Style& style,
                                          std::span<const Span> spans, float width, bool rtl,
                                          bool noBreakWords) {
  shapeCalls++;
  const auto n = static_cast<int64_t>(runes.size());
  // Style of every rune.
  std::vector<size_t> spanOf(runes.size());
  {
    size_t k = 0;
    int64_t prev = 0;
    for (int64_t i = 0; i < n; i++) {
      // A span's end counts as at least the one before it, so ends 3, 2, 5 leave the second span
      // empty and rune 3 gets the third. Runes past the last span get spans.size(), which styleOf
      // answers with the base style.
      while (k < spans.size() && std::max(spans[k].End, prev) <= i) {
        prev = std::max(spans[k].End, prev);
        k++;
      }
      spanOf[i] = k;
    }
  }
  auto styleOf = [&](size_t k) { return k < spans.size() ? StyleOf(style, spans[k]) : style; };
  // Direction: strong letters decide, everything else follows the previous strong one.
  std::vector<char> dir(runes.size());
  {
    bool cur = rtl;
    for (int64_t i = 0; i < n; i++) {
      if (strong(runes[i])) cur = rtlRune(runes[i]);
      dir[i] = cur;
    }
    // Neutrals between strong runes of the paragraph's direction take that direction.
    bool next = rtl;
    for (int64_t i = n - 1; i >= 0; i--) {
      if (strong(runes[i])) {
        next = rtlRune(runes[i]);
        continue;
      }
      // A neutral whose neighbours disagree takes the paragraph's direction; the paragraph's ends
      // count as strong runes of that direction. A space between two Hebrew words stays
      // right-to-left even in a left-to-right paragraph.
      if (static_cast<bool>(dir[i]) != next) dir[i] = rtl;
    }
  }
  // Clusters.
  std::vector<chunk> chunks;
  for (int64_t i = 0; i < n;) {
    chunk p;
    p.start = i;
    p.span = spanOf[i];
    p.rune = runes[i];
    p.rtl = dir[i];
    const Style st = styleOf(p.span);
    const float size = FontSize(st);
    const Span* sp = p.span < spans.size() ? &spans[p.span] : nullptr;
    p.fallback = script.fallback && script.fallback(runes[i]);
    // Each rune of an object span becomes its own chunk of the full object width, without
    // ligatures, marks or letter spacing.
    if (sp && sp->ObjectWidth > 0) {
      p.object = true;
      p.advance = sp->ObjectWidth;
      chunks.push_back(p);
      i++;
      continue;
    }
    int64_t len = 1;
    // The first listed match wins, not the longest, so the order in the script matters.
    for (const auto& lig : script.ligatures) {
      const auto ln = static_cast<int64_t>(lig.size());
      if (ln > 1 && i + ln <= n && std::equal(lig.begin(), lig.end(), runes.begin() + i)) {
        len = ln;
        break;
      }
    }
    p.runes = len;
    // Letter spacing counts for each rune of a ligature: two unlisted runes at size 10 with
    // spacing 1 give 12.
    for (int64_t k = 0; k < len; k++) p.advance += advance(runes[i + k], size) + st.LetterSpacing;
    chunks.push_back(p);
    i += len;
    // Marks copy the base's start, font choice and direction, so they stay in its cluster. A mark
    // in another span, or with no base before it, becomes a chunk of its own.
    while (i < n && base::IsMark(runes[i]) && spanOf[i] == p.span) {
      chunk m = p;
      m.mark = true;
      m.rune = runes[i];
      m.advance = 0;
      m.runes = i + 1 - p.start;
      chunks.push_back(m);
      i++;
    }
  }
  std::vector<float> adv(runes.size(), 0);
  // A cluster's whole advance sits on its first rune and its other runes count zero.
  for (const chunk& p : chunks) adv[p.start] += p.advance;
  const auto lines = breakLines(runes, adv, width, noBreakWords);
  // Runs and positions per line.
  std::vector<shapedLine> out;
  for (auto [ls, le] : lines) {
    shapedLine line;
    line.start = ls;
    line.end = le;
    // Runs: same span, fallback and direction.
    std::vector<std::vector<const chunk*>> runs;
    // Chunks are in rune order: only the line's own are visited, so a long text with many
    // lines costs no pass over every chunk per line.
    const auto from = std::lower_bound(chunks.begin(), chunks.end(), ls,
                                       [](const chunk& c, int64_t at) { return c.start < at; });
    for (auto it = from; it != chunks.end() && it->start < le; ++it) {
      const chunk& p = *it;
      if (runs.empty() || runs.back().front()->span != p.span ||
          runs.back().front()->fallback != p.fallback || runs.back().front()->rtl != p.rtl)
        runs.emplace_back();
      runs.back().push_back(&p);
    }
    // Visual order of runs: reverse maximal sequences at the higher level.
    std::vector<size_t> order(runs.size());
    for (size_t k = 0; k < order.size(); k++) order[k] = k;
    // Left-to-right text has level 0 in a left-to-right paragraph and 2 in a right-to-left one;
    // right-to-left text has level 1 in both.
    auto level = [&](size_t k) {
      const bool r = runs[k].front()->rtl;
      return rtl ? (r ? 1 : 2) : (r ? 1 : 0);
    };
    // The higher level must go first. Levels 1 2 1 end as runs 2 1 0, and levels 0 1 1 0 as runs 0
    // 2 1 3.
    for (int lv = 2; lv >= 1; lv--) {
      for (size_t a = 0; a < order.size();) {
        if (level(order[a]) < lv) {
          a++;
          continue;
        }
        size_t b = a;
        while (b < order.size() && level(order[b]) >= lv) b++;
        std::reverse(order.begin() + static_cast<ptrdiff_t>(a), order.begin() + static_cast<ptrdiff_t>(b));
        a = b;
      }
    }
    std::vector<float> runX(runs.size());
    float x = 0;
    for (size_t k : order) {
      runX[k] = x;
      for (const chunk* p : runs[k]) x += p->advance;
    }
    // Runs are emitted in rune order; only their x positions follow the visual order.
    for (size_t k = 0; k < runs.size(); k++) {
      shapedRun run;
      const chunk& first = *runs[k].front();
      Style st = styleOf(first.span);
      run.font = fontFor(st, first.fallback);
      run.start = first.start;
      for (const chunk* p : runs[k]) run.end = std::max(run.end, p->start + p->runes);
      float total = 0;
      for (const chunk* p : runs[k]) total += p->advance;
      // Right-to-left runs start at their right edge and step left before each glyph: two advances
      // of 5 from x 10 give 15, then 10.
      float pos = first.rtl ? runX[k] + total : runX[k];
      float lastX = pos, lastAdvance = 0;
      for (const chunk* p : runs[k]) {
        Glyph g;
        g.Font = run.font.get();
        g.ID = p->object ? 0 : static_cast<uint32_t>(p->rune);
        g.Advance = p->advance;
        g.Cluster = p->start;
        g.RTL = p->rtl;
        auto offset = script.markOffsets.find(p->rune);
        if (p->mark && !p->rtl && offset != script.markOffsets.end()) {
          // At size 20 a listed offset of -4 becomes -8, so after a base at 0 with advance 10 the
          // mark lands at 2.
          g.Offset = offset->second * (run.font ? run.font->Size : 10) / 10;
          g.X = lastX + lastAdvance + g.Offset;
        } else if (p->mark) {
          g.X = lastX;
        } else if (p->rtl) {
          pos -= p->advance;
          g.X = pos;
        } else {
          g.X = pos;
          pos += p->advance;
        }
        // Marks leave these alone, so several marks on one base are all placed from that base.
        if (!p->mark) {
          lastX = g.X;
          lastAdvance = g.Advance;
        }
        run.glyphs.push_back(g);
      }
      line.runs.push_back(std::move(run));
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace vexo::text
