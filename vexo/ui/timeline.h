// Timelines: several tweens of one element placed against one playhead that the engine
// advances, repeats, reverses, pauses and seeks.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vexo/ui/motion.h"

namespace vexo::ui {

struct TimelineOptions {
  uint64_t Run = 0;  // a different value restarts the timeline
  int Repeat = 0;    // extra plays after the first, or RepeatForever
  bool Alternate = false;
  std::chrono::nanoseconds Delay{};
  std::chrono::nanoseconds RepeatDelay{};
  bool Paused = false;
  bool Reverse = false;
  std::optional<std::chrono::nanoseconds> Seek;  // holds the playhead here (after Delay)
  std::optional<float> Progress;                 // holds it at this share of the length
};

struct Tween {
  float From = 0, To = 0;
  std::chrono::nanoseconds Duration{};  // 0 jumps at the start time
  Easing Ease;                          // empty means EaseOut
};

enum placeKind : uint8_t { placeAfterPrevious, placeWithPrevious, placeAt, placeAtLabel };

struct Placement {
  placeKind kind = placeAfterPrevious;
  std::chrono::nanoseconds at{};
  std::string label;
};

Placement AfterPrevious(std::chrono::nanoseconds offset = {});
Placement WithPrevious(std::chrono::nanoseconds offset = {});
Placement At(std::chrono::nanoseconds t);
Placement AtLabel(std::string name, std::chrono::nanoseconds offset = {});

namespace detail {

struct timelineState {
  const void* node = nullptr;
  uint64_t frame = 0;
  int pass = 0;
  bool begun = false;
  base::Clock::Time at{};
  bool started = false, built = false, moving = false, reverse = false, holding = false;
  uint64_t run = 0;
  int64_t raw = 0, duration = 0, build = 0, t = 0;
  bool done = false, over = false, atStart = false;
  uint64_t rested = 0;
  std::vector<std::pair<std::string, int64_t>> labels;
  int64_t prevStart = 0, prevEnd = 0;
  bool* animating = nullptr;

  void begin(const motionFrame& f, int pass, const TimelineOptions& o);
  void tick(const motionFrame& f, const TimelineOptions& o);
  void cue(const motionFrame& f, const TimelineOptions& o);
  int64_t place(const Placement& p) const;
};

void checkTimeline(const TimelineOptions& o);

}  // namespace detail

// The handle of one build; a missing handle answers neutrally.
class Timeline {
 public:
  Timeline() = default;
  explicit Timeline(detail::timelineState* st) : st_(st) {}

  bool Valid() const { return st_ != nullptr; }
  // Places the tween and returns its value at the playhead.
  float Tween(const ui::Tween& w, const Placement& p = {}) const;
  void Label(const std::string& name, const Placement& p = {}) const;
  std::chrono::nanoseconds Duration() const;
  std::chrono::nanoseconds Time() const;
  float Progress() const;
  bool Settled() const;
  bool Arrived() const;

 private:
  detail::timelineState* st_ = nullptr;
};

}  // namespace vexo::ui
