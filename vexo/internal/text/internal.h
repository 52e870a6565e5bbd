// The state of System, shared by the files that implement its parts.
#pragma once

#include <array>
#include <atomic>
#include <list>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "vexo/internal/text/system.h"

namespace vexo::text {
namespace detail {

// Request equality for the cache: floats compare by bit pattern so that a NaN field still
// finds its own entry instead of piling up new ones.
struct paramsHash {
  size_t operator()(const Params* p) const;
};
struct paramsEq {
  bool operator()(const Params* a, const Params* b) const;
};

struct styleKeyHash {
  size_t operator()(const Style& s) const;
};

struct glyphKey {
  const Font* font = nullptr;
  uint32_t id = 0;
  uint32_t scale = 0;
  uint8_t subX = 0;
  Shade shade = 0;
  bool subpixel = false;
  bool operator==(const glyphKey&) const = default;
};
struct glyphKeyHash {
  size_t operator()(const glyphKey& k) const;
};
struct placeKey {
  const Font* font = nullptr;
  uint32_t scale = 0;
  bool subpixel = false;
  bool operator==(const placeKey&) const = default;
};
struct placeKeyHash {
  size_t operator()(const placeKey& k) const;
};
struct runKey {
  const Font* font = nullptr;
  std::string key;
  bool operator==(const runKey&) const = default;
};
struct runKeyHash {
  size_t operator()(const runKey& k) const;
};

struct atlasEntry {
  GlyphImage image;
  uint64_t used = 0;
  std::shared_ptr<const Font> pin;  // keeps the keyed font's address from being reused
};

struct placement {
  int n = 1;
  bool round = true;
};

struct markKey {
  Style style;
  std::string mark;
  bool rtl = false;
  bool operator==(const markKey&) const = default;
};
struct markKeyHash {
  size_t operator()(const markKey& k) const;
};

struct cachedLayout {
  Params key;
  std::shared_ptr<text::Layout> layout;
  uint64_t used = 0;
  int64_t bytes = 0;
};

// The soft-hyphen state of one paragraph.
struct hyphens {
  engine* eng = nullptr;
  Style base;
  std::span<const Span> spans;
  std::unordered_map<size_t, std::vector<text::Glyph>> glyphs;
  std::vector<std::shared_ptr<const Font>> fonts;
  std::vector<bool> breaks;
  bool haveBreaks = false;

  const std::vector<text::Glyph>& at(int64_t i);
  float width(int64_t i);
  float lineWidth(const shapedLine& l, std::span<const char32_t> para, int64_t idx);
  std::vector<text::Glyph> glyphsAt(int64_t i, bool rtl, float x);
  bool opportunity(std::span<const char32_t> para, int64_t pos);
  void place(shapedLine& l, std::span<const char32_t> para, bool hyphenate, bool rtl);
};

// A direct-mapped front for the glyph map: most glyphs of a frame were looked up in the last
// ones, and a slot compare is cheaper than hashing into the map. Entries point into the map,
// whose nodes stay put until erased; every erase clears the front.
struct glyphFront {
  struct slot {
    glyphKey key;
    atlasEntry* entry = nullptr;
  };
  static constexpr size_t size = 512;
  std::array<slot, size> slots{};

  static size_t index(const glyphKey& k) {
    uint64_t h = (reinterpret_cast<uintptr_t>(k.font) >> 4) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.id) << 16 | uint64_t(k.subX) << 8 | k.shade) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(k.scale) * 0x165667B19E3779F9ull ^ uint64_t(k.subpixel);
    return size_t(h >> 55) & (size - 1);
  }
  atlasEntry* find(const glyphKey& k) {
    slot& s = slots[index(k)];
    return s.entry && s.key == k ? s.entry : nullptr;
  }
  void put(const glyphKey& k, atlasEntry* e) { slots[index(k)] = {k, e}; }
  void clear() { slots.fill({}); }
};

// The two atlases and the image caches drawn into them, with the frame counter their
// `used` marks refer to. Window frames share one set; an offscreen frame has its own.
struct atlasSet {
  std::shared_ptr<scene::Atlas> atlases[2];
  std::unordered_map<glyphKey, atlasEntry, glyphKeyHash> glyphs;
  glyphFront front;  // cleared whenever glyphs loses an entry
  // Changes, unique among all sets, whenever a glyph image handed out may have moved or gone.
  uint64_t epoch;
  std::unordered_map<runKey, atlasEntry, runKeyHash> runs;
  std::unordered_map<uint64_t, atlasEntry> masks;
  std::unordered_map<uint64_t, GlyphImage> transient;
  std::unordered_map<uint64_t, uint64_t> recent;
  // Masks past the mask atlas's room in the frame's last paint, on pages of their own.
  std::vector<std::shared_ptr<scene::Atlas>> pages;
  std::unordered_map<uint64_t, GlyphImage> paged;
  uint64_t transientUses = 0;
  bool full[2] = {false, false};
  int64_t want[2] = {0, 0};
  int64_t wantSize[2][2] = {{0, 0}, {0, 0}};
  int64_t failed = 0;
  int rooms = 0;
  uint64_t frame = 0;
  // The windows' set: a frame drawn aside may read its atlases while the next is painted.
  bool shared = false;
  // The mask atlas still holds the frame before's transient cells, which a frame drawn aside
  // may read: their room is taken back at its first need.
  bool oldTransient = false;

  atlasSet();
  atlasSet(std::shared_ptr<scene::Atlas> mask, std::shared_ptr<scene::Atlas> color);
  void begin();
  void end();
  std::optional<std::pair<int64_t, int64_t>> alloc(bool color, int64_t w, int64_t h);
  void leftOut(int a, int64_t w, int64_t h);
  void makeRoom(int a, bool force);
  // Whether masks that find no room go to pages: the frame has made room twice.
  bool paging() const { return rooms >= 2; }
  // A cell of w x h on the last page, grown up to the atlas bound, else on a new one; its page
  // number (from 1) and position, or none past the last page number.
  std::optional<std::tuple<uint8_t, int64_t, int64_t>> pageCell(int64_t w, int64_t h);
  void dropPages();
  // Before cells move or go (growing, re-packing, starting over): waits for frames drawn
  // aside from a shared set.
  void awaitReaders() const;
  void dropOldTransient();
  // A cell kept past the frame in atlas a, the frame before's transient room taken back if
  // it is needed; none when even that leaves no room.
  std::optional<std::pair<int64_t, int64_t>> allocKept(int a, int64_t w, int64_t h);
  // Glyph images handed out so far may move or go: the front forgets them, the epoch moves on.
  void glyphsMove();
};

}  // namespace detail

struct System::impl {
  std::mutex mu;
  EngineFactory make;
  std::unique_ptr<engine> eng;
  fontForgetter* forgetter = nullptr;  // eng as one, found once when it is made
  std::string uiFamily;
  std::optional<std::array<std::string, 3>> rendering;
  std::vector<FontFamily> families;
  bool listed = false;
  uint64_t familiesGen = 0;
  std::string lang;
  std::unordered_map<Style, std::shared_ptr<const Font>, detail::styleKeyHash> fonts;

  std::list<detail::cachedLayout> recency;  // oldest first
  std::unordered_map<const Params*, std::list<detail::cachedLayout>::iterator,
                     detail::paramsHash, detail::paramsEq>
      layouts;
  int64_t layoutBytes = 0;
  uint64_t made = 0;
  uint64_t gen = 0;

  std::unordered_map<detail::placeKey, detail::placement, detail::placeKeyHash> places;
  // The last placement looked up: a text's glyphs share one font and scale, so most lookups
  // repeat it.
  detail::placeKey lastPlaceKey;
  detail::placement lastPlace;
  bool lastPlaceOK = false;
  bool subpixel = false;

  // Window frames share `window`; its owner is the thread whose window frame is open.
  detail::atlasSet window;
  std::condition_variable windowFree;
  std::thread::id windowOwner;
  int windowDepth = 0;
  // Every open frame, innermost last for each thread; offscreen frames own their set.
  struct openFrame {
    std::thread::id thread;
    detail::atlasSet* set = nullptr;
    std::unique_ptr<detail::atlasSet> own;
  };
  std::vector<openFrame> open;
  // Sets of ended offscreen frames, kept with their caches for the next ones.
  std::vector<std::unique_ptr<detail::atlasSet>> spare;

  std::vector<int64_t> starts;
  std::vector<float> advances;
  std::vector<char32_t> ellipsized;
  std::unordered_map<detail::markKey, float, detail::markKeyHash> marks;
  std::function<std::pair<float, bool>(Line&, std::span<const char32_t>, float)> justify;

  engine& engineLocked();
  std::shared_ptr<const Font> font(const Style& s);
  FontMetrics metricsOf(const Font* f, const Style& s);
  void clearLayouts();
  void removeLayout(std::list<detail::cachedLayout>::iterator it);
  void useLayout(std::list<detail::cachedLayout>::iterator it);
  std::shared_ptr<const text::Layout> cachedLayoutFor(const Params& p);
  void endFrameEviction();
  // The set of the calling thread's innermost frame; without one, the window set once no
  // other thread has a window frame open.
  detail::atlasSet& current(std::unique_lock<std::mutex>& lk);
  openFrame* innermost();
  void waitWindow(std::unique_lock<std::mutex>& lk);
  // Drops every set's glyph and run images and the placements (fonts went away).
  void forgetGlyphs();

  // Layout (paragraphs, lines, ellipsis).
  std::shared_ptr<text::Layout> layout(const Params& p);
  // The layout of no text in p's style, for a request the memory ran out on.
  std::shared_ptr<text::Layout> emptyLayout(const Params& p);
  std::vector<shapedLine> breakLines(std::span<const char32_t> para, std::span<const Span> spans,
                                     bool rtl, bool noBreakWords, float width, float indent,
                                     const Style& base, detail::hyphens* hy);

  // Atlases.
  GlyphImage rasterize(detail::atlasSet& a, const Font* f, uint32_t id, float scale,
                       float phase, Shade shade, bool subpixel);
  struct phase {
    int k = 0, n = 1;
    int carry = 0;
  };
  phase place(const Font* f, bool subpixel, float scale, float x);
  detail::placement placementOf(const Font* f, bool subpixel, float scale);
  static phase phaseAt(const detail::placement& pl, float x);
  GlyphImage glyphLocked(detail::atlasSet& a, const Font* font, uint32_t id, float scale, float x,
                         Shade shade, bool subpixel);
  // The image under a key whose shade and sub-pixel flag are already resolved.
  GlyphImage glyphKeyed(detail::atlasSet& a, const detail::glyphKey& key, const phase& ph,
                        float scale);
};

namespace detail {

Shade shadeFor(const Font* f, Shade s);
uint32_t scaleKey(float scale);

// Paragraph helpers.
bool isRTL(std::span<const char32_t> runes, bool def);
// Raises each span's end to at least the one before it, as spans are read (a span starts where
// the previous one ended); spansIn, spanIndex and spanAt take spans in that form.
void monotonic(std::vector<Span>& spans);
std::vector<Span> spansIn(std::span<const Span> spans, int64_t start, int64_t end);
size_t spanIndex(std::span<const Span> spans, int64_t i);
const Span* spanAt(std::span<const Span> spans, int64_t i);

// Line-break opportunities: flag k says a line may break before rune k.
void lineBreaks(std::vector<bool>& flags, std::span<const char32_t> runes);

}  // namespace detail
}  // namespace vexo::text
