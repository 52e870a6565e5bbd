// Damage regions of the GPU renderer: the damage list of a frame merged into at most eight
// well-separated scissor rectangles, widened where effects read what lies around them, and
// the pipeline keys that redraw unchanged ops drawn with a different pipeline than last time.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/scissor.h"
#include "vexo/internal/scene/differ.h"

namespace vexo::gpu {

inline constexpr size_t MaxDirty = 8;
// Rectangles closer than this merge.
inline constexpr int64_t DirtyGap = 8;

// Adds r to the list, merging so that at most MaxDirty rectangles, none closer to another
// than DirtyGap pixels, remain.
void addRect(std::vector<scene::IRect>& list, scene::IRect r);

class Part {
 public:
  using Widen = std::function<std::vector<scene::IRect>(std::vector<scene::IRect>)>;

  // The result of the last Set.
  std::vector<Scissor> Rects;

  // Fills Rects from the damage of a width x height target; true when a partial redraw pays
  // (less than half the target is to be redrawn).
  bool Set(std::span<const scene::IRect> damage, int64_t width, int64_t height,
           const Widen& widen = nullptr);
  Scissor Bounds() const;
  std::string String() const;

 private:
  std::vector<scene::IRect> rects_;
  std::vector<scene::IRect> grown_;
  std::vector<scene::IRect> next_;
};

class Pipelines {
 public:
  // The key of batch j: its pixel program times 2, plus 1 for a hole batch.
  using Key = std::function<uint64_t(size_t batch)>;

  // Adds to the damage the pixel bounds of ops whose pipelines changed since the remembered
  // frame; held says whether the back buffer holds that frame.
  std::vector<scene::IRect> Damage(const Builder& b, const Key& key, const scene::Differ& d,
                                   std::vector<scene::IRect> damage, bool held);
  void Remember();
  const std::vector<uint64_t>& Keys() const { return keys_; }

 private:
  std::vector<uint64_t> keys_;
  std::vector<uint64_t> last_;
};

}  // namespace vexo::gpu
