// Private to the package: the check of a decoded address for characters that change how it
// reads unseen, shared by the router and the Context's navigation.
#pragma once

#include <string_view>

namespace vexo::ui::detail {

// Whether decoded text of an address holds a character that changes how the address reads
// without being seen: a C0 or C1 control, DEL, a line or paragraph separator, or a
// bidirectional control (marks, embeddings, overrides, isolates). Bytes that are not UTF-8 are
// not such characters.
bool hiddenInAddress(std::string_view decoded);

}  // namespace vexo::ui::detail
