// The code editor's own Theme: every colour it paints with and a style per token kind. A host
// may fill in only some colours; the editor completes them from DefaultTheme, which derives
// the rest from the window's ui Theme. A colour whose bytes are all zero is unset.
#pragma once

#include <array>

#include "vexo/ui/color.h"
#include "vexo/ui/editor/token.h"
#include "vexo/ui/theme.h"

namespace vexo::editor {

struct TokenStyle {
  ui::Color Color;
  bool Italic = false;
  bool Bold = false;
  friend bool operator==(const TokenStyle&, const TokenStyle&) = default;
};

struct Theme {
  ui::Color Background;
  ui::Color Text;  // also tokens whose style has alpha 0
  ui::Color LineNumber;
  ui::Color ActiveLineNumber;
  ui::Color ActiveLine;
  ui::Color Selection;
  ui::Color InactiveSelection;
  ui::Color Cursor;
  ui::Color MatchingBracket;
  ui::Color Match;
  ui::Color CurrentMatch;
  ui::Color Occurrence;
  ui::Color IndentGuide;
  ui::Color ActiveIndentGuide;
  ui::Color WrapGuide;
  ui::Color Whitespace;
  ui::Color Error;
  ui::Color Warning;
  ui::Color Info;
  ui::Color Hint;
  ui::Color Added;
  ui::Color Deleted;
  ui::Color Modified;
  std::array<TokenStyle, kTokenKinds> Tokens{};

  // The kind's colour, Text when its alpha is 0; a kind past the last paints as Text.
  ui::Color TokenColor(int kind) const;
  // Error for 0 and every unknown value, Warning 1, Info 2, Hint 3.
  ui::Color SeverityColor(int severity) const;
  friend bool operator==(const Theme&, const Theme&) = default;
};

Theme DefaultTheme(const ui::Theme& u);
// What an editor paints with: the host's theme, or none, completed from the default. The
// host's bold and italic flags stay its own.
Theme resolve(const Theme* host, const ui::Theme& u);

}  // namespace vexo::editor
