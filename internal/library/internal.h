// What the files of package library share.
#pragma once

#include <functional>
#include <string>

#include "internal/library/library.h"

namespace plenith::library {

// How often a name is picked again when another program takes it before the claim.
inline constexpr int kClaimAttempts = 100;

// Claims the path that pick gives (creates, or renames to it, refusing to replace); when
// another program took the name meanwhile, picks again. The claimed path.
Result<std::string> claimFree(const std::function<Result<std::string>()>& pick,
                              const std::function<Result<>(const std::string& path)>& claim);

}  // namespace plenith::library
