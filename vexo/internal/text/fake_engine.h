// A scripted engine for exact tests and benchmarks: fixed advances, right-to-left runs by
// script, ligatures, combining marks in their base's cluster, a fallback font, greedy line
// breaking at the segmenter's opportunities, and square glyph images.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexo/internal/text/engine.h"
#include "vexo/internal/text/system.h"

namespace vexo::text {

struct fakeScript {
  // Advance of a rune at size 10, scaled with the font size; runes not listed get 5 (half the
  // size). Soft hyphens get shyAdvance.
  std::map<char32_t, float> advances;
  float shyAdvance = 0;
  // Rune sequences shaped as one glyph (cluster) whose advance is the sum of theirs.
  std::vector<std::u32string> ligatures;
  // Combining marks placed as a real shaper places them in left-to-right text: the pen after
  // the base, the ink moved from there by this (at size 10, scaled with the size). Marks not
  // listed are drawn at their base's x.
  std::map<char32_t, float> markOffsets;
  // Runes drawn with the fallback font (ascent 1.0 and descent 0.3 of the size).
  std::function<bool(char32_t)> fallback;
  float lineGap = 0;
  bool join = false;
  int phases = 1;
  bool nearest = true;
  // Glyph image size in pixels at a scale; by default the advance x the size, rounded up.
  std::function<bitmap(const Font&, uint32_t id, float scale)> image;
  int fontCount = 0;
  std::vector<Stroke> strokes;
  // The rendering parameters the engine answers; none (coverage as it is) by default.
  scene::TextParams params;
};

class fakeEngine : public engine, public fontForgetter {
 public:
  explicit fakeEngine(fakeScript s = {});
  fakeScript script;
  int shapeCalls = 0;
  int glyphCalls = 0;
  int decorateCalls = 0;
  int forgetCalls = 0;
  decoRange lastDecoration;

  std::vector<FontFamily> appFamilies() override { return families; }
  float baseline(float y) override;
  std::vector<Stroke> decorate(const decoRange& r) override;
  std::shared_ptr<const Font> font(const Style& key) override;
  bitmap glyph(const Font& f, uint32_t id, float scale, float phase, Shade shade,
               bool subpixel) override;
  bool join() override { return script.join; }
  std::pair<int, bool> positions(const Font&, float, bool) override {
    return {script.phases, script.nearest};
  }
  base::Result<void> registerFont(std::span<const uint8_t> data, std::string_view alias) override;
  void resetScratch() override { scratch_.resetScratch(); }
  std::vector<shapedLine> shape(std::span<const char32_t> runes, const Style& style,
                                std::span<const Span> spans, float width, bool rtl,
                                bool noBreakWords) override;
  std::function<std::vector<FontFamily>()> systemFamilies() override;
  std::pair<scene::TextParams, bool> textParams() override { return {script.params, subpixel}; }
  int fontCount() override { return script.fontCount; }
  void forgetFonts() override { forgetCalls++; }

  std::vector<FontFamily> families;
  std::vector<FontFamily> system;
  bool subpixel = false;

  float advance(char32_t r, float size) const;

 private:
  std::shared_ptr<const Font> fontFor(const Style& s, bool fallback);
  std::map<std::tuple<std::string, float, int64_t, bool, bool>, std::shared_ptr<const Font>> fonts_;
  shapeScratch scratch_;
};

// A text system over the fake engine; each file that includes this gets its own.
namespace {
inline System& fakeText() {
  static System sys([] { return std::make_unique<fakeEngine>(); });
  return sys;
}
}  // namespace

}  // namespace vexo::text
