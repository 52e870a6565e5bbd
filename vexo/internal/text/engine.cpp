/*
 * Holds the platform-independent half of text layout: parsing of comma-separated font settings,
 * UTF-16 conversion with an index back to runes, greedy line breaking, font family choice and
 * decoration geometry. These are free functions that keep no state between calls. The stub engine
 * is the stateful part, caching fonts by size and shaping text into a single line of evenly spaced
 * glyphs. Family choice runs a list through the splitter, then tries generic names, aliases and
 * installed fonts in that order.
 */
#include "vexo/internal/text/engine.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "vexo/base/unicode.h"
#include "vexo/base/utf16.h"
#include "vexo/internal/segment/segment.h"

namespace vexo::text {

void shapeScratch::resetScratch() {
  if (glyphs.capacity() > 4096) {
    glyphs = {};
    runs = {};
    lines = {};
  }
  glyphs.clear();
  runs.clear();
  lines.clear();
}

namespace {

// The result is a view into the caller's characters, so it lives only as long as they do.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                        s.front() == '\r' || s.front() == '\f' || s.front() == '\v'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' ||
                        s.back() == '\r' || s.back() == '\f' || s.back() == '\v'))
    s.remove_suffix(1);
  return s;
}

// Empty items are passed on too: "a,,b" calls fn with "a", "" and "b", and an empty string calls
// it once. Callers drop what they don't want.
template <typename F>
void eachItem(std::string_view s, F fn) {
  for (;;) {
    size_t i = s.find(',');
    fn(s.substr(0, i));
    if (i == std::string_view::npos) return;
    s.remove_prefix(i + 1);
  }
}

}  // namespace

// Matching ignores case. An empty name counts as "system-ui", while an empty result means the name
// is not generic and has to be looked up as a real family.
std::string generic(std::string_view name) {
  std::string n = base::ToLower(name);
  if (n.empty() || n == "system-ui" || n == "-apple-system" || n == "ui-sans-serif" ||
      n == "blinkmacsystemfont")
    return "system-ui";
  if (n == "sans-serif") return "sans-serif";
  if (n == "serif" || n == "ui-serif") return "serif";
  if (n == "monospace" || n == "ui-monospace") return "monospace";
  return "";
}

// A malformed item is skipped by returning from the lambda, so the items around it survive. "liga"
// gives value 1 and "kern=0" gives 0; duplicates stay, in input order.
std::vector<feature> features(std::string_view s) {
  std::vector<feature> out;
  if (s.empty()) return out;
  eachItem(s, [&](std::string_view item) {
    item = trimSpace(item);
    std::string_view tag = item, val;
    uint32_t value = 1;
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      tag = trimSpace(item.substr(0, eq));
      val = trimSpace(item.substr(eq + 1));
      // Ten digits hold any 32-bit value and keep the 64-bit sum from overflowing before the range
      // check below.
      if (val.empty() || val.size() > 10) return;
      uint64_t v = 0;
      for (char c : val) {
        if (c < '0' || c > '9') return;
        v = v * 10 + static_cast<uint64_t>(c - '0');
      }
      if (v > 0xFFFFFFFFull) return;
      value = static_cast<uint32_t>(v);
    }
    if (tag.size() != 4) return;
    uint32_t t = 0;
    for (int i = 0; i < 4; i++) {
      auto c = static_cast<unsigned char>(tag[i]);
      if (c < 0x20 || c > 0x7E) return;
      // The first character lands in the lowest byte: "liga" becomes 0x6167696C.
      t |= static_cast<uint32_t>(c) << (8 * i);
    }
    out.push_back({t, value});
  });
  return out;
}

std::vector<std::string> familyList(std::string_view s) {
  std::vector<std::string> out;
  eachItem(s, [&](std::string_view item) {
    item = trimSpace(item);
    while (!item.empty() && (item.front() == '"' || item.front() == '\'')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == '"' || item.back() == '\'')) item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
  });
  return out;
}

std::pair<std::u16string, std::vector<int64_t>> utf16Text(std::span<const char32_t> runes) {
  std::pair<std::u16string, std::vector<int64_t>> out;
  out.first.reserve(runes.size() + 1);
  out.second.reserve(runes.size() + 1);
  appendUTF16(out.first, out.second, runes);
  return out;
}

// A rune outside the basic plane adds two units, and both get its index: 'a' followed by U+1F600
// appends 0, 1, 1, 2. Indexes count from the start of runes, whatever units held before.
void appendUTF16(std::u16string& units, std::vector<int64_t>& index,
                 std::span<const char32_t> runes) {
  for (size_t i = 0; i < runes.size(); i++) {
    size_t before = units.size();
    base::AppendUTF16(units, runes[i]);
    for (size_t k = before; k < units.size(); k++) index.push_back(static_cast<int64_t>(i));
  }
  // The closing entry lets the end position of the text be mapped back like any other unit offset.
  index.push_back(static_cast<int64_t>(runes.size()));
}

// Needs one advance per rune. Each line is a half-open range that starts where the previous one
// ended. With advances of 10 and width 50, "ab cd ef" gives {0,6} and {6,8}: the first line
// measures 60, but its trailing space hangs, leaving 50.
std::vector<std::pair<int64_t, int64_t>> breakLines(std::span<const char32_t> runes,
                                                    std::span<const float> adv, float width,
                                                    bool noBreakWords) {
  const auto n = static_cast<int64_t>(runes.size());
  std::vector<std::pair<int64_t, int64_t>> lines;
  if (width <= 0) {
    lines.push_back({0, n});
  } else {
    std::vector<segment::Break> brks;
    segment::LineBreaks(runes, brks);
    std::vector<char> can(runes.size() + 1, 0);
    for (const auto& b : brks) can[b.Pos] = 1;
    std::vector<int> graphemes;
    segment::Graphemes(runes, graphemes);
    std::vector<char> isG(runes.size() + 1, 0);
    for (int g : graphemes) isG[g] = 1;
    int64_t start = 0;
    while (start < n) {
      float w = 0;
      int64_t lastFit = -1, i = start;
      for (; i < n; i++) {
        // A break before i fits when the runes before it, without trailing spaces, fit.
        if (i > start && can[i]) {
          float vis = w;
          for (int64_t k = i - 1; k >= start && isSpace(runes[k]); k--) vis -= adv[k];
          // The small tolerance absorbs float error from summing advances, so text exactly as wide
          // as the line still fits.
          if (vis <= width + 0.001f) lastFit = i;
          else break;
        }
        w += adv[i];
      }
      // The loop tests breaks only before existing runes, so the end of the text needs its own
      // check. After an early break i is below n and this is skipped.
      if (i >= n) {
        float vis = w;
        for (int64_t k = n - 1; k >= start && isSpace(runes[k]); k--) vis -= adv[k];
        if (vis <= width + 0.001f) lastFit = n;
      }
      int64_t end = lastFit;
      if (end <= start) {
        // Nothing fits: the first opportunity (words kept whole), or as many graphemes as fit.
        int64_t first = start + 1;
        while (first < n && !can[first]) first++;
        end = first;
        if (!noBreakWords) {
          float acc = 0;
          int64_t g = start;
          // Adds whole graphemes up to the first opportunity. With advances of 10 and width 25,
          // "abcdef" stops at 2 and leaves the rest to later lines.
          for (int64_t k = start + 1; k <= first; k++) {
            if (!isG[k]) continue;
            float c = 0;
            for (int64_t m = g; m < k; m++) c += adv[m];
            if (acc + c > width + 0.001f && g > start) break;
            acc += c;
            g = k;
          }
          // A line takes at least one rune, even when the first grapheme is wider than the line;
          // otherwise start would not advance and the outer loop would never end.
          end = std::max(g, start + 1);
        }
      }
      lines.push_back({start, end});
      start = end;
    }
  }
  return lines;
}

namespace {

class stubEngine final : public engine {
 public:
  std::vector<FontFamily> appFamilies() override { return {}; }
  float baseline(float y) override { return std::round(y); }
  std::vector<Stroke> decorate(const decoRange&) override { return {}; }
  std::shared_ptr<const Font> font(const Style& key) override {
    // Size is the whole cache key, so styles that differ in anything else share one font.
    float size = FontSize(key);
    auto& f = fonts_[size];
    if (!f) {
      auto nf = std::make_shared<Font>();
      nf->Size = size;
      nf->Ascent = 0.8f * size;
      nf->Descent = 0.2f * size;
      f = nf;
    }
    return f;
  }
  bitmap glyph(const Font&, uint32_t, float, float, Shade, bool) override { return {}; }
  bool join() override { return false; }
  std::pair<int, bool> positions(const Font&, float, bool) override { return {1, true}; }
  base::Result<void> registerFont(std::span<const uint8_t>, std::string_view) override {
    return base::Fail(base::NewError("vexo: this system has no text engine to add fonts to"));
  }
  void resetScratch() override { scratch_.resetScratch(); }
  std::vector<shapedLine> shape(std::span<const char32_t> runes, const Style& style,
                                std::span<const Span>, float, bool rtl, bool) override {
    float size = FontSize(style);
    shapedRun run;
    run.font = font(style);
    run.end = static_cast<int64_t>(runes.size());
    run.glyphs.resize(runes.size());
    for (size_t i = 0; i < runes.size(); i++) {
      Glyph& g = run.glyphs[i];
      // A raw pointer: the run's shared font, also held by the cache, keeps it alive.
      g.Font = run.font.get();
      g.X = static_cast<float>(i) * size * 0.5f;
      g.Advance = size * 0.5f;
      g.Cluster = static_cast<int64_t>(i);
      g.RTL = rtl;
    }
    shapedLine line;
    line.end = run.end;
    line.runs.push_back(std::move(run));
    std::vector<shapedLine> out;
    out.push_back(std::move(line));
    return out;
  }
  // This is an empty function, not an empty list, so test it before calling; invoking it throws
  // std::bad_function_call.
  std::function<std::vector<FontFamily>()> systemFamilies() override { return nullptr; }
  std::pair<scene::TextParams, bool> textParams() override { return {{}, false}; }

 private:
  std::map<float, std::shared_ptr<const Font>> fonts_;
  shapeScratch scratch_;
};

}  // namespace

std::unique_ptr<engine> newStubEngine() { return std::make_unique<stubEngine>(); }

std::pair<std::string, bool> resolveFamily(
    std::string_view list, const std::unordered_map<std::string, std::string>& aliases,
    const std::function<const std::vector<std::string>&(const std::string&)>& generics,
    const std::function<std::optional<std::string>(const std::string&)>& installed,
    std::string_view last) {
  for (const std::string& name : familyList(list)) {
    std::string g = generic(name);
    if (!g.empty()) {
      // The vector comes back by reference and must stay valid while installed is called. If none
      // of its fonts is installed, the search moves on to the next listed name.
      for (const std::string& f : generics(g))
        if (auto found = installed(f)) return {*found, false};
      continue;
    }
    // Aliases are reached only by names that are not generic, and win over an installed family of
    // the same name.
    if (auto it = aliases.find(base::ToLower(name)); it != aliases.end()) return {it->second, true};
    if (auto found = installed(name)) return {*found, false};
  }
  for (const std::string& f : generics("system-ui"))
    if (auto found = installed(f)) return {*found, false};
  return {std::string(last), false};
}

// Takes a half-open glyph range, clamped to the line; a missing line or empty range gives no
// strokes.
std::vector<Stroke> decorateByFont(const decoRange& r) {
  std::vector<Stroke> out;
  if (!r.line) return out;
  const auto& glyphs = r.line->Glyphs;
  const float y0 = (r.y + r.line->Baseline - r.shift) * r.scale;
  // Rounds to the nearest eighth with ties going down: 0.1875 becomes 0.125, 0.19 becomes 0.25.
  const auto eighth = [](float v) { return std::ceil(8 * v - 0.5f) / 8; };
  const auto nearest = [](float v) { return std::round(v); };  // halves away from zero
  const int64_t end = std::min<int64_t>(r.j, static_cast<int64_t>(glyphs.size()));
  for (int64_t i = std::max<int64_t>(r.i, 0); i < end;) {
    const Font* f = glyphs[static_cast<size_t>(i)].Font;
    float x0 = 1e30f, x1 = -1e30f;
    int64_t k = i;
    for (; k < end && glyphs[static_cast<size_t>(k)].Font == f; k++) {
      const Glyph& g = glyphs[static_cast<size_t>(k)];
      x0 = std::min(x0, g.X);
      x1 = std::max(x1, g.X + g.Advance);
    }
    // Moving on before the null check lets a stretch without a font be skipped without looping on
    // it forever.
    i = k;
    if (!f) continue;
    float top, thick;
    if (r.d == Strikethrough) {
      top = y0 - f->strikeTop * r.scale;
      thick = f->strikeThick * r.scale;
    } else {
      // Baseline and offset are rounded separately, so the gap doesn't vary with the baseline's
      // fraction: 10.4 and 1.4 give 10 + 1 = 11, where rounding their sum would give 12.
      top = nearest(y0) + nearest(-f->underlineTop * r.scale);
      thick = f->underlineThick * r.scale;
    }
    out.push_back({eighth((x0 + r.x) * r.scale), eighth((x1 + r.x) * r.scale), eighth(top),
                   eighth(top + thick)});
  }
  return out;
}

}  // namespace vexo::text
