// The HTML named character references, sorted by the bytes of their names (generated).
#pragma once

#include <cstddef>
#include <string_view>

namespace vexo::html::detail {

struct Entity {
  const char* name;  // with or without the final ";" as the standard lists it
  const char* value;  // UTF-8
};

extern const Entity kEntities[];
extern const size_t kEntityCount;

// The UTF-8 text of the reference written exactly as name (";" included where the standard
// has it), or null.
const char* EntityNamed(std::string_view name);

}  // namespace vexo::html::detail
