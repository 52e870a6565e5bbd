// What the files of package library share.
#pragma once

#include <functional>
#include <string>

#include "internal/library/library.h"

namespace plenith::library {

// How often a name is picked again when another program takes it before the claim.
inline constexpr int kClaimAttempts = 100;

}  // namespace plenith::library
