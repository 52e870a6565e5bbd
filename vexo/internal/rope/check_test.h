// Checks a rope's structure for the tests: node kinds, summaries, AVL balance and leaf sizes.
#pragma once

#include <string>

#include "vexo/internal/rope/rope.h"

namespace vexo::rope {

// Empty when n is a well-formed rope; otherwise what is wrong and where.
std::string CheckRope(const NodePtr& n);

}  // namespace vexo::rope
