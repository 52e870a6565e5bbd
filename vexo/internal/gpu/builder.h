// Builder turns the display list of one frame into the GPU's two flat lists: fixed-size
// Instance records, one per quad, and Batch runs of consecutive instances drawn with one
// pipeline state. It knows nothing of Direct3D: textures are pointer-sized handles that the
// renderer hands out through callbacks.
//
// Sections: instances and batches; the builder.
//
// Broken scenes: the builder never divides by zero, never makes a NaN vertex and keeps its
// memory proportional to the scene's op and glyph count. By rule:
// - An op whose geometry (Rect, Radii, Border, Cast, CastRadii, Blur, Gradient, Src) holds a
//   NaN, an infinity or a value beyond MaxCoordinate, or whose Opacity or transform is not
//   finite, is dropped; so is a glyph whose position or own transform is. Transforms without
//   an inverse draw nothing. A push clip with such geometry still opens a clip, with an empty
//   scissor: what it encloses is dropped and its pop stays matched.
// - Zero or negative sizes draw nothing (for images a negative source size flips the image).
// - Every float that becomes an integer (pixel edges, texel sizes, stop counts) is clamped into
//   [-PixelLimit, PixelLimit] (scissor.h) with NaN read as 0 before the conversion; the scene's
//   own size is clamped into [0, PixelLimit]. A clip's scissor stays inside its parent's.
// - A gradient draws at most MaxStops stops, a build at most MaxBuildStops in all (later
//   gradients draw transparent); stop ranges outside the scene's stops draw transparent.
// - Clips nest at most MaxClipDepth deep: deeper clips open with an empty scissor, so what they
//   enclose is dropped. At most MaxMasks clip masks are made per build; instances that would
//   need another one are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/gpu/scissor.h"
#include "vexo/internal/scene/fold.h"
#include "vexo/internal/scene/scene.h"

namespace vexo::gpu {

// ---------------------------------------------------------------------------------------
// Instances and batches
// ---------------------------------------------------------------------------------------

using Vec4 = std::array<float, 4>;
// A renderer's texture, 0 for none.
using Texture = uintptr_t;

// One instanced quad: 14 slots of four floats, slot j at byte 16 j, bound by semantic.
struct Instance {
  Vec4 Rect{};        // x, y, width, height in local pixels
  Vec4 Radii{};       // corners (negative: continuous); glyphs: text gamma ratios
  Vec4 Inner{};       // inner radii of a border, a shadow's casting box or hole; glyphs: contrast, boost
  Vec4 Color{};       // straight colour
  Vec4 Color2{};      // second colour; for stops: first stop, count, 0, 0
  Vec4 Border{};      // straight border colour
  Vec4 Grad{};        // gradient geometry or stripes
  Vec4 UV{};          // texture rectangle, border widths, casting box, hole or backdrop area
  Vec4 Clip{};        // clip rectangle or mask area
  Vec4 ClipRadii{};   // clip radii or parent mask area
  Vec4 Params{};      // kind, variant, paint or sigma, opacity
  Vec4 Transform0{};  // A, C, X, transformed 0/1
  Vec4 Transform1{};  // B, D, Y, clip mode
  Vec4 Transform2{};  // G, H, 0, 0
  bool operator==(const Instance&) const = default;
};
static_assert(sizeof(Instance) == 224, "the instance buffer's layout");

// Instance kinds (Params x).
inline constexpr float KindFill = 0, KindShadow = 1, KindGlyph = 2, KindColorGlyph = 3,
                       KindImage = 4, KindSubpixel = 5, KindEffect = 6;

// Shader classes of batches, named as in the statistics line.
enum class Class : uint8_t { General = 0, Plain, Fill, Shadow, Glyph, Subpixel, Image };
inline constexpr int ClassCount = 7;

struct Batch {
  int64_t Start = 0;
  int64_t Count = 0;
  gpu::Scissor Scissor;
  Texture Image = 0;
  Texture ClipMask = 0;
  std::shared_ptr<const scene::Effect> Effect;
  // 1-based into the builder's Backdrops, 0 for none.
  int64_t Backdrop = 0;
  // The effect op whose uniforms and textures the effect program reads.
  std::optional<scene::EffectOp> Shader;
  std::array<Texture, 4> Textures{};
  std::vector<uint32_t> Uniforms;
  bool Hole = false;
  bool Opaque = false;
  gpu::Class Class = gpu::Class::General;
  bool Continuous = false;
  // The classes of batches joined into this one, 0 when none were.
  uint32_t Joined = 0;

  uint32_t Classes() const {
    if (Joined != 0) return Joined;
    return uint8_t(Class) < 32 ? uint32_t(1) << uint8_t(Class) : 0;
  }
};

// The SHA-256 of the text with CR LF read as LF, as 64 lower-case hex digits.
std::string SourceSum(std::string_view text);

// ---------------------------------------------------------------------------------------
// The builder
// ---------------------------------------------------------------------------------------

inline constexpr int64_t MaxStops = 32;
// 1024 x 2048 texels of stops, and every stop index exact in a float.
inline constexpr int64_t MaxBuildStops = int64_t(1) << 21;
// Pixels from the origin beyond which geometry counts as broken.
inline constexpr float MaxCoordinate = float(1 << 28);
inline constexpr int64_t MaskBudget = 33554432;
inline constexpr int64_t MaxClipDepth = 1024;
inline constexpr int64_t MaxMasks = 256;

namespace detail {
struct clip;
struct clipMaskSlot;
struct band;
struct rounded;
struct Peer;
}  // namespace detail

class Builder {
 public:
  using ImageTexture = std::function<Texture(const std::shared_ptr<scene::Image>&)>;

  // Results of the last build, valid until the next build or Release.
  std::vector<Instance> Instances;
  std::vector<Batch> Batches;
  std::vector<scene::Backdrop> Backdrops;
  // Eight floats per stop: straight RGBA, position, Oklab L, a, b.
  std::vector<float> Stops;
  // For each op the index of its first instance, then the total.
  std::vector<int32_t> OpStart;
  int64_t Culled = 0;
  int64_t OpaqueCores = 0;

  // Set by the renderer around a build: the blurred copy of an image an op shows blurred.
  std::function<Texture(const std::shared_ptr<scene::Image>&, const scene::Backdrop&)>
      BlurredImage;

  // Switches, read on every build; all off by default and the renderer sets none of them.
  bool Wide = false;
  bool NoShadowSplit = false;
  bool NoRingSplit = false;
  bool NoCornerSplit = false;
  bool NoClasses = false;
  bool Classes = false;
  uint32_t GeneralClasses = 0;
  bool Opaque = false;
  bool NoCull = false;
  bool GeneralFill = false;
  bool NoClipSkip = false;
  bool ClipSkip = false;
  bool NoJoin = false;
  bool NoFold = false;

  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Builds the frame; returns the scene drawn (the folded copy or the given one). The
  // callback gives the texture of a scene image (0 for none), for the build only.
  const scene::Scene& Build(const scene::Scene& s, const ImageTexture& imageTexture);
  // (1024, rows) texels of the stops texture, (0, 0) without a whole stop texel.
  std::pair<int64_t, int64_t> StopsSize() const;
  // The largest down-sampled width and height over the backdrops.
  std::pair<int64_t, int64_t> BackdropSize() const;
  // Clears everything, switches and mask cache included.
  void Release();
  // One line for the frame statistics.
  std::string Summary() const;
  // Installs the corner splitter; nothing in the program calls it.
  void SplitCorners();

  // Pixel bytes of the cached clip masks, and how many were rasterised since the builder
  // was made (for tests and benchmarks).
  int64_t MaskBytes() const;
  int64_t MasksMade() const { return masksMade_; }

 private:
  friend struct detail::Peer;
  using clip = detail::clip;

  // Clips and masks.
  void markEnclosing(const scene::Scene& s);
  clip pushed(const clip& parent, const scene::Op& op, bool encloses) const;
  // The same onto a stack of depth clips: past the deepest clip a push shows nothing.
  clip pushedOnto(size_t depth, const clip& parent, const scene::Op& op, bool encloses) const;
  bool prepare(Instance& in, const scene::Affine& t, clip& c);
  Texture clipTexture(clip& c, size_t shapes);
  void dropIdleMasks(int64_t budget);
  clip rootClip(const scene::Scene& s) const;

  // Instances into batches.
  void add(Texture tex, const scene::Affine& t, Instance in);
  void markFill(Instance& in);
  std::pair<gpu::Class, bool> classOf(const Instance& in) const;
  void joinLast();
  Vec4 addStops(const scene::Scene& s, const scene::Op& op);
  void glyphRun(const scene::Scene& s, const scene::Op& op);
  void fill(const scene::Scene& s, const scene::Op& op);
  void image(const scene::Scene& s, const scene::Op& op);
  Vec4 colorOf(const scene::Scene& s, const scene::Op& op, int which) const;

  // Fills, shadows, effects and holes.
  void addFill(const scene::Scene& s, const scene::Op& op, Instance in);
  void addShadow(const scene::Op& op, float sigma, Instance in);
  void addEffect(const scene::Scene& s, const scene::Op& op);
  void addMaskedEffect(const scene::Scene& s, const scene::Op& op, const scene::EffectOp& e,
                       clip& c);
  void addHole(const scene::Op& op);
  void addAround(const scene::Affine& t, const Scissor& core, const Instance& in);
  void addOpaque(const scene::Affine& t, const Scissor& core, const Instance& in);
  void scissorBatches(bool on, const Scissor& s);

  // Bands and corners.
  bool planBands(const Scissor& area, const detail::rounded* extent,
                 const std::vector<detail::rounded>& holes);
  void addBands(const scene::Affine& t, const Instance& in);
  void addCut(Texture tex, const scene::Affine& t, const Instance& in);
  void addCorners(Texture tex, const scene::Affine& t, const Instance& in);

  // Culling.
  void planCull(const scene::Scene& s);
  Scissor occluderOf(const scene::Scene& s, const scene::Op& op, const clip& c) const;

  Scissor topScissor() const;

  std::function<void(Builder&, const Instance&, Texture, const scene::Affine&)> cutCorners;
  std::vector<detail::band> bands_;
  std::vector<detail::band> bandsTry_;
  scene::TranslationFolder fold_;
  bool opaque_ = false;
  bool joinSmall_ = false;
  std::vector<bool> culled_;
  // The clips open at the op that planCull's backward pass is at, the root first, and their
  // scissors as floats (left, top, -right, -bottom).
  std::vector<clip> planStack_;
  std::vector<std::array<float, 4>> planEdges_;
  bool split_ = false;
  Scissor splitScissor_;
  std::vector<clip> stack_;
  std::vector<bool> encloses_;
  std::vector<int64_t> pushes_;
  // Where the push and pop clip ops are, in order (found by markEnclosing).
  std::vector<int64_t> clipOps_;
  // Made with culling on, for each entry of clipOps_: the clipOps_ index of the op it pairs
  // with (a push's pop, a pop's push) or -1, how many clips are open after it, and at a pop
  // whose clip holds no fill that may occlude and no backdrop effect, quiet.
  struct clipPair {
    int64_t other = -1;
    int64_t depth = 0;
    bool push = false;
    bool quiet = false;
  };
  std::vector<clipPair> clipPairs_;
  // The clips open during markEnclosing: clipOps_ index of the push, and whether it is busy.
  std::vector<std::pair<int64_t, bool>> openGroups_;
  std::vector<scene::ClipShape> clipShapes_;
  std::vector<detail::clipMaskSlot> maskSlots_;
  int64_t maskUsed_ = 0;
  int64_t masksThisBuild_ = 0;
  int64_t masksMade_ = 0;
  uint64_t frame_ = 0;
  const ImageTexture* imageTexture_ = nullptr;
  Texture preparedMask_ = 0;
};

}  // namespace vexo::gpu
