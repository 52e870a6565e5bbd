// The handles through which the content of the find bar and the go-to-line bar reads and
// changes the find state and triggers its actions. A handle is made for one build of its bar
// and is valid only during that build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vexo/base/error.h"
#include "vexo/ui/editor/buffer.h"

namespace vexo::ui {
class Context;
}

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
  // Scrolls a new target line to the middle of the view, once per line.
  void Preview();
};

}  // namespace vexo::editor
