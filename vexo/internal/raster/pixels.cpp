/*
 * Backs b_ with mapped pages or heap_, and uses mapped_ to release the right one; a repeated free
 * does nothing.
 */
#include "vexo/internal/raster/pixels.h"

namespace vexo::raster {

pixels::pixels(size_t n) : n_(n) {
  if (n == 0) return;
  b_ = mapPages(n);
  if (b_) {
    mapped_ = true;
    return;
  }
  heap_ = std::make_unique<uint8_t[]>(n);
  b_ = heap_.get();
}

void pixels::free() {
  if (mapped_ && b_) unmapPages(b_, n_);
  heap_.reset();
  b_ = nullptr;
  n_ = 0;
  mapped_ = false;
}

}  // namespace vexo::raster
