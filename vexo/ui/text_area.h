// The multi-line layout of a text field: each paragraph shaped on its own at the content
// width, cached on its buffer record, and only those near the visible window shaped at all.
// Unshaped paragraphs count with an estimated height; the vertical scroll is an anchor
// paragraph plus an offset into it, so measuring paragraphs above the window never moves the
// text on screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "vexo/internal/text/text.h"
#include "vexo/ui/text_field_buffer.h"

namespace vexo::ui::detail {

struct editor;

class textArea {
 public:
  heights hs;
  text::Params params;
  uint64_t version = 0;
  float line = 0;  // line height of an empty text with params; 0 before the first sync
  double scroll = 0;
  int64_t anchor = 0;
  double anchorOff = 0;
  double lastScroll = 0;
  bool reveal = true;
  int64_t first = 0, last = 0;
  int64_t laid = 0;
  float wrapped = 0;
  text::Params wrappedParams;
  uint64_t wrappedVersion = 0;
  std::string wrappedCompose;
  bool wrappedOK = false;

  void sync(editor& ed, const text::Params& p);
  void edited(editor& ed, const replaced& r);
  std::shared_ptr<const text::Layout> paraLayout(editor& ed, int64_t i);
  int64_t local(const editor& ed, int64_t i, int64_t o) const;
  int64_t global(const editor& ed, int64_t i, int64_t x) const;
  // (x, content y, line height) of the caret at offset o moved by e runes into a composition.
  text::CaretBox caretAt(editor& ed, int64_t o, int64_t e);
  std::pair<int64_t, int64_t> lineEdges(editor& ed, int64_t o);
  text::CaretPosition hitPosition(editor& ed, bool virtualIndex, float x, double y);
  void setScroll(double y);
  void place(editor& ed, float h, float padTop, float padBottom);

  // What a layout hands back to the element.
  struct placed {
    double scroll = 0;
    double contentH = 0;
  };
  // p: the element's text parameters at the content width. scrollIn: the element state's
  // vertical scroll, which may have been moved from outside since the last layout.
  placed layout(editor& ed, const text::Params& p, float w, float h, float padTop,
                float padBottom, double scrollIn);
  float wrappedHeight(editor& ed, const text::Params& p, int64_t maxLines);

  // The composition in paragraph i, if any.
  bool composesIn(const editor& ed, int64_t i) const;
};

// A text area's line geometry for other elements (a line-number gutter): a line is a
// paragraph. It answers for the field it was last bound to.
class TextLines {
 public:
  TextLines() = default;
  explicit TextLines(editor* ed) : ed_(ed) {}
  void bind(editor* ed) { ed_ = ed; }

  int64_t Count() const;
  float Top(int64_t line) const;
  float Height() const;
  int64_t At(float y) const;
  std::vector<int64_t> Rows(int64_t line) const { return AppendRows({}, line); }
  std::vector<int64_t> AppendRows(std::vector<int64_t> list, int64_t line) const;

 private:
  textArea* ready() const;
  float lineHeight() const;
  editor* ed_ = nullptr;
};

// The text spans of the field's styled ranges over [a, b) that change shaping (weights), as
// the text system's encoded spans; empty when only colours apply.
std::string rangeKey(editor& ed, int64_t a, int64_t b);

}  // namespace vexo::ui::detail
