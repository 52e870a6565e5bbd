#include "vexo/pdf/engine.h"
#include "vexo/pdf/internal.h"

namespace vexo::pdf {

base::Result<std::unique_ptr<engine>> openDefault(std::string_view data) {
  return detail::openStandIn(data);
}

}  // namespace vexo::pdf
