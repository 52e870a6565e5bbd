// Extended autolinks: "www." links, http(s) and ftp URLs, and e-mail addresses as links
// without angle brackets.
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {

bool InlineParser::wwwLink() { return false; }
bool InlineParser::urlLink() { return false; }
void InlineParser::emailLinks(int32_t) {}

}  // namespace vexo::ui::markdown::parser::detail
