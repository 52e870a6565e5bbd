// Shaping through DirectWrite text layouts: the layout itemises, falls back, shapes and breaks;
// the engine reads the line lengths back and records the glyph runs by drawing the layout into
// a renderer of its own. Inline-object spans become objects that only reserve their room.
#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

#include "vexo/internal/text/dwrite_windows.h"
#include "vexo/internal/text/han.h"

namespace vexo::text {

namespace {

// A copy of one DrawGlyphRun call. The arrays DirectWrite passes are good only during the call, so
// they are copied; the face is merely borrowed, which is why shape turns it into a font while the
// layout still exists.
struct recordedRun {
  IDWriteFontFace* face = nullptr;  // valid while the layout lives
  float size = 0;
  bool rtl = false;
  // Both count UTF-16 units, not runes; shape converts them through its map.
  uint32_t pos = 0, n = 0;
  std::vector<uint16_t> glyphs;
  std::vector<float> advances;
  // Empty when the run came without offsets, which readers must take as zero for all glyphs.
  std::vector<DWRITE_GLYPH_OFFSET> offsets;
  // One entry per UTF-16 unit, giving the first glyph of the cluster that unit belongs to.
  std::vector<uint16_t> clusters;
  float originX = 0;  // where the layout drew the run's baseline origin
};

// What one Draw hands over: the glyph runs in drawing order and where each inline object went.
struct drawn {
  std::vector<recordedRun> runs;
  // Keyed by the object's address, with its x and whether it stands in right-to-left text. shape
  // consults it only where hit testing fails.
  std::unordered_map<const IDWriteInlineObject*, std::pair<float, bool>> objects;
};

// Records the glyph runs that a layout draws into the list handed as the drawing context, so
// it keeps no state of its own and needs no lock.
class runRecorder final : public IDWriteTextRenderer {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(IDWritePixelSnapping) ||
        id == __uuidof(IDWriteTextRenderer)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives for the process: no counting.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // With snapping off, the identity transform and one pixel per DIP below, the layout reports
  // fractional positions in its own units.
  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, WINBOOL* disabled) override {
    *disabled = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
    *m = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* p) override {
    *p = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void* ctx, FLOAT x, FLOAT, DWRITE_MEASURING_MODE,
                                         const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION* d,
                                         IUnknown*) override {
    if (!ctx || !run) return S_OK;
    // A C++ exception must not travel through DirectWrite, which made this call. Out of memory
    // becomes a failed HRESULT instead, upon which shape gives up and returns no lines.
    try {
      recordedRun r;
      r.face = run->fontFace;
      r.size = run->fontEmSize;
      // Odd bidi levels run right to left, even ones left to right.
      r.rtl = (run->bidiLevel & 1) != 0;
      r.originX = x;
      if (d) {
        r.pos = d->textPosition;
        r.n = d->stringLength;
      }
      uint32_t g = run->glyphCount;
      // Missing indices or advances are replaced by zeros, so that glyphs and advances have equal
      // lengths; shape indexes both with the same counter.
      if (run->glyphIndices) r.glyphs.assign(run->glyphIndices, run->glyphIndices + g);
      else r.glyphs.assign(g, 0);
      if (run->glyphAdvances) r.advances.assign(run->glyphAdvances, run->glyphAdvances + g);
      else r.advances.assign(g, 0.0f);
      if (run->glyphOffsets) r.offsets.assign(run->glyphOffsets, run->glyphOffsets + g);
      if (d && d->clusterMap && d->stringLength)
        r.clusters.assign(d->clusterMap, d->clusterMap + d->stringLength);
      static_cast<drawn*>(ctx)->runs.push_back(std::move(r));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*,
                                          IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                              IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void* ctx, FLOAT x, FLOAT, IDWriteInlineObject* o,
                                             WINBOOL, WINBOOL rtl, IUnknown*) override {
    if (!ctx || !o) return S_OK;
    try {
      static_cast<drawn*>(ctx)->objects[o] = {x, rtl != FALSE};
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
};

// Created on first use and never deleted. One instance serves all layouts because what it records
// goes into the caller's context.
runRecorder& textRenderer() {
  static runRecorder* r = new runRecorder();
  return *r;
}

// An inline object that only reserves w by h + d on its line.
class inlineObject final : public IDWriteInlineObject {
 public:
  inlineObject(float w, float h, float d) : w_(w), h_(h), d_(d) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(IDWriteInlineObject)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Outlives every layout that uses it: no counting.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Draw(void*, IDWriteTextRenderer*, FLOAT, FLOAT, WINBOOL, WINBOOL,
                                 IUnknown*) override {
    return S_OK;
  }
  // Height is the sum and the baseline sits h below the top: h 12 with d 4 reserves 16 and puts 12
  // of it above the line's baseline.
  HRESULT STDMETHODCALLTYPE GetMetrics(DWRITE_INLINE_OBJECT_METRICS* m) override {
    *m = DWRITE_INLINE_OBJECT_METRICS{w_, h_ + d_, h_, FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOverhangMetrics(DWRITE_OVERHANG_METRICS* o) override {
    *o = DWRITE_OVERHANG_METRICS{0, 0, 0, 0};
    return S_OK;
  }
  // Neutral on both sides leaves it to the neighbouring text whether the line may break at the
  // object.
  HRESULT STDMETHODCALLTYPE GetBreakConditions(DWRITE_BREAK_CONDITION* before,
                                               DWRITE_BREAK_CONDITION* after) override {
    *before = DWRITE_BREAK_CONDITION_NEUTRAL;
    *after = DWRITE_BREAK_CONDITION_NEUTRAL;
    return S_OK;
  }

 private:
  float w_, h_, d_;
};

// The rune range of each span, as typeset walks them: from the previous end to End, within
// the runes and never backwards.
template <typename F>
void eachSpanRange(std::span<const Span> spans, int64_t runes, F fn) {
  // Ends of 5, 3 and 20 over 10 runes give 0 to 5, 5 to 5 and 5 to 10. Since prev never exceeds
  // runes the clamp limits stay in order. fn is called for empty ranges too, so it has to cope
  // with them.
  int64_t prev = 0;
  for (const Span& s : spans) {
    int64_t end = std::clamp<int64_t>(s.End, prev, runes);
    fn(s, prev, end);
    prev = end;
  }
}

// Converts a rune range to UTF-16 units. starts needs an entry for b itself, hence one more entry
// than there are runes.
DWRITE_TEXT_RANGE unitRange(const std::vector<uint32_t>& starts, int64_t a, int64_t b) {
  return DWRITE_TEXT_RANGE{starts[a], starts[b] - starts[a]};
}

}  // namespace

// Adds the spacing after each character. Zero sets nothing, so a span with zero keeps the spacing
// of the whole text. Without IDWriteTextLayout1 the text is laid out unspaced.
void dwrite::spacing(IDWriteTextLayout* l, DWRITE_TEXT_RANGE r, float letterSpacing) {
  if (letterSpacing == 0) return;
  com<IDWriteTextLayout> hold(l);
  l->AddRef();
  if (auto l1 = hold.as<IDWriteTextLayout1>()) l1->SetCharacterSpacing(0, letterSpacing, 0, r);
}

// Sets a new typography object on the range, which replaces the previous one there: a span with
// features of its own loses those of the style, while a span without any keeps them.
void dwrite::typography(IDWriteTextLayout* l, const std::string& fs, DWRITE_TEXT_RANGE r) {
  std::vector<feature> list = features(fs);
  if (list.empty()) return;
  com<IDWriteTypography> t;
  if (FAILED(factory_->CreateTypography(t.put())) || !t) return;
  for (const feature& f : list)
    t->AddFontFeature(DWRITE_FONT_FEATURE{static_cast<DWRITE_FONT_FEATURE_TAG>(f.tag), f.value});
  l->SetTypography(t.get(), r);
}

// Applies the style to the whole text first and the spans after it, as the later setting wins on a
// range. Fields that a span leaves empty or zero are not set, so the style shows through.
void dwrite::typeset(IDWriteTextLayout* l, std::span<const Span> spans,
                     std::span<const char32_t> runes, const Style& style,
                     const std::vector<uint32_t>& starts) {
  auto n = static_cast<int64_t>(runes.size());
  DWRITE_TEXT_RANGE all{0, starts[n]};
  spacing(l, all, style.LetterSpacing);
  typography(l, style.Features, all);
  eachSpanRange(spans, n, [&](const Span& s, int64_t a, int64_t b) {
    DWRITE_TEXT_RANGE r = unitRange(starts, a, b);
    if (r.length == 0) return;
    if (!s.Family.empty()) {
      // The name is looked up within the range's collection, so collection and name are set
      // together. Otherwise an application font would be searched among the system's, or the other
      // way round.
      auto [name, custom] = family(s.Family);
      IDWriteFontCollection* c = custom ? static_cast<IDWriteFontCollection*>(custom_.get())
                                        : system_.get();
      l->SetFontCollection(c, r);
      std::wstring w = wideOf(name);
      l->SetFontFamilyName(w.c_str(), r);
    }
    // 999 is the greatest weight DirectWrite accepts; a larger value would make the call fail and
    // leave the weight unchanged.
    if (s.Weight > 0)
      l->SetFontWeight(static_cast<DWRITE_FONT_WEIGHT>(std::min<int64_t>(s.Weight, 999)), r);
    if (s.Italic) l->SetFontStyle(DWRITE_FONT_STYLE_ITALIC, r);
    if (s.Size > 0) l->SetFontSize(s.Size, r);
    spacing(l, r, s.LetterSpacing);
    typography(l, s.Features, r);
  });
  // Language runs are worked out from the text, the style and the spans, and cut the text
  // independently of the span loop above.
  for (const langRun& lr : langRuns(runes, style.Lang, spans)) {
    std::wstring w = localeName(lr.lang);
    l->SetLocaleName(w.c_str(), unitRange(starts, lr.start, lr.end));
  }
}

// Lays the text out, reads back the line lengths, then files the recorded runs and inline objects
// under their lines. DirectWrite counts UTF-16 units while the result speaks of runes, so starts
// converts on the way in and map on the way out. Failure to create, measure or draw the layout
// gives no lines at all.
std::vector<shapedLine> dwrite::shape(std::span<const char32_t> runes, const Style& style,
                                      std::span<const Span> spans, float width, bool rtl,
                                      bool noBreakWords) {
  std::vector<shapedLine> out;
  if (runes.empty()) return out;
  IDWriteTextFormat* fmt = format(style);
  if (!fmt) return out;
  auto [units, map] = utf16Text(runes);
  auto count = static_cast<uint32_t>(units.size());
  auto n = static_cast<int64_t>(runes.size());

  // NaN or negative widths mean no wrapping, like 0.
  if (!(width > 0)) width = 0;
  // Declared before the layout, so they outlive the pointers it holds to them.
  std::vector<std::unique_ptr<inlineObject>> objects;
  com<IDWriteTextLayout> l;
  // The small slack keeps text that is exactly as wide as the limit from wrapping through
  // rounding. The height is so large that it sets no practical limit.
  if (FAILED(factory_->CreateTextLayout(reinterpret_cast<const WCHAR*>(units.data()), count, fmt,
                                        width > 0 ? width + 0.001f : width, 16777216.0f,
                                        l.put())) ||
      !l)
    return out;
  l->SetWordWrapping(width <= 0      ? DWRITE_WORD_WRAPPING_NO_WRAP
                     : noBreakWords ? DWRITE_WORD_WRAPPING_WHOLE_WORD
                                    : DWRITE_WORD_WRAPPING_WRAP);

  // Running unit offset of each rune, plus the total at the end: "a", U+1F600, "b" gives 0, 1, 3,
  // 4. It must agree with the encoding in units, or styles and objects would land on the wrong
  // text.
  std::vector<uint32_t> starts(runes.size() + 1);
  for (size_t i = 0; i < runes.size(); i++)
    starts[i + 1] = starts[i] + (runes[i] > 0xFFFF && runes[i] <= 0x10FFFF ? 2 : 1);
  typeset(l.get(), spans, runes, style, starts);

  // Creates one object per rune, not per span, so that each rune keeps a place of its own. The
  // second walk at the end relies on the same order to match objects with runes.
  eachSpanRange(spans, n, [&](const Span& s, int64_t a, int64_t b) {
    if (!(s.ObjectWidth > 0)) return;
    for (int64_t j = a; j < b; j++) {
      auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
      objects.push_back(std::make_unique<inlineObject>(
          finite(s.ObjectWidth), finite(s.ObjectHeight), finite(s.ObjectDescent)));
      l->SetInlineObject(objects.back().get(), unitRange(starts, j, j + 1));
    }
  });

  // In right-to-left reading, trailing is the left edge, so lines start near x 0 as they do for
  // left-to-right text.
  if (rtl) {
    l->SetReadingDirection(DWRITE_READING_DIRECTION_RIGHT_TO_LEFT);
    l->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
  }

  UINT32 lineCount = 0;
  // The first call passes no buffer just to learn the line count, so the insufficient-buffer error
  // is the expected answer and not a failure.
  HRESULT hr = l->GetLineMetrics(nullptr, 0, &lineCount);
  if ((FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) || lineCount == 0)
    return out;
  std::vector<DWRITE_LINE_METRICS> metrics(lineCount);
  if (FAILED(l->GetLineMetrics(metrics.data(), lineCount, &lineCount))) return out;
  metrics.resize(std::min<size_t>(metrics.size(), lineCount));

  drawn recorded;
  // Drawn at 0, 0 so that recorded origins are in the same coordinates as the hit tests below.
  if (FAILED(l->Draw(&recorded, &textRenderer(), 0, 0))) return out;

  // Running end of each line in units. With lengths 5 and 4 the ends are 5 and 9; upper_bound then
  // puts unit 4 on the first line and unit 5 on the second.
  std::vector<uint32_t> lineEnds;
  uint32_t sum = 0;
  for (const DWRITE_LINE_METRICS& m : metrics) {
    shapedLine line;
    // Limited to count so that the lookup in map stays within the text whatever lengths are
    // reported.
    line.start = map[std::min(sum, count)];
    sum += m.length;
    line.end = map[std::min(sum, count)];
    lineEnds.push_back(sum);
    out.push_back(std::move(line));
  }

  for (recordedRun& r : recorded.runs) {
    auto it = std::upper_bound(lineEnds.begin(), lineEnds.end(), r.pos);
    // A run that begins or reaches beyond the text is dropped, as map could not place it. The sum
    // is taken in 64 bits so that it cannot wrap around.
    if (it == lineEnds.end() || uint64_t(r.pos) + r.n > count) continue;
    shapedLine& line = out[static_cast<size_t>(it - lineEnds.begin())];
    FLOAT px = 0, py = 0;
    DWRITE_HIT_TEST_METRICS hm{};
    // Where hit testing is missing, the origin the run was drawn at is the same x: the
    // leading edge of its first cluster.
    if (FAILED(l->HitTestTextPosition(r.pos, FALSE, &px, &py, &hm))) px = r.originX;

    shapedRun sr;
    sr.font = fontOf(r.face, r.size);
    sr.start = map[r.pos];
    sr.end = map[r.pos + r.n];
    size_t g = r.glyphs.size();
    // The unit each glyph belongs to: the first unit of its cluster.
    std::vector<uint32_t> unitOf(g, 0);
    // Inverts the cluster map, which leads from units to glyphs. For clusters 0, 0, 1 and three
    // glyphs, glyph 0 belongs to unit 0 and glyphs 1 and 2 to unit 2. A cluster's glyphs end where
    // the next one starts, or at the last glyph.
    for (size_t u = 0; u < r.clusters.size();) {
      size_t v = r.clusters[u], next = u;
      while (next < r.clusters.size() && r.clusters[next] == v) next++;
      size_t to = next < r.clusters.size() ? r.clusters[next] : g;
      for (size_t k = v; k < to && k < g; k++) unitOf[k] = static_cast<uint32_t>(u);
      u = next;
    }
    // Starts at the leading edge of the run, which is its right end in right-to-left text.
    float pen = px;
    sr.glyphs.resize(g);
    for (size_t j = 0; j < g; j++) {
      Glyph& gl = sr.glyphs[j];
      float adv = r.advances[j];
      float dx = r.offsets.empty() ? 0 : r.offsets[j].advanceOffset;
      float dy = r.offsets.empty() ? 0 : r.offsets[j].ascenderOffset;
      gl.Font = sr.font.get();
      gl.ID = r.glyphs[j];
      gl.Advance = adv;
      // DirectWrite counts this offset upwards, while Y grows downwards.
      gl.Y = -dy;
      gl.Cluster = map[std::min(r.pos + unitOf[j], count)];
      gl.RTL = r.rtl;
      // Right to left, the pen moves before the glyph is placed, because X is the left edge. From
      // 100 with advances 10 and 8 the glyphs stand at 90 and 82; left to right they would stand
      // at 100 and 110. The offset follows the reading direction, so its sign flips too.
      if (r.rtl) {
        pen -= adv;
        gl.X = pen - dx;
        gl.Offset = -dx;
      } else {
        gl.X = pen + dx;
        gl.Offset = dx;
        pen += adv;
      }
    }
    line.runs.push_back(std::move(sr));
  }

  // Runs after the text runs are filed, since objects are inserted among them by position. The
  // condition on ObjectWidth must stay the same as in the walk that created the objects, or k
  // would point at the wrong one.
  if (!objects.empty()) {
    size_t k = 0;
    eachSpanRange(spans, n, [&](const Span& s, int64_t a, int64_t b) {
      if (!(s.ObjectWidth > 0)) return;
      for (int64_t j = a; j < b; j++) {
        uint32_t u = starts[j];
        auto it = std::upper_bound(lineEnds.begin(), lineEnds.end(), u);
        // A unit beyond the last line end goes to the last line; out is not empty here, as a
        // layout without lines returned earlier.
        size_t li = it == lineEnds.end() ? out.size() - 1 : size_t(it - lineEnds.begin());
        FLOAT px = 0, py = 0;
        DWRITE_HIT_TEST_METRICS hm{};
        // Falls back to the place recorded while drawing. If the object was not drawn either, the
        // zeroed metrics put it at x 0, left to right.
        if (FAILED(l->HitTestTextPosition(u, FALSE, &px, &py, &hm))) {
          auto it = recorded.objects.find(objects[k].get());
          if (it != recorded.objects.end()) {
            hm.left = it->second.first;
            hm.bidiLevel = it->second.second ? 1 : 0;
          }
        }
        k++;
        // An object becomes a run of one glyph with no font set, covering just its rune and as
        // wide as the object.
        shapedRun sr;
        sr.start = j;
        sr.end = j + 1;
        Glyph gl;
        gl.X = hm.left;
        gl.Advance = std::isfinite(s.ObjectWidth) ? s.ObjectWidth : 0.0f;
        gl.Cluster = map[u];
        gl.RTL = (hm.bidiLevel & 1) != 0;
        sr.glyphs.push_back(gl);
        auto& runs = out[li].runs;
        // Finds the first run whose first glyph is not left of the object and inserts before it,
        // so at equal x the object comes first. With none found it goes to the end.
        auto at = std::find_if(runs.begin(), runs.end(), [&](const shapedRun& x) {
          return !x.glyphs.empty() && !(x.glyphs.front().X < gl.X);
        });
        runs.insert(at, std::move(sr));
      }
    });
  }
  return out;
}

}  // namespace vexo::text
