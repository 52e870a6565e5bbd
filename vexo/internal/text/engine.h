// The shaping engine contract: everything that depends on a platform's text stack (fonts,
// shaping and breaking, glyph images, decorations, font lists) sits behind `engine`. The
// system calls every slot with its one lock held, so an engine needs no lock of its own.
// Also the small text utilities that engines share, and the stub engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/scene/scene.h"
#include "vexo/internal/text/text.h"

namespace vexo::text {

struct shapedRun {
  std::shared_ptr<const Font> font;
  int64_t start = 0, end = 0;
  // X from the start of the line, Y from the baseline (down), Cluster relative or -1.
  std::vector<Glyph> glyphs;
};

struct shapedLine {
  int64_t start = 0, end = 0;
  std::vector<shapedRun> runs;
};

struct bitmap {
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint8_t> pix;
  bool color = false;
  bool subpixel = false;
};

using Decoration = uint8_t;
inline constexpr Decoration Underline = 0, Strikethrough = 1;

// One decoration rectangle in device pixels.
struct Stroke {
  float X0 = 0, X1 = 0, Top = 0, Bottom = 0;
  bool operator==(const Stroke&) const = default;
};

struct decoRange {
  const Layout* l = nullptr;
  const Line* line = nullptr;
  int64_t i = 0, j = 0;
  const Font* font = nullptr;
  float x = 0, y = 0;
  float shift = 0;
  float scale = 1;
  Decoration d = Underline;
};

struct feature {
  uint32_t tag = 0;  // four bytes, first byte lowest
  uint32_t value = 0;
  bool operator==(const feature&) const = default;
};

struct shapeScratch {
  std::vector<Glyph> glyphs;
  std::vector<shapedRun> runs;
  std::vector<shapedLine> lines;
  // Drops the arrays once they grew past 4096 glyphs, then empties them.
  void resetScratch();
};

class engine {
 public:
  virtual ~engine() = default;
  virtual std::vector<FontFamily> appFamilies() = 0;
  // Depends on y alone: called from any thread without the system's lock.
  virtual float baseline(float baselineY) = 0;
  virtual std::vector<Stroke> decorate(const decoRange& range) = 0;
  virtual std::shared_ptr<const Font> font(const Style& key) = 0;
  virtual bitmap glyph(const Font& font, uint32_t id, float scale, float phase, Shade shade,
                       bool subpixel) = 0;
  virtual bool join() = 0;
  // (phase count, nearest phase)
  virtual std::pair<int, bool> positions(const Font& font, float scale, bool subpixel) = 0;
  virtual base::Result<void> registerFont(std::span<const uint8_t> data, std::string_view alias) = 0;
  virtual void resetScratch() = 0;
  // Lines covering runes in order without gaps; spans are rebased to the runes.
  virtual std::vector<shapedLine> shape(std::span<const char32_t> runes, const Style& style,
                                        std::span<const Span> spans, float width, bool rtl,
                                        bool noBreakWords) = 0;
  virtual std::function<std::vector<FontFamily>()> systemFamilies() = 0;
  virtual std::pair<scene::TextParams, bool> textParams() = 0;
};

// Optional capabilities, found with dynamic_cast.
class fontForgetter {
 public:
  virtual ~fontForgetter() = default;
  virtual int fontCount() = 0;
  virtual void forgetFonts() = 0;
};
class fontRenderer {
 public:
  virtual ~fontRenderer() = default;
  virtual void setFontRendering(const std::string& antialias, const std::string& hinting,
                                const std::string& subpixels) = 0;
};
class uiFamilySetter {
 public:
  virtual ~uiFamilySetter() = default;
  virtual void setUIFamily(const std::string& family) = 0;
};
class fontScaler {
 public:
  virtual ~fontScaler() = default;
  virtual std::shared_ptr<const Font> scaledFont(const Font& font, float factor) = 0;
};

// The generic family a name stands for ("system-ui", "sans-serif", "serif", "monospace"), or
// empty.
std::string generic(std::string_view name);
std::vector<feature> features(std::string_view s);
std::vector<std::string> familyList(std::string_view s);

// One family for a family list: generic names through `generics`, then application aliases
// (lower-case name → family), then installed families (`installed` gives the system's own
// spelling, or none). Without a match the first installed "system-ui" family, else `last`.
// The flag says whether an application font was chosen.
std::pair<std::string, bool> resolveFamily(
    std::string_view list, const std::unordered_map<std::string, std::string>& aliases,
    const std::function<const std::vector<std::string>&(const std::string&)>& generics,
    const std::function<std::optional<std::string>(const std::string&)>& installed,
    std::string_view last);

// Underline or strikethrough strokes for a range of a line: one stroke per stretch of glyphs in
// one font, at that font's offsets, the underline snapped to whole pixels and the edges to
// eighths.
std::vector<Stroke> decorateByFont(const decoRange& r);
// UTF-16 units and, per unit plus one at the end, the rune index it came from.
std::pair<std::u16string, std::vector<int64_t>> utf16Text(std::span<const char32_t> runes);
void appendUTF16(std::u16string& units, std::vector<int64_t>& index,
                 std::span<const char32_t> runes);

// Greedy lines over per-rune advances (a cluster's advance on its first rune): breaks at the
// segmenter's opportunities with trailing spaces hanging, or, for a word wider than the line,
// between graphemes unless words may not be broken. Width 0 or less: one line.
std::vector<std::pair<int64_t, int64_t>> breakLines(std::span<const char32_t> runes,
                                                    std::span<const float> advances, float width,
                                                    bool noBreakWords);

// The engine that stands in when no platform engine can be created: placeholder geometry,
// glyphs that draw nothing.
std::unique_ptr<engine> newStubEngine();

// The platform's engine; an error when the platform has none.
base::Result<std::unique_ptr<engine>> newPlatformEngine();

}  // namespace vexo::text
