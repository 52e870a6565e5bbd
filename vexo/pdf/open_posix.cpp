#include "vexo/pdf/engine.h"

namespace vexo::pdf {

base::Result<std::unique_ptr<engine>> openDefault(std::string_view) { return Fail(ErrNoEngine); }

}  // namespace vexo::pdf
