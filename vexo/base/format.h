// Formatting helpers over fmt: quoted strings and value printing. Outside or translated text is
// never used as a format string; it is always an argument.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vexo::base {

// s as a double-quoted string literal with escapes, the way a %q verb prints it: printable
// runes as they are, \a \b \f \n \r \t \v, \xNN for invalid bytes and other control bytes,
// \uNNNN and \UNNNNNNNN for other unprintable runes.
std::string Quote(std::string_view s);

// Appends Quote(s) to out.
void AppendQuote(std::string& out, std::string_view s);

}  // namespace vexo::base
