// The multi-line layout of a text field: the text is laid out in blocks (a paragraph, or a
// piece of a paragraph too long to lay out whole) at the content width, each cached on its
// buffer record, and only the blocks near the visible window shaped at all. Unshaped blocks
// count with an estimated height; the vertical scroll is an anchor block plus an offset into
// it, so measuring blocks above the window never moves the text on screen.
//
// A long paragraph is cut into pieces of about pieceBytes after a space (else on a grapheme
// boundary), and each piece wraps on its own: a piece's edge ends its line as a wrap does, and
// the direction of text is resolved within each piece. So a keystroke, a caret step or a frame
// in a paragraph of many megabytes lays out a few pieces, not the paragraph.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vexo/internal/text/text.h"
#include "vexo/ui/text_field_buffer.h"

namespace vexo::ui::detail {

struct editor;

// A paragraph longer than this many bytes is laid out in pieces of about as many.
inline constexpr int64_t pieceBytes = 1 << 13;

// A block: paragraph para, whole (piece -1) or its piece.
struct blockRef {
  int64_t para = 0, piece = -1;
};

class textArea {
 public:
  heights hs;  // over blocks
  text::Params params;
  uint64_t version = 0;
  float line = 0;  // line height of an empty text with params; 0 before the first sync
  double scroll = 0;
  int64_t anchor = 0;  // a block
  double anchorOff = 0;
  double lastScroll = 0;
  bool reveal = true;
  int64_t first = 0, last = 0;  // blocks
  int64_t laid = 0;
  float wrapped = 0;
  text::Params wrappedParams;
  uint64_t wrappedVersion = 0;
  std::string wrappedCompose;
  bool wrappedOK = false;
  // The length past which a paragraph is cut into pieces (tests make it short).
  int64_t pieceLimit = pieceBytes;

  void sync(editor& ed, const text::Params& p);
  void edited(editor& ed, const replaced& r);

  // Blocks: their number, the first of paragraph p, and which paragraph and piece block b is.
  int64_t blockCount(const editor& ed) const;
  int64_t blockOf(int64_t p) const;
  blockRef ref(const editor& ed, int64_t b) const;
  // The block that holds offset o: at a piece's edge the earlier piece for the upstream
  // affinity, the later one otherwise.
  int64_t blockAt(const editor& ed, int64_t o, text::Affinity aff) const;
  // The block of the caret, which holds the composition.
  int64_t caretBlock(const editor& ed) const;
  // The first offset of block b and the offset past its last rune (before a newline).
  int64_t blockStart(const editor& ed, int64_t b) const;
  int64_t blockEnd(const editor& ed, int64_t b) const;
  // Whether block b ends its paragraph.
  bool endsParagraph(const editor& ed, int64_t b) const;

  std::shared_ptr<const text::Layout> blockLayout(editor& ed, int64_t b);
  int64_t local(const editor& ed, int64_t b, int64_t o) const;
  int64_t global(const editor& ed, int64_t b, int64_t x) const;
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

  // The composition in block b, if any.
  bool composesIn(const editor& ed, int64_t b) const;

  blockCache& cacheOf(editor& ed, int64_t b) const;

 private:
  // A paragraph laid out in pieces: its first block and its number of pieces.
  struct cutPara {
    int64_t para = 0, block = 0, count = 0;
  };
  std::vector<cutPara> cuts_;  // by paragraph

  // The pieces of paragraph p's bytes [from, to) (from its start), the first at rune r.
  void cut(const editor& ed, int64_t p, int64_t from, int64_t to, int64_t r,
           std::vector<piece>& out) const;
  // Cuts every long paragraph that is laid out whole, and finds the cut paragraphs again.
  void cutLong(editor& ed);
  void findCuts(const editor& ed);
  void resetHeights(const editor& ed);
  // The blocks an edit touched: from, was of them before and now of them after; h, the
  // measured height of the one it touched when it stays one block.
  struct touched {
    int64_t from = 0, was = 0, now = 0;
    float h = 0;
  };
  // Keeps the pieces of a long paragraph in step with an edit inside it.
  touched editPieces(editor& ed, const replaced& r);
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
