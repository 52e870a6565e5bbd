// The built-in languages: for each of 32, the names and extensions that denote it, its
// comment markers, brackets and auto-closed quotes, the patterns of indentation and import
// folding, its word characters and indentation, and the line lexer that colours it. The table
// is built on first use, from any thread, and never changes after.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/regex/regex.h"
#include "vexo/ui/editor/lexer.h"
#include "vexo/ui/editor/token.h"

namespace vexo::editor {

class Snapshot;
class Highlighter;

// A pair the editor matches or closes; NotIn lists the token kinds inside which typing the
// opener does not insert the closer.
struct BracketPair {
  std::string Open;
  std::string Close;
  std::vector<TokenKind> NotIn;
  friend bool operator==(const BracketPair&, const BracketPair&) = default;
};

struct Language {
  std::string Name;                     // unique; looked up in any letter case
  std::vector<std::string> Extensions;  // ".go", lower case
  std::vector<std::string> Filenames;   // whole file names; not used by LanguageNamed
  std::string LineComment;              // empty: none
  std::pair<std::string, std::string> BlockComment;  // both empty: none
  std::vector<BracketPair> Brackets;
  std::vector<BracketPair> AutoClose;
  std::optional<regex::Regexp> IncreaseIndent;  // a matching line indents the next one
  std::optional<regex::Regexp> DecreaseIndent;  // a matching line is outdented
  std::optional<regex::Regexp> Imports;         // lines of the import block
  std::string WordChars;  // extra word characters besides letters, digits and "_"
  int64_t TabSize = 0;    // 0 or less: not set
  bool HardTabs = false;
  std::shared_ptr<const ::vexo::editor::Tokenizer> Tokenizer;  // none: plain text
  // A host's own highlighting, preferred over Tokenizer: given the buffer's text and a function
  // that repaints its views. No built-in language sets it.
  std::function<std::shared_ptr<::vexo::editor::Highlighter>(const Snapshot&, std::function<void()>)> Highlighter;
};

// The 32 built-in languages in their fixed order; every call returns the same list.
const std::vector<std::shared_ptr<const Language>>& Languages();
// The language a name, an alias ("golang", "sh") or an extension without its dot denotes, in
// any letter case and with blanks around it; none for anything else.
std::shared_ptr<const Language> LanguageNamed(std::string_view name);

}  // namespace vexo::editor
