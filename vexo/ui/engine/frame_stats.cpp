// Frame statistics (frame_stats.h).
#include "vexo/ui/engine/frame_stats.h"

#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "vexo/base/env.h"
#include "vexo/base/format.h"
#include "vexo/base/log.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

using namespace std::chrono_literals;

namespace {

std::string trimmed(std::string_view v) {
  size_t a = 0, b = v.size();
  while (a < b && std::isspace(static_cast<unsigned char>(v[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(v[b - 1]))) --b;
  return std::string(v.substr(a, b - a));
}

std::string ms(std::chrono::nanoseconds d) {
  return fmt::format("{:.1f}", std::chrono::duration<double, std::milli>(d).count());
}

}  // namespace

// Words are matched on the trimmed, lowercased text, so " Off " turns statistics off, while
// numbers are parsed from the trimmed text as milliseconds: "2.5" gives 2,500,000 ns. "all" and
// "0.0" both mean on with threshold 0, but a plain "0" is caught earlier and means off.
statsSetting frameStatsSetting(std::string_view v,
                               const std::function<void(const std::string&)>& log) {
  std::string t = trimmed(v);
  std::string lower = t;
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (lower.empty() || lower == "0" || lower == "no" || lower == "off" || lower == "false") {
    return {};
  }
  if (lower == "1" || lower == "on" || lower == "yes" || lower == "true") return {true, 8ms};
  if (lower == "all") return {true, 0ns};
  double m = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), m, std::chars_format::fixed);
  // The number must use up the whole text: fixed format stops at the "e" of "1e3", which is
  // therefore refused. NaN fails m >= 0, and the upper bound keeps the nanosecond count within
  // int64_t for the cast below.
  if (ec == std::errc() && end == t.data() + t.size() && m >= 0 && m * 1e6 < 9e18) {
    return {true, std::chrono::nanoseconds(int64_t(m * 1'000'000))};
  }
  std::string line = fmt::format(
      "vexo: VEXO_FRAME_STATS={} is not a number of milliseconds: logging frames over 8 ms",
      base::Quote(std::string(v)));
  if (log) log(line);
  else base::LogLine(line);
  return {true, 8ms};
}

statsSetting frameStatsDefault() {
  // Initialized on the first call and kept, so a later change of the environment has no effect; an
  // unset variable leaves statistics off.
  static const statsSetting s = [] {
    auto v = base::LookupEnv("VEXO_FRAME_STATS");
    return v ? frameStatsSetting(*v, nullptr) : statsSetting{};
  }();
  return s;
}

std::array<double, 5> frameStats::read() const { return sample ? sample() : std::array<double, 5>{}; }

// Takes the baselines that end() subtracts from. Setting start and last to the same instant makes
// the first lap count from the frame's start.
void frameStats::begin(engine& rt) {
  before = read();
  layouts = rt.text->LayoutsMade();
  laps = {};
  passes = 0;
  start = last = rt.now();
}

void frameStats::lap(engine& rt, int phase) {
  Time t = rt.now();
  // Adds rather than assigns, so a phase that runs again in a later pass sums up. phase indexes
  // laps unchecked and must be 0 to 3.
  laps[size_t(phase)] += t - last;
  last = t;
}

void frameStats::end(engine& rt) {
  Time t = rt.now();
  auto total = t - start;
  // A frame exactly at the threshold is reported, and threshold 0 reports every frame. The time
  // was taken above, so reading the counters and formatting are not charged to the frame.
  if (total < threshold) return;
  std::array<double, 5> now = read(), d{};
  for (size_t i = 0; i < d.size(); ++i) d[i] = now[i] - before[i];
  // Each lap starts where the one before ended, so this remainder is the time from the last lap to
  // the end of the frame.
  auto other = total - laps[0] - laps[1] - laps[2] - laps[3];
  std::string way;
  if (auto* p = dynamic_cast<FramePathHost*>(rt.host)) way = p->framePath();
  if (way.empty()) way = "not shown";
  // A single pass is the normal case and adds nothing to the line; 0 passes means the frame was
  // painted without a build.
  std::string passText = passes == 1   ? ""
                         : passes == 0 ? " (painted again)"
                                       : fmt::format(" ({} passes)", passes);
  // d[3] is a count of cycles and d[4] is in seconds, hence the factor 1000 for milliseconds.
  std::string gc = d[3] > 0 || d[4] > 0
                       ? fmt::format("GC: {:.0f} cycles ended, {:.1f} ms of assists", d[3],
                                     d[4] * 1000)
                       : "no GC";
  std::string line = fmt::format(
      "vexo: frame {} took {} ms: build {}{}, layout {}, paint {}, present {} ({}), other {}; "
      "meanwhile the process made about {:.0f} allocations, {:.1f} KB, {} text layouts; {}",
      rt.frame, ms(total), ms(laps[0]), passText, ms(laps[1]), ms(laps[2]), ms(laps[3]), way,
      ms(other), d[0] + d[1], d[2] / 1024, rt.text->LayoutsMade() - layouts, gc);
  if (log) log(line);
  else base::LogLine(line);
}

}  // namespace vexo::ui::detail
