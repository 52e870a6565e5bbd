// The parts of presentation that need no device: how the swap chain's buffers follow the
// window's size (generous while it changes, exact once it settles) and the frame-latency gate
// over the swap chain's waitable object. The Direct3D renderer drives them with the real
// objects; tests drive them with a fake object, a fake clock and tasks run by hand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"

namespace vexo::gpu {

using namespace std::chrono_literals;

// After the last size change: the settle timer repaints after SettleTime, and a frame at an
// unchanged size at least half of it later shrinks the buffers to the exact size.
inline constexpr std::chrono::nanoseconds SettleTime = 1s;

// What a frame of a given size asks of the swap chain.
struct Fit {
  enum Kind { None, Buffers, Source };
  Kind What = None;
  int64_t BW = 0, BH = 0;  // Buffers: their size
  int Count = 2;           // Buffers: their number
  bool Arm = false;        // (re)start the settle timer
};

// The buffer sizing of one swap chain. Next updates the state as if its answer was carried out.
struct Sizer {
  bool Made = false;      // a swap chain exists
  bool Chain2 = false;    // it has a source size (IDXGISwapChain2)
  bool Composed = false;  // a composition swap chain
  bool Unscaled = false;  // a window swap chain made with DXGI_SCALING_NONE
  int64_t W = 0, H = 0;   // the window's size last fitted
  int64_t BW = 0, BH = 0; // the buffers' size
  bool Resizing = false;  // oversized buffers while the size changes
  base::Clock::Time ResizedAt{};

  Fit Next(int64_t w, int64_t h, base::Clock::Time now);
  // Whether the source size is set at all, and to what.
  bool SetsSource() const { return Chain2 && !Composed; }
  std::pair<int64_t, int64_t> SourceSize() const {
    if (Composed || Unscaled) return {BW, BH};
    return {W, H};
  }
};

// The swap chain's frame-latency waitable object.
class Waitable {
 public:
  virtual ~Waitable() = default;
  // Waits up to timeout for a signal; true when one came (and was consumed).
  virtual bool Wait(std::chrono::nanoseconds timeout) = 0;
};

// The frame-latency gate: each present spends one signal of the object, which counts the
// frames the swap chain can still queue. Without an object it is always open. The one wait
// task runs through spawn and touches only this record; then runs on that task and should
// only post to the UI thread.
class Latency {
 public:
  using Spawn = std::function<void(std::function<void()>)>;
  static constexpr std::chrono::nanoseconds TaskWait = 1000ms;

  ~Latency() { Release(); }

  // The object (none: the gate stays open) and how tasks are started (base::Go when empty).
  void Reset(std::shared_ptr<Waitable> object, Spawn spawn);
  bool Has() const { return object_ != nullptr; }

  // Whether a present may happen now: polls the object unless a signal is held or a task runs.
  bool Ready();
  // Runs then once the object signals (or the task's wait lapses); the last call wins.
  void WaitThen(std::function<void()> then);
  // Before a present, on the UI thread: true when it may happen. Never waits for a running
  // task and waits at most `most` (one refresh period) for a signal; false then means skip the
  // present and wait for the gate. After a lapsed task wait it does not wait again.
  bool Take(std::chrono::nanoseconds most);
  // Drops then and waits for a running task; the gate is closed for good.
  void Release();

  // Read by tests.
  bool Waiting();
  bool Lapsed();

 private:
  std::shared_ptr<Waitable> object_;
  Spawn spawn_;
  std::mutex mu_;  // guards what follows
  std::condition_variable done_;
  bool token_ = false, waiting_ = false, lapsed_ = false;
  std::function<void()> then_;
};

// The display's refresh, waited for off the UI thread: flush (DwmFlush) runs on a task of its
// own, and the wait lasts at least MinRefresh and about MaxRefresh at most whatever the
// compositor does; a flush still blocked then finishes unobserved.
inline constexpr std::chrono::nanoseconds MinRefresh = 16'666'666ns;
inline constexpr std::chrono::nanoseconds MaxRefresh = 66'666'664ns;
void WaitRefresh(base::Clock& clock, std::function<void()> flush, const Latency::Spawn& spawn);

// What the pacer asks of the swap chain.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Presents the drawn frame with the sync interval: "d3d11: present failed: …" on failure.
  virtual base::Result<void> Present(int sync) = 0;
  // Waits on the UI thread until the compositor has shown the frame (after a size change).
  virtual void Flush() = 0;
};

// When a renderer's frames reach the screen: at once, or when the latency gate opens, and
// after a frame with nothing to draw not before the display's next refresh. Results of the
// waits come back only through Post, and posted work holds the pacer, so it never outlives
// it; after Release it does nothing.
class Pacer : public std::enable_shared_from_this<Pacer> {
 public:
  using Post = std::function<void(std::function<void()>)>;
  Pacer(Presenter& chain, Latency& gate) : chain_(chain), gate_(gate) {}

  Post post;                         // the host's; none: every present happens at once
  Latency::Spawn spawn;              // starts the refresh wait's task (base::Go when empty)
  std::function<void()> refreshWait; // the display's refresh, off the UI thread
  std::chrono::nanoseconds period = MinRefresh;  // the display's refresh period
  std::weak_ptr<void> owner;         // kept alive by posted work (the renderer)

  // Before a frame is drawn: a pending frame is presented first; a deferred failure is
  // returned (and cleared), and then the frame is not drawn.
  base::Result<void> Begin();
  // After the frame: drawn or nothing to draw, and whether its size changed.
  base::Result<void> End(bool drawn, bool resized);
  // True when neither a deferred present nor a refresh wait runs; else wake is kept (the last
  // call wins) and called once, on the UI thread, when the wait ends.
  bool Ready(std::function<void()> wake);
  void Release();

  // Read by tests.
  bool pending = false, refreshing = false, released = false;
  int64_t presents = 0, skipped = 0;

 private:
  // False: skipped until the gate opens.
  base::Result<bool> present(int sync);
  void presentPending();
  void refreshed();
  void defer();
  void wakeUp();

  Presenter& chain_;
  Latency& gate_;
  std::optional<base::Error> failed_;
  std::function<void()> wake_;
};

}  // namespace vexo::gpu
