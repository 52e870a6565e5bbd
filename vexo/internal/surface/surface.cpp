/*
 * Tells whether a drag brings files; the flag answers first, so the formats are searched only
 * without it.
 */
#include "vexo/internal/surface/surface.h"

#include <algorithm>

namespace vexo::surface {

bool CarriesFiles(const platform::DataDragEvent& drag) {
  if (drag.HasFiles) return true;
  const auto& f = drag.Offer.Formats;
  return std::find(f.begin(), f.end(), transfer::Format::FileList) != f.end();
}

}  // namespace vexo::surface
