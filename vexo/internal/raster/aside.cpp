#include "vexo/internal/raster/aside.h"

#include <algorithm>
#include <vector>

#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/scene/readers.h"

namespace vexo::raster {

namespace {

struct drawers {
  std::mutex mu;
  std::vector<AsideDrawer*> all;
};

drawers& everyDrawer() {
  static drawers d;
  return d;
}

// What scene::AwaitReaders does once a drawer exists: waits for every frame of the process
// being drawn aside, since windows share the text atlases.
void awaitFrames() {
  drawers& d = everyDrawer();
  std::lock_guard lock(d.mu);
  for (AsideDrawer* a : d.all) a->Await();
}

}  // namespace

AsideDrawer::AsideDrawer(Renderer& r) : r_(r) {
  scene::SetReaderWait(&awaitFrames);
  drawers& d = everyDrawer();
  std::lock_guard lock(d.mu);
  d.all.push_back(this);
}

AsideDrawer::~AsideDrawer() {
  Await();
  drawers& d = everyDrawer();
  std::lock_guard lock(d.mu);
  std::erase(d.all, this);
}

void AsideDrawer::Start(const scene::Scene& s, std::function<void()> done) {
  Take();
  // Read here, on the thread that writes the atlases, while it does not.
  r_.Prepare(s);
  {
    std::lock_guard lock(mu_);
    running_ = untaken_ = true;
    err_ = nullptr;
    drawn_ = &s;
  }
  auto draw = [this, &s, done = std::move(done)] {
    std::exception_ptr err;
    std::span<const scene::IRect> damage;
    try {
      setAside(r_, true);
      damage = r_.Render(s);
    } catch (...) {
      err = std::current_exception();
    }
    setAside(r_, false);
    {
      std::lock_guard lock(mu_);
      damage_ = damage;
      err_ = err;
    }
    if (done) done();
    std::lock_guard lock(mu_);
    running_ = false;
    drawn_ = nullptr;
    idle_.notify_all();
  };
  // A pool that refuses (shutting down with the process) leaves the frame to this thread.
  if (!pool_.TryGo(draw)) draw();
}

void AsideDrawer::Await() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return !running_; });
}

void AsideDrawer::Await(const scene::Scene& s) {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [&] { return !running_ || drawn_ != &s; });
}

bool AsideDrawer::Take() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return !running_; });
  if (!std::exchange(untaken_, false)) return false;
  if (err_) std::rethrow_exception(std::exchange(err_, nullptr));
  return true;
}

bool AsideHelps() { return processors() > 1; }

}  // namespace vexo::raster
