// The records ReadDirectoryChangesW writes into a read's buffer, turned into watch notices.
// Portable, so that the checks on what the system wrote are tested and fuzzed everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/services.h"

namespace vexo::watchdriver {

// The notices of one completion, in the order of the records; an error when a record is
// truncated, misplaced, or names its entry with bad UTF-16 or an unknown action.
base::Result<std::vector<platform::FileWatchNotice>> ParseDirectoryChanges(
    std::span<const uint8_t> bytes, uint64_t target);

}  // namespace vexo::watchdriver
