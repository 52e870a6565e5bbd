// What a host hands a code editor for language intelligence, and what the editor asks it:
// completion items and their requests, hover requests and inlay hints. The host answers on
// the UI thread through the State (ShowCompletions, ShowHover, SetSuggestion, SetInlays,
// SetDiagnostics); the editor filters, places and moves what it gets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "vexo/ui/editor/token.h"

namespace vexo::editor {

// What an item is: kinds 1 to 9 have icons of their own, any other shows the plain one.
using CompletionKind = uint8_t;
inline constexpr CompletionKind CompletionText = 0, CompletionKeyword = 1, CompletionFunction = 2,
                                CompletionMethod = 3, CompletionVariable = 4,
                                CompletionProperty = 5, CompletionClass = 6, CompletionModule = 7,
                                CompletionConstant = 8, CompletionSnippet = 9;
// The glyph of the kind in the menu, and the token kind that colours it.
std::string_view CompletionIcon(CompletionKind k);
TokenKind CompletionToken(CompletionKind k);

struct Completion {
  std::string Label;  // shown; inserted when Insert is empty
  std::string Detail;
  CompletionKind Kind = CompletionText;
  std::string Insert;
  std::string Documentation;  // shown for the highlighted item
  std::string FilterText;     // matched against the typed prefix instead of the label
};

struct CompletionRequest {
  int64_t Offset = 0;  // the caret
  std::string Prefix;  // the word characters before the caret
  uint64_t Version = 0;
  bool Explicit = false;  // asked for by the user, not by typing
};

struct HoverRequest {
  int64_t Offset = 0;
  uint64_t Version = 0;
};

struct Inlay {
  int64_t Offset = 0;
  std::string Text;
};

// Whether the pattern's characters occur in the candidate in order, ignoring case, and how
// well: first characters, runs, word starts and camel-case humps score high, and shorter
// candidates beat longer ones.
std::pair<int64_t, bool> fuzzyScore(std::string_view candidate, std::string_view pattern);

}  // namespace vexo::editor
