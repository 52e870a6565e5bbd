// The software renderer: draws a scene into premultiplied BGRA pixels on the CPU, redrawing
// only what changed since the previous frame, in horizontal bands drawn by the calling task
// and a small process-wide pool of workers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vexo/internal/scene/differ.h"
#include "vexo/internal/scene/scene.h"

namespace vexo::raster {

// The target of drawing: B, G, R, A bytes per pixel, colour premultiplied by alpha.
using Image = scene::Bitmap;

std::shared_ptr<Image> NewImage(int64_t w, int64_t h);

struct drawer;
class pixels;
class canvasCache;

// A damage-driven renderer; a new one draws everything on its first Render.
class Renderer {
 public:
  raster::Image Image;

  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the scene, redrawing only what changed since the previous call; returns the
  // rectangles drawn, valid until the next call.
  std::span<const scene::IRect> Render(const scene::Scene& s);
  // Reads what the next Render of s needs from the atlases, for a Render on another thread
  // while they take new cells.
  void Prepare(const scene::Scene& s) { diff_.Prepare(s); }
  // The next Render redraws everything.
  void Invalidate();
  // Frees the pixel memory and forgets everything.
  void Release();

 private:
  friend void Render(raster::Image& img, const scene::Scene& s);
  friend class canvasCache;
  friend void setMaxWorkers(Renderer& r, int n);
  friend void setAside(Renderer& r, bool on);

  void resize(int64_t w, int64_t h);
  bool whole(const scene::Scene& s);
  std::span<const scene::IRect> opBounds(const scene::Scene& s);

  std::unique_ptr<pixels> mem_;
  std::unique_ptr<drawer> d_;
  // The renderings of the canvases the last frame showed.
  std::unique_ptr<canvasCache> canvases_;
  scene::Differ diff_;
  std::vector<scene::IRect> damage_;
};

// Draws the scene once, whole, into a caller-owned image of any size (not resized).
void Render(Image& img, const scene::Scene& s);

// Hit test of a rounded rectangle; points on the right and bottom edges are outside.
bool Contains(const scene::Rect& r, const std::array<float, 4>& radii, bool continuous, float x,
              float y);

// The coverage mask of a stack of clip shapes over an integer pixel area: pixels
// (0, 0, 0, coverage). dst is reused (resized when needed) when given.
std::shared_ptr<scene::Image> ClipMask(std::shared_ptr<scene::Image> dst,
                                       std::span<const scene::ClipShape> clips,
                                       const scene::IRect& area);

}  // namespace vexo::raster
