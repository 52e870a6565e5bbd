// A document list of the given values, as strokes hold their points.
#pragma once

#include <utility>
#include <vector>

#include "internal/doc/canvas.h"

namespace plenith::ink::testing {

inline doc::List<float> listOf(std::vector<float> v) { return doc::List<float>(std::move(v)); }

}  // namespace plenith::ink::testing
