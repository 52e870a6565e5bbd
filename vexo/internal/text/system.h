// System is the one process-wide text system: it lays out text requests into cached Layouts,
// resolves fonts, and owns the mask and colour atlases that every scene draws glyphs and
// small coverage masks from. One mutex guards it; engine calls run under it.
//
// Text frames. Glyph, GlyphRun, Mask, Shares, Full, MakeRoom and TransientUses work on the
// atlases of the calling thread's innermost open frame; open frames with TextFrame, which ends
// them on every way out of its scope.
// - Window frames (a window's frame loop) draw into MaskAtlas and ColorAtlas. They nest on one
//   thread (only the outermost begin and end count) and take turns between threads: a window
//   frame, or an atlas call outside any frame, waits while another thread's window frame is
//   open.
// - An offscreen frame (cover previews, exports; on any thread) draws into atlases of its own,
//   which the frame hands out for its scenes. It never waits for a window frame, and nothing
//   it does resets, evicts, moves or grows what a window frame uses, so a window frame may
//   wait for an offscreen render to finish. Ended offscreen atlases and their caches are kept
//   for later offscreen frames.
// - A frame ends on the thread that began it, innermost first.
#pragma once

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/geometry.h"
#include "vexo/internal/scene/atlas.h"
#include "vexo/internal/scene/scene.h"
#include "vexo/internal/text/engine.h"
#include "vexo/internal/text/text.h"

namespace vexo::text {

struct GlyphImage {
  bool OK = false;
  bool Colored = false;
  bool Subpixel = false;
  bool Thin = false;
  uint16_t X = 0, Y = 0, W = 0, H = 0;
  float Left = 0, Top = 0;
  // A mask's cell on the frame's page MaskPages()[Page - 1]; 0 for a cell of the mask atlas.
  uint8_t Page = 0;
  bool inColor() const { return Colored || Subpixel; }
  bool operator==(const GlyphImage&) const = default;
};

// One glyph of a batch: its font, id, device pen x and shade.
struct GlyphAsk {
  const text::Font* Font = nullptr;
  uint32_t ID = 0;
  float X = 0;
  text::Shade Shade = 0;
};

enum class FrameKind { Window, Offscreen };

// The calling thread's innermost text frame at one moment, read under one lock: what
// AtlasEpoch, TransientUses, Full, JoinsGlyphs and TextParams give, and whether MaskPages
// has pages.
struct FrameState {
  scene::TextParams Params;
  uint64_t Epoch = 0;
  uint64_t TransientUses = 0;
  bool Joins = false;
  bool Full = false;
  bool Paged = false;
};

struct FontMetrics {
  float Ascent = 0, Descent = 0, LineHeight = 0;
  bool operator==(const FontMetrics&) const = default;
};

// What a Mask draw function returns: w x h coverage bytes, rows without gaps.
struct MaskPixels {
  int64_t W = 0, H = 0;
  std::vector<uint8_t> Pix;
};

class System {
 public:
  // A system over the engine that make returns on first need (the platform's engine, else the
  // stub). Tests hand in their own engine.
  using EngineFactory = std::function<std::unique_ptr<engine>()>;
  explicit System(EngineFactory make = nullptr);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // The cached layout for a request, shared with every caller of an equal request; the layout
  // of no text when the memory for it runs out.
  std::shared_ptr<const text::Layout> Layout(const Params& p);
  // Lays the request out without the cache; throws std::bad_alloc when memory runs out.
  std::shared_ptr<text::Layout> Shape(const Params& p);
  FontMetrics Metrics(const Style& s);
  void SetLanguage(const std::string& lang);
  std::string Language();
  void SetUIFamily(const std::string& family);
  void SetFontRendering(const std::string& a, const std::string& b, const std::string& c);
  void UseJustify();
  base::Result<void> RegisterFont(std::span<const uint8_t> data, const std::string& alias);
  std::vector<FontFamily> FontFamilies();
  void Preload();
  uint64_t LayoutsMade();
  uint64_t Generation();

  // The frame cycle and the atlases (see the top of this file; TextFrame pairs the calls).
  // BeginFrame gives the Generation the frame began in.
  uint64_t BeginFrame(FrameKind kind = FrameKind::Window);
  FrameState State();
  GlyphImage Glyph(const Font* font, uint32_t id, float scale, float x, Shade shade,
                   bool subpixel);
  // The images of many glyphs under one lock: out[i] is what Glyph gives for asks[i]; out
  // must be as long as asks.
  void Glyphs(std::span<const GlyphAsk> asks, float scale, bool subpixel, std::span<GlyphImage> out);
  // A mark of the atlases of the calling thread's innermost frame: glyph images handed out
  // under an equal mark are still where they were. Images reused this way are not marked as
  // used, so room made later may evict them first; the frame painted again after making room
  // finds another mark.
  uint64_t AtlasEpoch();
  // A mask that finds no room in the mask atlas once the frame has made room twice (the
  // frame's last paint) goes to a page of the frame's own, where a scene draws it from
  // (Scene::MaskPages); pages are new in every frame and after every MakeRoom.
  GlyphImage Mask(uint64_t hash, const std::function<MaskPixels()>& draw);
  // The same for a w x h mask whose size is known before it is drawn: once the mask atlas has
  // run out of room in this frame, a mask not yet cached is only counted for MakeRoom, not
  // drawn, since what is drawn after that point is dropped when room is made.
  GlyphImage Mask(uint64_t hash, int64_t w, int64_t h, const std::function<MaskPixels()>& draw);
  // A baseline on the nearest whole device pixel, halves away from zero, as std::round gives
  // it for every float: the engines all snap so (their contract), and a text's paint asks for
  // one per line, so it is done here without the engine's virtual call or libm.
  static float Baseline(float y) { return base::RoundHalfAway(y); }
  scene::TextParams TextParams();
  uint64_t TransientUses();
  bool Full();
  void MakeRoom();
  // The mask pages of the calling thread's innermost frame, empty while every mask found
  // room in the mask atlas.
  std::vector<std::shared_ptr<scene::Atlas>> MaskPages();
  // Ends the calling thread's innermost frame.
  void EndFrame();
  // The mask and colour atlases of the calling thread's innermost frame (MaskAtlas and
  // ColorAtlas outside any frame).
  std::pair<std::shared_ptr<scene::Atlas>, std::shared_ptr<scene::Atlas>> FrameAtlases();

  // Joined glyph runs.
  bool JoinsGlyphs();
  bool Shares(const GlyphImage& a, float ax, float ay, const GlyphImage& b, float bx, float by);
  GlyphImage GlyphRun(const Font* font, std::span<const uint32_t> ids, std::span<const float> xs,
                      float scale, Shade shade, bool subpixel);

  // Underline or strikethrough rectangles for glyphs [i, j) of a line, in device pixels.
  std::vector<Stroke> Decorate(const text::Layout* l, int64_t line, int64_t i, int64_t j, float x,
                               float y, float scale, Decoration kind, float thickness);

  const std::shared_ptr<scene::Atlas> MaskAtlas;
  const std::shared_ptr<scene::Atlas> ColorAtlas;

  // For tests: the frame counter and the number of cached layouts and their bytes.
  uint64_t frameNumber();
  int64_t cachedLayouts();
  int64_t cachedBytes();
  // The engine (created if needed), for tests that drive it.
  engine* engineForTest();

  struct impl;

 private:
  std::unique_ptr<impl> m_;
};

// A text frame for the life of a scope: begins in the constructor, ends in the destructor,
// on the same thread.
class TextFrame {
 public:
  explicit TextFrame(System& s, FrameKind kind = FrameKind::Window);
  ~TextFrame();
  TextFrame(const TextFrame&) = delete;
  TextFrame& operator=(const TextFrame&) = delete;

  // The atlases the frame draws into: scenes painted in it refer to these.
  const std::shared_ptr<scene::Atlas>& MaskAtlas() const { return mask_; }
  const std::shared_ptr<scene::Atlas>& ColorAtlas() const { return color_; }

 private:
  System& s_;
  std::shared_ptr<scene::Atlas> mask_, color_;
};

// The process-wide system, made on first call.
System& Shared();

// Estimated bytes of a laid-out request, as the cache counts them.
int64_t layoutBytes(const text::Layout& l);

// The justification step: stretches a line to width at spaces and CJK characters; returns
// the x of the line's leftmost visible glyph and whether it stretched.
std::pair<float, bool> justifyLine(Line& line, std::span<const char32_t> runes, float width);
bool stretches(char32_t r);

}  // namespace vexo::text
