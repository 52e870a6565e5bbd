#include "vexo/pdf/internal.h"

namespace vexo::pdf::detail {

// Only Windows has the runtime's PDF class.
base::Result<std::unique_ptr<engine>> openWinRT(std::string_view) { return Fail(ErrNoEngine); }

}  // namespace vexo::pdf::detail
