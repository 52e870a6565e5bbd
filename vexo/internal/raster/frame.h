// The frame level of the software renderer: the drawer that splits a frame into bands.
#pragma once

#include <span>
#include <vector>

#include "vexo/internal/raster/band.h"
#include "vexo/internal/scene/fold.h"

namespace vexo::raster {

struct bandJob {
  Image* dst = nullptr;
  const scene::Scene* s = nullptr;
  IRect area;
  std::span<const IRect> bounds;
  int64_t from = 0, to = 0, rows = 0;
  scene::EffectPixels* px = nullptr;
  const scene::BackdropImage* b = nullptr;
};

struct drawer {
  std::vector<renderer> rs;
  team bands;
  bandJob job;
  blurredList blurred;
  scene::TranslationFolder fold;
  // Tests and benchmarks limit the members of a run; 0 means no limit.
  int maxWorkers = 0;

  void draw(Image& img, const scene::Scene& s, const IRect& r, std::span<const IRect> bounds);
  void drawOps(Image& img, const scene::Scene& s, const IRect& area, int64_t from, int64_t to,
               std::span<const IRect> bounds, scene::EffectPixels* px,
               const scene::BackdropImage* b);
  void band(int member, int64_t part);
};

void restorePixels(const scene::Scene& s, const IRect& area, std::span<const IRect> bounds);
void drawCanvases(const scene::Scene& s);
// The members a parallel run may have at most (1 to 8); for benchmarks and tests.
void setMaxWorkers(Renderer& r, int n);

}  // namespace vexo::raster
