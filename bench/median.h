// The middle of a benchmark's samples: the upper of the two middle ones for an even count, 0
// for none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vexo::bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace vexo::bench
