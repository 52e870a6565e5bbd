// State: what a host keeps for one code editor, at a stable place for the editor's life. Its
// public fields are the editor's settings, which the host may change at any time; privately
// it holds the whole controller. A State left at its zero value is a working editor: the first
// synchronised call gives it an empty Buffer.
//
// Methods marked synchronised first catch the controller up with the Buffer (ensure), so they
// see the current text and work before the editor was ever built. All run on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/diagnostic.h"
#include "vexo/ui/editor/selection.h"
#include "vexo/ui/editor/theme.h"

namespace vexo::editor {

class State;

// The editor's element for a host's view function, built every pass with the State the host
// keeps for it at a stable place (the element refers to it until the next pass). A State
// without a Buffer gets an empty one here.
ui::Element View(ui::Context& c, State& st);

class State {
 public:
  std::shared_ptr<vexo::editor::Buffer> Buffer;  // created empty when absent
  ui::Font Font;
  float LineHeight = 0;  // a multiple of the font size; ≤ 0: 1.5
  int64_t TabSize = 0;   // ≤ 0: the language's, else 4
  IndentStyle Indent = 0;
  bool SoftWrap = false;
  int64_t WrapColumn = 0;
  vexo::editor::LineNumbers LineNumbers = LineNumbersOn;
  bool ReadOnly = false;
  vexo::editor::Whitespace Whitespace = WhitespaceSelection;
  std::shared_ptr<const std::vector<int64_t>> WrapGuides;
  bool NoIndentGuides = false;
  bool NoScrollPastEnd = false;
  bool NoAutoClose = false;
  bool NoFolding = false;
  bool NoActiveLine = false;
  vexo::editor::CursorShape CursorShape = CursorBar;
  bool FitContent = false;
  std::string Placeholder;
  std::string Label;
  std::shared_ptr<const vexo::editor::Theme> Theme;  // none: derived from the window's theme
  std::vector<Binding> Bindings;  // looked up before the default ones
  std::shared_ptr<vexo::editor::Buffer> DiffBase;
  std::function<void(int64_t)> OnDefinition;
  std::function<void(int64_t)> OnGutterClick;
  std::vector<GutterMark> GutterMarks;
  std::vector<LineBackground> LineBackgrounds;
  std::vector<TextBackground> TextBackgrounds;
  std::function<void(const std::vector<std::string>&, int64_t)> OnDropFiles;
  bool NoInputMethod = false;
  // Sees every input event first; true keeps it from the editor.
  std::function<bool(const ui::InputEvent&)> OnInput;
  // Appends the host's entries to the editor's context menu.
  std::function<void(ui::Menu&)> ContextMenu;
  // The content of the find bar and the go-to-line bar; none: DefaultFindBar and
  // DefaultGoToLine.
  FindBarFunc RenderFindBar;
  GoToLineFunc RenderGoToLine;
  // Language intelligence: called on the UI thread and expected to return at once; the host
  // answers later through ShowCompletions and ShowHover.
  std::function<void(const CompletionRequest&)> OnCompletion;
  std::function<void(const HoverRequest&)> OnHover;
  // The content of the completion menu and the hover card; none: DefaultCompletions and
  // DefaultHover.
  CompletionsFunc RenderCompletions;
  HoverFunc RenderHover;

  // All selections in position order. Synchronised.
  std::vector<vexo::editor::Selection> Selections();
  vexo::editor::Selection Selection();
  // Clamped to the text; the last one becomes primary; an empty list changes nothing.
  void SetSelections(std::initializer_list<vexo::editor::Selection> list) {
    SetSelections(std::vector<vexo::editor::Selection>(list));
  }
  void SetSelections(const std::vector<vexo::editor::Selection>& list);
  void Select(int64_t anchor, int64_t head) { SetSelections({{anchor, head}}); }
  int64_t Cursor() { return Selection().Head; }
  vexo::editor::Pos CursorPos();
  std::string SelectedText();
  // Inserts the text at every selection as a paste does. Synchronised; whether it went in
  // (false for a read-only editor or an empty text). Another writer can delay it, never lose
  // it.
  bool Insert(std::string_view text);
  // One caret at the position, centred when it is outside the view.
  void GoTo(vexo::editor::Pos p);
  void ScrollTo(int64_t line);
  double ScrollY() const { return ed_.scrollY; }
  void SetScrollY(double y);
  double LineTop(int64_t line);
  // The first lines of all folds, ascending.
  std::vector<int64_t> Folded() const;
  // Synchronised: opens find with the query and selects the next match after the primary
  // selection.
  void Find(std::string_view query);
  // Synchronised: the number of matches and the current one's index; (0, 0) while find is
  // closed.
  std::pair<int64_t, int64_t> FindMatches();
  // Synchronised: folds the block starting at the line unless a fold starts there already.
  void Fold(int64_t line);
  // Synchronised: unfolds the fold that starts at the line, if any.
  void Unfold(int64_t line);
  // Synchronised: folds the import block at the language's first import line.
  void FoldImports();
  // v is the Buffer version the list was made for; a version older than the log keeps the
  // diagnostics in effect.
  void SetDiagnostics(uint64_t v, std::vector<Diagnostic> list);
  std::vector<Diagnostic> Diagnostics() const { return ed_.diags; }
  // The host's answer to a completion request: the items, and where the replaced text begins
  // (negative or after the caret: the word start). Filtered against the text as it is now.
  void ShowCompletions(int64_t offset, std::vector<Completion> items);
  // Shows one suggestion as ghost text at the offset, accepted with Tab; an empty text
  // withdraws it.
  void SetSuggestion(int64_t offset, std::string_view text);
  // Replaces the host's inlay hints; a shown suggestion stays.
  void SetInlays(const std::vector<Inlay>& list);
  // Shows the hover card over start … end with a text or a content builder; the card lists
  // the diagnostics at start unless it already has a list.
  void ShowHover(int64_t start, int64_t end, std::string text,
                 std::function<void(ui::Context&)> content);
  bool Focused() const { return ed_.focused; }
  std::pair<int64_t, int64_t> VisibleLines() const { return {ed_.shown[0], ed_.shown[1]}; }

  // The settings record derived from the public fields.
  vexo::editor::options options() const;
  // Gives the State a Buffer, binds the controller to it and catches it up.
  void ensure();
  // The controller, for the element and the package's tests.
  editor& controller() { return ed_; }

 private:
  editor ed_;
};

}  // namespace vexo::editor
