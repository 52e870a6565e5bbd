// Messages in the ICU MessageFormat syntax: literal text with apostrophe quoting, simple,
// number, date and time arguments, and plural, selectordinal and select arguments whose cases
// nest. Parsed once into a tree that formatting walks read-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/i18n/plural.h"
#include "vexo/i18n/value.h"

namespace vexo::i18n {

enum class nodeKind : uint8_t {
  Text = 0,
  Simple = 1,
  Pound = 2,
  Number = 3,
  Date = 4,
  Time = 5,
  Plural = 6,
  SelectOrdinal = 7,
  Select = 8,
};

struct msgCase;

struct node {
  nodeKind kind = nodeKind::Text;
  std::string text;  // literal text, or the argument name
  std::string style;
  int64_t offset = 0;
  std::vector<msgCase> cases;
};

struct msgCase {
  std::string key;  // a plural category, "=" and digits, or a select word
  Operands exact;
  std::vector<node> nodes;
};

struct Arg {
  std::string Name;
  std::string Kind;  // "", "number", "date", "time", "plural", "selectordinal", "select"
  bool operator==(const Arg&) const = default;
};

// Why a text is not a message; found on the error with base::As<SyntaxError>.
class SyntaxError : public base::ErrorDetail {
 public:
  std::string Message;  // the whole source text
  int Offset = 0;       // byte offset where the parser stood
  std::string Err;
  std::string Error() const;
};

class Message {
 public:
  // The text as stored, unformatted.
  const std::string& String() const { return source; }
  // Every distinct argument name with the kind of its first typed use.
  std::vector<Arg> Args() const;
  // The distinct case keys of the plural, selectordinal and select arguments of that name.
  std::vector<std::string> Cases(std::string_view name) const;

  // The text for a locale; a pseudo-locale formats with the source language's rules.
  std::string Format(std::string_view locale, const i18n::Args& args = {}) const;
  // The text with numbers and dates for one locale and plural rules of another.
  std::string format(std::string_view locale, std::string_view language, const i18n::Args& args) const;

  std::string source;
  std::vector<node> nodes;
};

// Any text: a malformed one gives an error carrying a SyntaxError.
base::Result<Message> parseMessage(std::string_view text);

}  // namespace vexo::i18n
