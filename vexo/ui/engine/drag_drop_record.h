// Private to the package: what a state keeps for value drags and drops, data drops and copying.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// What a state keeps for value drags and drops, data drops and copying: few elements take
// part, so a state carries a pointer for it and a plain one's reset skips it.
struct dragDropRec {
  // The drag source's value, its producer and its item count, and the test a value target
  // applies, declared again in every pass.
  std::any dragValue;
  std::function<std::any()> dragFn;
  std::function<int64_t(const std::any&)> dragCount;
  std::function<bool(const std::any&)> accepts;
  std::any droppedValue;
  // The formats and operations the element takes from data drags in this pass, and the data
  // dropped on it (valid while the state's dataDropped is set).
  std::shared_ptr<const transfer::DropOptions> dataTarget;
  transfer::Drop droppedData;
  std::vector<std::string> droppedFiles;
  Point dropAt;
  std::function<transfer::Data(const std::vector<SelectedText>&)> copyData;
};

}  // namespace vexo::ui::detail
