/*
 * Keeps one atomic function pointer, which AwaitReaders loads once and calls unless it is null.
 */
#include "vexo/internal/scene/readers.h"

#include <atomic>

namespace vexo::scene {

namespace {

std::atomic<void (*)()> waiter{nullptr};

}  // namespace

void SetReaderWait(void (*wait)()) { waiter.store(wait); }

void AwaitReaders() {
  if (auto* w = waiter.load()) w();
}

}  // namespace vexo::scene
