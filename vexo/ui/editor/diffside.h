// The records of a two-buffer diff view and the parts it puts over its editors: DiffState
// compares an Old and a New Buffer and shows them through one editor per side, each dressed
// by its diffSide through the decor interface; the hunk action bar ("Revert", "Keep"), the
// gutter button and the host's annotations float over the sides. DiffView is the smallest such
// view: both sides next to each other, every line shown.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexo/ui/editor/diffmodel.h"
#include "vexo/ui/editor/state.h"

namespace vexo::editor {

using DiffSide = uint8_t;
inline constexpr DiffSide DiffSideOld = 0, DiffSideNew = 1;
using DiffLayout = uint8_t;
inline constexpr DiffLayout DiffSideBySide = 0, DiffUnified = 1;

struct DiffHunk {
  int64_t OldStart = 0, OldEnd = 0, NewStart = 0, NewEnd = 0;
  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

struct DiffLineRange {
  DiffSide Side = DiffSideOld;
  int64_t Start = 0, End = 0;
  friend bool operator==(const DiffLineRange&, const DiffLineRange&) = default;
};

// A host's box under a line of one side; Key is printed into the box's element key.
struct DiffAnnotation {
  DiffSide Side = DiffSideOld;
  int64_t Line = 0;
  float Height = 0;
  std::string Key;
};

class DiffState;

struct DiffHunkActions {
  int64_t Index = 0;
  DiffHunk Hunk;
  DiffState& d;
  void Revert();
  void Keep();
};

// What one line of a side looks like; a colour counts only when its alpha is not 0.
struct lineLook {
  ui::Color bg, gutter, number, bar;
  bool stripes = false;
  std::string sign;
};

// How a diff side dresses its editor: the editor's painting and input ask it.
class decor {
 public:
  virtual ~decor() = default;
  // A press on an inline block or in the gutter, offered first; true consumes it.
  virtual bool blockInput(editor& ed, const block* b, const ui::InputEvent& ev, ui::Rect r) = 0;
  virtual lineLook lineStyle(int64_t line) = 0;
  // The number shown for the line; below 0 shows none.
  virtual int64_t number(int64_t line) = 0;
  virtual void paintBlock(ui::Painter& p, editor& ed, const block& b, ui::Rect r, double y) = 0;
  virtual std::vector<Range> words(int64_t line) = 0;
};

// The decoration of one side's editor.
class diffSide final : public decor {
 public:
  DiffState* d = nullptr;
  bool old = false;
  bool unified = false;
  std::vector<lineSpan> hide;  // lines collapsed away: none while every line is shown
  std::vector<block> blks;

  bool blockInput(editor& ed, const block* b, const ui::InputEvent& ev, ui::Rect r) override;
  lineLook lineStyle(int64_t line) override;
  int64_t number(int64_t line) override;
  void paintBlock(ui::Painter& p, editor& ed, const block& b, ui::Rect r, double y) override;
  std::vector<Range> words(int64_t line) override;

  // The hunk whose lines on this side hold the line, or −1.
  int64_t hunkOf(int64_t line) const;
  // The side's overlays of one frame: annotations, the hunk action bar, the gutter button.
  void buildBlocks(ui::Context& c, editor& ed);
};

using HunkActionsFunc = std::function<void(ui::Context&, ui::Element, DiffHunkActions&)>;
using GutterButtonFunc = std::function<void(ui::Context&, ui::Element, DiffLineRange)>;
void DefaultHunkActions(ui::Context& c, ui::Element e, DiffHunkActions& a);
void DefaultGutterButton(ui::Context& c, ui::Element e, DiffLineRange r);

class DiffState {
 public:
  std::shared_ptr<Buffer> Old, New;  // created empty when absent
  DiffLayout Layout = DiffSideBySide;
  bool Editable = false;
  ui::Font Font;
  float LineHeight = 0;
  int64_t TabSize = 0;
  std::shared_ptr<const vexo::editor::Theme> Theme;
  std::vector<Binding> Bindings;
  bool HunkActions = false;
  std::function<void(DiffLineRange)> OnGutterButton;  // its presence shows the button
  std::vector<DiffAnnotation> Annotations;
  std::function<void(ui::Context&, const DiffAnnotation&)> RenderAnnotation;
  HunkActionsFunc RenderHunkActions;
  GutterButtonFunc RenderGutterButton;
  FindBarFunc RenderFindBar;
  GoToLineFunc RenderGoToLine;

  // Default buffers, the model attached and up to date, the revealed spans kept.
  void ensure();
  // The new buffer takes the hunk's old lines; the old buffer its new lines. Out of range:
  // nothing.
  void Revert(int64_t index);
  void Accept(int64_t index);
  // The hunk under the pointer, else at the new side's caret; −1 for none.
  int64_t activeHunk();

  diffModel model;
  std::array<State, 2> eds;  // the old side's editor, then the new side's
  std::array<diffSide, 2> sides;
  std::vector<lineSpan> revealed;  // old-text spans the user expanded
  uint64_t revealedVer = 0;
  std::shared_ptr<Buffer> revealedOf;
  int64_t expandV = 0;
};

// Both sides next to each other, every line shown, the hunk parts over the new side.
ui::Element DiffView(ui::Context& c, DiffState& d);

}  // namespace vexo::editor
