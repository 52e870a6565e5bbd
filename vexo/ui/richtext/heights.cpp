// The height index: a Fenwick tree over the paragraph heights, with unmeasured paragraphs
// counted separately so that a new estimate costs nothing to apply.
#include <bit>

#include "vexo/ui/richtext/view.h"

namespace vexo::ui::richtext::detail {

// A height that is not above 0 means unmeasured: it is counted in `unknown` and adds nothing to
// `measured`.
void heights::reset(std::span<const float> hs) {
  size_t n = hs.size();
  // Storage more than four times the need is given back.
  if (4 * (n + 1) < measured.capacity()) {
    std::vector<double>().swap(measured);
    std::vector<int32_t>().swap(unknown);
  }
  measured.assign(n + 1, 0);
  unknown.assign(n + 1, 0);
  for (size_t i = 0; i < n; i++) {
    if (hs[i] > 0) {
      measured[i + 1] = hs[i];
    } else {
      unknown[i + 1] = 1;
    }
  }
  // Each node adds its finished sum to its parent, i plus its lowest set bit (6 to 8), so the
  // build is linear.
  for (size_t i = 1; i <= n; i++) {
    size_t j = i + (i & (~i + 1));
    if (j <= n) {
      measured[j] += measured[i];
      unknown[j] += unknown[i];
    }
  }
}

// Takes changes, not new values.
void heights::add(int64_t i, double dh, int32_t du) {
  int64_t n = count();
  for (int64_t w = i + 1; w < n + 1; w += w & -w) {
    measured[size_t(w)] += dh;
    unknown[size_t(w)] += du;
  }
}

// Sums the paragraphs before i, so 0 gives 0.
double heights::top(int64_t i) const {
  double m = 0;
  int64_t u = 0;
  for (int64_t k = std::min(i, count()); k > 0; k -= k & -k) {
    m += measured[size_t(k)];
    u += unknown[size_t(k)];
  }
  return m + double(u) * est;
}

// Descends by halving steps to the last paragraph starting at or above y. With heights 10, 20, 30
// and y = 10 the result is 1; a y past the end gives the last paragraph.
int64_t heights::at(double y) const {
  int64_t n = count();
  if (n <= 0) return 0;
  int64_t pos = 0;
  double acc = 0;
  for (int64_t s = int64_t(std::bit_floor(uint64_t(n))); s > 0; s /= 2) {
    int64_t k = pos + s;
    if (k > n) continue;
    double h = measured[size_t(k)] + double(unknown[size_t(k)]) * est;
    if (y >= acc + h) {
      pos = k;
      acc += h;
    }
  }
  return std::min(pos, n - 1);
}

std::pair<double, int64_t> heights::totals() const {
  double m = 0;
  int64_t u = 0;
  for (int64_t k = count(); k > 0; k -= k & -k) {
    m += measured[size_t(k)];
    u += unknown[size_t(k)];
  }
  return {m, u};
}

// Without measured paragraphs, size 20 gives 26.
void heights::estimate(float size) {
  auto [m, u] = totals();
  int64_t known = count() - u;
  est = known > 0 ? m / double(known) : 1.3 * double(size);
}

}  // namespace vexo::ui::richtext::detail
