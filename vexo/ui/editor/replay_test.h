// What a reader of the change log does with one change list: the text before it, with each
// changed range taken from the text after it.
#pragma once

#include <string>

#include "vexo/ui/editor/buffer.h"

namespace vexo::editor {

inline std::string replay(const std::string& before, const std::string& after,
                          const changeList& l) {
  std::string out;
  int64_t at = 0;
  for (const change& c : l) {
    out.append(before, at, c.oldStart - at);
    out.append(after, c.newStart, c.newEnd - c.newStart);
    at = c.oldEnd;
  }
  return out.append(before, at);
}

}  // namespace vexo::editor
