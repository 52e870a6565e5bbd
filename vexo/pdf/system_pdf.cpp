// The system engine's arithmetic and its wait, apart from the runtime calls so that both builds
// test them.
#include <algorithm>

#include "vexo/pdf/internal.h"

namespace vexo::pdf::detail {

base::Result<bool> awaitStatus(const std::function<std::optional<asyncStatus>()>& status,
                               const base::Clock& clock,
                               const std::function<void(std::chrono::nanoseconds)>& sleep,
                               std::chrono::nanoseconds limit) {
  using namespace std::chrono_literals;
  const auto start = clock.Now();
  std::chrono::nanoseconds pause = 100us;
  for (;;) {
    const std::optional<asyncStatus> s = status();
    if (!s) return false;
    if (*s != asyncStatus::started) return *s == asyncStatus::completed;
    // The runtime gives no time limit of its own: a render that never ends would hold the
    // engine's one thread, and with it every document of the process, for ever.
    if (clock.Now() - start >= limit) return Fail(errWindowsPdf);
    sleep(pause);
    pause = std::min<std::chrono::nanoseconds>(pause * 2, 5ms);
  }
}

Size dipsToPoints(float w, float h) {
  return {static_cast<double>(w) / (4.0 / 3.0), static_cast<double>(h) / (4.0 / 3.0)};
}

dipRect sourceRect(base::IRect r, double scale) {
  const float t = static_cast<float>((4.0 / 3.0) / scale);
  return {static_cast<float>(r.MinX) * t, static_cast<float>(r.MinY) * t,
          static_cast<float>(r.Dx()) * t, static_cast<float>(r.Dy()) * t};
}

}  // namespace vexo::pdf::detail
