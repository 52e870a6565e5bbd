// A diagnostic the host hands to a code editor: a byte range of the text with a severity and
// a message. The editor moves it through later edits of the text.
#pragma once

#include <cstdint>
#include <string>

namespace vexo::editor {

using Severity = uint8_t;
inline constexpr Severity SeverityError = 0, SeverityWarning = 1, SeverityInfo = 2,
                          SeverityHint = 3;

struct Diagnostic {
  int64_t Start = 0;
  int64_t End = 0;
  vexo::editor::Severity Severity = SeverityError;
  std::string Message;
  std::string Source;  // the producer's name
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace vexo::editor
