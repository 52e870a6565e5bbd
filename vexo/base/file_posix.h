// POSIX-only pieces of the file layer that tests reach directly.
#pragma once

#include <string>

#include "vexo/base/error.h"

namespace vexo::base::detail {

// The no-replace rename of file systems without renameat2's RENAME_NOREPLACE: a hard link to
// the new name (which fails when it exists), then removal of the old name.
Result<> renameNoReplaceByLink(const std::string& from, const std::string& to);

}  // namespace vexo::base::detail
