// The HTML named character references, sorted by the bytes of their names (generated).
#pragma once

#include <cstddef>

namespace vexo::html::detail {

struct Entity {
  const char* name;  // with or without the final ";" as the standard lists it
  const char* value;  // UTF-8
};

extern const Entity kEntities[];
extern const size_t kEntityCount;

}  // namespace vexo::html::detail
