// Frame statistics: with VEXO_FRAME_STATS set, each frame's phases are timed and a frame that
// took at least the threshold is written to the log as one line. Package-private.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vexo/ui/host.h"

namespace vexo::ui::detail {

class engine;

struct statsSetting {
  bool on = false;
  std::chrono::nanoseconds threshold{};
};

// Reads a VEXO_FRAME_STATS value; a value it cannot read is logged and means 8 ms.
statsSetting frameStatsSetting(std::string_view v,
                               const std::function<void(const std::string&)>& log);
// The process's setting, read from the environment once.
statsSetting frameStatsDefault();

// Phases of a frame: 0 build, 1 layout, 2 paint, 3 present.
struct frameStats {
  std::chrono::nanoseconds threshold{};
  Time start{}, last{};
  std::array<std::chrono::nanoseconds, 4> laps{};
  int passes = 0;
  // Allocated objects, tiny allocations, allocated bytes, collection cycles, assist seconds.
  std::array<double, 5> before{};
  uint64_t layouts = 0;
  // Where the line goes (the process log when empty) and how the process counters are read
  // (all 0 when empty: this runtime has no collector and no allocation counters).
  std::function<void(const std::string&)> log;
  std::function<std::array<double, 5>()> sample;

  std::array<double, 5> read() const;
  void begin(engine& rt);
  void lap(engine& rt, int phase);
  void end(engine& rt);
};

}  // namespace vexo::ui::detail
