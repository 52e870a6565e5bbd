// The handles through which the content of the find bar and the go-to-line bar reads and
// changes the find state and triggers its actions. A handle is made for one build of its bar
// and is valid only during that build.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "vexo/base/error.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/element.h"

namespace vexo::editor {

struct editor;

struct FindBar {
  ui::Context& c;
  ::vexo::editor::editor& ed;

  std::string& Query();
  std::string& Replacement();
  bool& CaseSensitive();
  bool& WholeWord();
  bool& Regexp();
  bool& InSelection();
  // The replace row is wanted and the editor is not read-only.
  bool Replacing() const;
  void SetReplacing(bool on);
  bool CanReplace() const;
  // (count, current) after bringing the search up to date; (0, -1) without matches.
  std::pair<int64_t, int64_t> Matches();
  std::string Status() const;
  std::optional<base::Error> Err() const;
  void Next();
  void Previous();
  void SelectAll();
  void Replace();
  void ReplaceAll();
  void Close();
  // Wire a text field as the query or the replacement field: focus on opening, Enter,
  // Shift+Enter, Alt+Enter, Ctrl+Enter and Escape. Return the field.
  ui::Element QueryInput(ui::Element field);
  ui::Element ReplacementInput(ui::Element field);
};

struct GoToLineBar {
  ui::Context& c;
  ::vexo::editor::editor& ed;

  std::string& Text();
  // Line and byte column of the primary selection's head.
  Pos Cursor() const;
  int64_t LineCount() const;
  std::pair<Pos, bool> Target() const;
  // A caret at a valid target, the bar closed; the scroll stays where the preview went.
  void Go();
  // Closed, back at the scroll position it opened at.
  void Close();
  // Wires a text field as the bar's field: focus on opening, Enter goes, Escape closes.
  ui::Element Input(ui::Element field);
};

// The content of a bar, built into its frame: a host's replacement or the defaults below,
// which a host may also call to wrap them.
using FindBarFunc = std::function<void(ui::Context&, ui::Element, FindBar&)>;
using GoToLineFunc = std::function<void(ui::Context&, ui::Element, GoToLineBar&)>;
void DefaultFindBar(ui::Context& c, ui::Element frame, FindBar& bar);
void DefaultGoToLine(ui::Context& c, ui::Element frame, GoToLineBar& bar);

}  // namespace vexo::editor
