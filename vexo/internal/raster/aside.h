// Frames drawn aside: a renderer's frame drawn on a thread of its own, so that the thread
// that presents frames paints the next scene while the last one is drawn. The scene started
// stays alive and unchanged, and nothing else touches the renderer, until Take. The atlases
// may take new cells meanwhile (Start reads their marks first); code that moves, drops or
// rewrites what scenes draw from (atlas cells, canvases and images) waits with
// scene::AwaitReaders first, which waits for every drawer's frame under way.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <span>

#include "vexo/base/task.h"
#include "vexo/internal/raster/raster.h"

namespace vexo::raster {

class AsideDrawer {
 public:
  explicit AsideDrawer(Renderer& r);
  // Waits for the frame under way.
  ~AsideDrawer();
  AsideDrawer(const AsideDrawer&) = delete;
  AsideDrawer& operator=(const AsideDrawer&) = delete;

  // Starts drawing s, after taking the frame before; done, when set, runs on the drawing
  // thread once s is drawn.
  void Start(const scene::Scene& s, std::function<void()> done = nullptr);
  // Waits for the frame started last: true when one was started since the last Take, and
  // Damage then holds what it drew, valid until the next Start. An error of the drawing is
  // thrown here.
  bool Take();
  std::span<const scene::IRect> Damage() const { return damage_; }
  // Waits until the frame under way is drawn, without taking it.
  void Await();
  // Await, when the frame under way is drawn from s.
  void Await(const scene::Scene& s);

 private:
  Renderer& r_;
  std::mutex mu_;  // guards what follows
  std::condition_variable idle_;
  bool running_ = false;
  bool untaken_ = false;
  const scene::Scene* drawn_ = nullptr;
  std::exception_ptr err_;
  std::span<const scene::IRect> damage_;
  // Last: it goes first, joining its thread.
  base::TaskPool pool_{1, 1};
};

// Whether drawing aside gains anything: the process may use more than one processor.
bool AsideHelps();

}  // namespace vexo::raster
