/*
 * Lays out, measures and scrolls a multi-line text in blocks, so that shaping can keep to the
 * blocks around the window and the caret. A block is a whole paragraph or, for a paragraph of more
 * than pieceLimit bytes, one of its pieces; cuts_ translates between paragraph and block numbers.
 * hs indexes the block heights, with an estimate standing in for blocks not measured yet, and
 * blockLayout replaces the estimate with the real height. After a change to the buffer, edited
 * adjusts pieces, heights and the scroll anchor, and sync rebuilds whatever is still out of step.
 * layout runs sync first and then places the window around the anchor, so block numbers should not
 * be kept across an edit.
 */
#include "vexo/ui/text_area.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/fields/text_field_paint.h"

namespace vexo::ui::detail {

namespace {

// Paragraph layouts outside the window by more than this many are dropped once more than
// evictSlack layouts beyond the window are held.
constexpr int64_t evictMargin = 128, evictSlack = 512;

// Shapes an empty text with the same parameters to learn the height of one line. The result is 0
// when no layout comes back, which TextLines::ready takes as not laid out yet.
float lineOf(text::System& sys, const text::Params& p) {
  text::Params empty = p;
  empty.Text.clear();
  empty.Spans.clear();
  auto l = sys.Layout(empty);
  return l && !l->Lines.empty() ? l->Lines[0].Height : 0;
}

// Text with s inserted before rune index at (at the end when past it).
std::string withInsert(const std::string& text, int64_t at, const std::string& s) {
  // at counts runes while insert needs a byte offset, so the runes before it are decoded one by
  // one.
  size_t b = 0;
  for (int64_t i = 0; i < at && b < text.size(); i++)
    b += base::DecodeRune(std::string_view(text).substr(b)).size;
  std::string out = text;
  out.insert(b, s);
  return out;
}

// Where to end a piece of text that should hold about want bytes: after a space (a line may
// break there), else on a grapheme boundary, else on a rune boundary. text holds the rune at
// want.
size_t pieceEnd(std::string_view text, size_t want) {
  // Looks back no further than half of want, so a cut found here leaves no tiny piece: for want 8
  // it tries 8 down to 5. The byte after the space has to be printable ASCII, which keeps a run of
  // spaces together.
  for (size_t i = want; i > want / 2; i--) {
    auto c = static_cast<unsigned char>(text[i]);
    if (text[i - 1] == ' ' && c > ' ' && c < 0x7F) return i;
  }
  if (size_t g = graphemeCut(text, want); g > 0) return g;
  // Steps back over UTF-8 continuation bytes to the start of a rune. Stopping at 1 keeps the piece
  // from being empty, so eachPiece moves forward on every turn.
  size_t b = want;
  while (b > 1 && (static_cast<uint8_t>(text[b]) & 0xC0) == 0x80) b--;
  return b;
}

// Calls f(rune, byte, text) for each piece of paragraph p's bytes [from, to) (from the
// paragraph's start), the first starting at rune r, until f returns false.
template <typename F>
void eachPiece(const buffer& buf, int64_t limit, int64_t p, int64_t from, int64_t to, int64_t r,
               F f) {
  int64_t base = buf.startByte(p);
  for (;;) {
    // An empty range also ends here with one call and empty text, so an empty paragraph is still
    // visited.
    if (to - from <= limit) {
      f(r, from, buf.bytes(base + from, base + to));
      return;
    }
    // The four extra bytes hold the whole rune at the limit, which pieceEnd reads to judge the
    // cut.
    std::string s = buf.bytes(base + from, base + std::min(to, from + limit + 4));
    size_t e = pieceEnd(s, static_cast<size_t>(limit));
    s.resize(e);
    // Counted before the call, because f receives the string by move and may empty it.
    int64_t runes = base::RuneCount(s);
    if (!f(r, from, std::move(s))) return;
    r += runes;
    from += static_cast<int64_t>(e);
  }
}

int64_t paraBytes(const buffer& buf, int64_t p) { return buf.endByte(p) - buf.startByte(p); }

}  // namespace

// ============================================================================================
// Blocks
// ============================================================================================

int64_t textArea::blockCount(const editor& ed) const {
  // The last cut is enough, as its block number already includes the extra blocks of the cuts
  // before it. With 5 paragraphs and paragraph 1 cut into 3, the entry is {1, 1, 3} and the count
  // is 5 + 1 + 3 - 1 - 1 = 7.
  if (cuts_.empty()) return ed.buf.paraCount();
  const cutPara& c = cuts_.back();
  return ed.buf.paraCount() + c.block + c.count - 1 - c.para;
}

// Gives a cut paragraph's first block. Paragraphs before the first cut have equal numbers; later
// ones shift by the extra blocks, so with paragraph 1 cut into 3, paragraph 3 is block 5.
int64_t textArea::blockOf(int64_t p) const {
  auto it = std::upper_bound(cuts_.begin(), cuts_.end(), p,
                             [](int64_t v, const cutPara& c) { return v < c.para; });
  if (it == cuts_.begin()) return p;
  const cutPara& c = *(it - 1);
  return c.para == p ? c.block : p + c.block + c.count - 1 - c.para;
}

// The inverse of blockOf, with piece -1 for a paragraph laid out whole. With paragraph 1 cut into
// 3, block 2 is its piece 1 and block 5 is paragraph 3.
blockRef textArea::ref(const editor& ed, int64_t b) const {
  auto it = std::upper_bound(cuts_.begin(), cuts_.end(), b,
                             [](int64_t v, const cutPara& c) { return v < c.block; });
  if (it == cuts_.begin()) return {b, -1};
  const cutPara& c = *(it - 1);
  if (b < c.block + c.count) return {c.para, b - c.block};
  return {std::min(b - (c.block + c.count - 1 - c.para), ed.buf.paraCount() - 1), -1};
}

int64_t textArea::blockAt(const editor& ed, int64_t o, text::Affinity aff) const {
  o = std::clamp<int64_t>(o, 0, ed.len());
  int64_t p = ed.buf.para(o);
  const paragraph& q = ed.buf.paras[static_cast<size_t>(p)];
  int64_t b = blockOf(p);
  if (!q.pieces) return b;
  const std::vector<piece>& ps = *q.pieces;
  int64_t rel = o - ed.buf.start(p);
  auto it = std::upper_bound(ps.begin(), ps.end(), rel,
                             [](int64_t v, const piece& x) { return v < x.rune; });
  int64_t k = std::max<int64_t>(0, (it - ps.begin()) - 1);
  // An offset where two pieces meet belongs to both. Upstream picks the end of the earlier piece,
  // and otherwise the start of the later one is used.
  if (k > 0 && ps[static_cast<size_t>(k)].rune == rel && aff == text::Upstream) k--;
  return b + k;
}

int64_t textArea::caretBlock(const editor& ed) const {
  return blockAt(ed, ed.sel.caret, ed.sel.caretAffinity);
}

int64_t textArea::blockStart(const editor& ed, int64_t b) const {
  blockRef r = ref(ed, b);
  int64_t s = ed.buf.start(r.para);
  if (r.piece >= 0) s += (*ed.buf.paras[static_cast<size_t>(r.para)].pieces)[r.piece].rune;
  return s;
}

// A piece ends at the offset where the next one starts, so neighbouring blocks of a paragraph
// share an offset, while two paragraphs do not.
int64_t textArea::blockEnd(const editor& ed, int64_t b) const {
  blockRef r = ref(ed, b);
  if (r.piece >= 0) {
    const std::vector<piece>& ps = *ed.buf.paras[static_cast<size_t>(r.para)].pieces;
    if (static_cast<size_t>(r.piece) + 1 < ps.size())
      return ed.buf.start(r.para) + ps[static_cast<size_t>(r.piece) + 1].rune;
  }
  return ed.buf.end(r.para);
}

bool textArea::endsParagraph(const editor& ed, int64_t b) const {
  blockRef r = ref(ed, b);
  return r.piece < 0 ||
         static_cast<size_t>(r.piece) + 1 == ed.buf.paras[static_cast<size_t>(r.para)].pieces->size();
}

// The reference points into the paragraph or its piece list, so it must not be held while
// paragraphs are replaced or pieces cut.
blockCache& textArea::cacheOf(editor& ed, int64_t b) const {
  blockRef r = ref(ed, b);
  paragraph& q = ed.buf.paras[static_cast<size_t>(r.para)];
  return r.piece < 0 ? q.cache : (*q.pieces)[static_cast<size_t>(r.piece)].cache;
}

// The caret's affinity settles a tie at a piece edge, so the composition is inserted into exactly
// one block.
bool textArea::composesIn(const editor& ed, int64_t b) const {
  return !ed.compose.empty() && caretBlock(ed) == b;
}

void textArea::cut(const editor& ed, int64_t p, int64_t from, int64_t to, int64_t r,
                   std::vector<piece>& out) const {
  eachPiece(ed.buf, pieceLimit, p, from, to, r, [&](int64_t rune, int64_t byte, std::string&&) {
    out.push_back(piece{rune, byte, {}});
    return true;
  });
}

void textArea::findCuts(const editor& ed) {
  cuts_.clear();
  // Counts the blocks so far beyond one per paragraph. If paragraph 1 has 3 pieces and paragraph 4
  // has 2, the entries are {1, 1, 3} and {4, 6, 2}.
  int64_t extra = 0;
  for (int64_t p = 0; p < ed.buf.paraCount(); p++) {
    const paragraph& q = ed.buf.paras[static_cast<size_t>(p)];
    if (!q.pieces) continue;
    auto count = static_cast<int64_t>(q.pieces->size());
    cuts_.push_back({p, p + extra, count});
    extra += count - 1;
  }
}

void textArea::cutLong(editor& ed) {
  // One look-up a paragraph: each starts just past the end of the one before.
  int64_t start = 0;
  // When the whole text fits in pieceLimit no paragraph can exceed it, and the loop ends before
  // the first look-up.
  for (int64_t p = 0; p < ed.buf.paraCount() && ed.buf.byteLen() > pieceLimit; p++) {
    int64_t end = ed.buf.endByte(p), n = end - start;
    start = end + 1;
    paragraph& q = ed.buf.paras[static_cast<size_t>(p)];
    // Paragraphs that already have pieces keep them, along with the layouts and heights cached
    // there.
    if (q.pieces || n <= pieceLimit) continue;
    auto ps = std::make_shared<std::vector<piece>>();
    cut(ed, p, 0, n, 0, *ps);
    q.pieces = std::move(ps);
  }
  findCuts(ed);
}

void textArea::resetHeights(const editor& ed) {
  if (cuts_.empty()) {
    hs.reset(ed.buf.paras);
    return;
  }
  // The index needs one height per block in block order. A height of 0 marks a block that has not
  // been measured.
  std::vector<float> h;
  h.reserve(static_cast<size_t>(blockCount(ed)));
  for (const paragraph& q : ed.buf.paras) {
    if (!q.pieces) {
      h.push_back(q.cache.h);
      continue;
    }
    for (const piece& c : *q.pieces) h.push_back(c.cache.h);
  }
  hs.reset(h);
}

// ============================================================================================
// Keeping up with the buffer
// ============================================================================================

void textArea::sync(editor& ed, const text::Params& p) {
  // Every cached layout was made for the old width and style, so layouts and heights go together.
  // The cuts depend on byte lengths alone and stay.
  if (!(p == params)) {
    for (paragraph& q : ed.buf.paras) {
      q.cache.layout.reset();
      q.cache.h = 0;
      if (!q.pieces) continue;
      for (piece& c : *q.pieces) {
        c.cache.layout.reset();
        c.cache.h = 0;
      }
    }
    laid = 0;
    params = p;
    version = 0;
    line = ed.sys ? lineOf(*ed.sys, p) : 0;
  }
  if (version != ed.buf.version) cutLong(ed);
  int64_t n = blockCount(ed);
  bool sizeOff = hs.size() != n;
  if (version != ed.buf.version || sizeOff) {
    if (version != ed.buf.version) laid = 0;
    resetHeights(ed);
    version = ed.buf.version;
    anchor = std::clamp<int64_t>(anchor, 0, n - 1);
    // Counted again from the caches, since layouts may have gone with paragraphs that were
    // replaced outside edited.
    if (laid == 0) {
      for (const paragraph& q : ed.buf.paras) {
        laid += q.cache.layout ? 1 : 0;
        if (q.pieces)
          for (const piece& c : *q.pieces) laid += c.cache.layout ? 1 : 0;
      }
    }
  }
  // S is the sum of the measured heights and U the number of unmeasured blocks. With 10 blocks, 7
  // of them unmeasured and a sum of 60, the estimate is 60 / 3 = 20; before anything is measured
  // it is one line's height.
  auto [S, U] = hs.totals();
  hs.est = n - U >= 1 ? S / static_cast<double>(n - U) : line;
}

// Handles an edit inside one paragraph that was cut before it. The pieces the edit touches merge
// into one and the rest keep their layouts. The result tells edited which blocks were replaced and
// by how many.
textArea::touched textArea::editPieces(editor& ed, const replaced& r) {
  int64_t p = r.first;
  // The new paragraph in the buffer has no pieces yet. The old one's are adjusted in place and
  // handed over at the end, unless the paragraph has become short enough to be a single block.
  std::shared_ptr<std::vector<piece>> held = r.old[0].pieces;
  std::vector<piece>& ps = *held;
  int64_t rel = r.at - ed.buf.start(p);
  auto it = std::upper_bound(ps.begin(), ps.end(), rel,
                             [](int64_t v, const piece& x) { return v < x.rune; });
  size_t k = static_cast<size_t>(std::max<int64_t>(0, (it - ps.begin()) - 1)), j = k;
  while (j + 1 < ps.size() && ps[j + 1].rune < rel + r.removed) j++;
  touched t{blockOf(p) + static_cast<int64_t>(k), static_cast<int64_t>(j - k + 1), 1,
            ps[k].cache.h};
  // laid counts the layouts held, so it has to drop by each one that is thrown away.
  for (size_t i = k; i <= j; i++) laid -= ps[i].cache.layout ? 1 : 0;
  int64_t n = paraBytes(ed.buf, p);
  if (n <= pieceLimit) {
    // Short enough again to lay out whole.
    for (size_t i = 0; i < ps.size(); i++)
      if (i < k || i > j) laid -= ps[i].cache.layout ? 1 : 0;
    return {blockOf(p), static_cast<int64_t>(ps.size()), 1};
  }
  // Runes and bytes shift separately: inserting three two-byte letters moves the later pieces by 3
  // runes and 6 bytes. Their own text is unchanged, so their caches stay valid.
  int64_t dr = r.inserted - r.removed, db = r.insertedBytes - r.removedBytes;
  ps.erase(ps.begin() + static_cast<ptrdiff_t>(k) + 1, ps.begin() + static_cast<ptrdiff_t>(j) + 1);
  ps[k].cache = {};
  for (size_t i = k + 1; i < ps.size(); i++) {
    ps[i].rune += dr;
    ps[i].byte += db;
  }
  int64_t end = k + 1 < ps.size() ? ps[k + 1].byte : n;
  // The edit removed all of the merged piece's text. Other pieces remain, because the paragraph is
  // still longer than pieceLimit.
  if (end == ps[k].byte) {
    ps.erase(ps.begin() + static_cast<ptrdiff_t>(k));
    t.now = 0;
  } else if (end - ps[k].byte > 2 * pieceLimit) {
    // Cut again only beyond twice the limit, so typing in a piece near pieceLimit does not split
    // it at every key.
    std::vector<piece> parts;
    cut(ed, p, ps[k].byte, end, ps[k].rune, parts);
    ps.erase(ps.begin() + static_cast<ptrdiff_t>(k));
    ps.insert(ps.begin() + static_cast<ptrdiff_t>(k), parts.begin(), parts.end());
    t.now = static_cast<int64_t>(parts.size());
  }
  ed.buf.paras[static_cast<size_t>(p)].pieces = std::move(held);
  return t;
}

// Runs after the buffer has changed, with r.old holding the replaced paragraphs. cuts_ still
// describes the old blocks until findCuts, so the block numbers up to there are the old ones.
void textArea::edited(editor& ed, const replaced& r) {
  // True when this edit is the only one since the index was built. Otherwise the version is left
  // behind and the next sync rebuilds the heights.
  bool inStep = ed.buf.version == version + 1;
  auto m = static_cast<int64_t>(r.old.size());
  int64_t b = r.count;
  int64_t from = blockOf(r.first), was = 0, now = 0;
  bool sameBlocks = false;
  std::vector<float> oldH;
  if (m == 1 && b == 1 && r.old[0].pieces) {
    touched t = editPieces(ed, r);
    from = t.from, was = t.was, now = t.now;
    sameBlocks = was == 1 && now == 1 && ed.buf.paras[static_cast<size_t>(r.first)].pieces;
    oldH.push_back(t.h);
  } else {
    // Any other edit replaces whole paragraphs: the old blocks are counted out, the new ones
    // counted in, and long new paragraphs are cut here.
    bool cutBefore = false, cutNow = false;
    for (const paragraph& q : r.old) {
      if (!q.pieces) {
        laid -= q.cache.layout ? 1 : 0;
        oldH.push_back(q.cache.h);
        was++;
        continue;
      }
      cutBefore = true;
      for (const piece& c : *q.pieces) laid -= c.cache.layout ? 1 : 0;
      was += static_cast<int64_t>(q.pieces->size());
    }
    for (int64_t i = r.first; i < r.first + b; i++) {
      int64_t n = paraBytes(ed.buf, i);
      now++;
      if (n <= pieceLimit) continue;
      auto ps = std::make_shared<std::vector<piece>>();
      cut(ed, i, 0, n, 0, *ps);
      now += static_cast<int64_t>(ps->size()) - 1;
      ed.buf.paras[static_cast<size_t>(i)].pieces = std::move(ps);
      cutNow = true;
    }
    sameBlocks = m == b && !cutBefore && !cutNow;
  }
  if (!sameBlocks) findCuts(ed);
  if (inStep) {
    if (sameBlocks) {
      // With the block numbers unchanged, the replaced blocks just become unmeasured again: their
      // height leaves the sum and the unmeasured count grows by one. Blocks at height 0 were
      // unmeasured already.
      for (size_t i = 0; i < oldH.size(); i++)
        if (oldH[i] > 0) hs.add(from + static_cast<int64_t>(i), -oldH[i], +1);
    } else {
      // Out of memory here, the old version makes the next layout start the index afresh.
      resetHeights(ed);
    }
    version = ed.buf.version;
  }
  // Keeps the view on the same text. If block 4 turns into 3 blocks, anchor 10 becomes 12. An
  // anchor among the replaced blocks but not the first moves to the first one's top.
  if (anchor >= from + was) {
    anchor += now - was;
  } else if (from < anchor) {
    anchor = from;
    anchorOff = 0;
  }
  // The next layout scrolls as far as needed to show the caret.
  reveal = true;
}

// ============================================================================================
// Layouts, carets and hits
// ============================================================================================

std::shared_ptr<const text::Layout> textArea::blockLayout(editor& ed, int64_t b) {
  blockCache& q = cacheOf(ed, b);
  std::string comp = composesIn(ed, b) ? ed.compose : std::string();
  int64_t start = blockStart(ed, b);
  std::string key = rangeKey(ed, start, blockEnd(ed, b));
  // A layout is reused only with the same composition and span key. Text and parameters need no
  // test here, as edited and sync drop the caches they affect.
  if (q.layout && q.compose == comp && q.spans == key) return q.layout;
  text::Params p = params;
  blockRef r = ref(ed, b);
  if (r.piece < 0) {
    p.Text = ed.buf.text(r.para);  // a copy of the paragraph alone, never the whole text
  } else {
    const std::vector<piece>& ps = *ed.buf.paras[static_cast<size_t>(r.para)].pieces;
    auto k = static_cast<size_t>(r.piece);
    int64_t base = ed.buf.startByte(r.para);
    int64_t to = k + 1 < ps.size() ? base + ps[k + 1].byte : ed.buf.endByte(r.para);
    p.Text = ed.buf.bytes(base + ps[k].byte, to);
  }
  // The composition is not in the buffer, so it is inserted into this copy at the caret, counted
  // from the block's start.
  if (!comp.empty()) p.Text = withInsert(p.Text, ed.sel.caret - start, comp);
  p.Spans = key;
  std::shared_ptr<const text::Layout> l = shapeField(ed, p);
  // A measured block never counts as unmeasured again, however flat.
  float h = std::max(l->Height, 1e-3f);
  if (!q.layout) laid++;
  // A block whose layout was evicted keeps its height, so only the difference is added. One
  // without a height also leaves the unmeasured count.
  if (q.h > 0) {
    hs.add(b, h - q.h, 0);
  } else {
    hs.add(b, h, -1);
  }
  q.layout = l;
  q.compose = std::move(comp);
  q.spans = std::move(key);
  q.h = h;
  return l;
}

// Turns a text offset into an index of the block's layout, which includes the composition. With
// the caret at 2 and a two-rune composition, offset 3 becomes 5, while 2 stays before the
// composition.
int64_t textArea::local(const editor& ed, int64_t b, int64_t o) const {
  int64_t x = o - blockStart(ed, b);
  if (composesIn(ed, b) && o > ed.sel.caret) x += ed.composeRunes();
  return x;
}

// The inverse of local. With the caret at 2 and two composed runes, index 5 gives 3, and indexes 3
// and 4 fall back to the caret, since composed runes have no offset in the buffer.
int64_t textArea::global(const editor& ed, int64_t b, int64_t x) const {
  int64_t start = blockStart(ed, b);
  if (composesIn(ed, b)) {
    int64_t d = ed.sel.caret - start, k = ed.composeRunes();
    if (x > d + k) {
      x -= k;
    } else if (x > d) {
      x = d;
    }
  }
  return std::min(start + x, blockEnd(ed, b));
}

// e is an extra distance into the composition, such as composeCaret. Only the caret's own offset
// uses the stored affinity, which decides between the two sides of a wrap or piece edge.
text::CaretBox textArea::caretAt(editor& ed, int64_t o, int64_t e) {
  o = std::clamp<int64_t>(o, 0, ed.len());
  text::Affinity aff = o == ed.sel.caret ? ed.sel.caretAffinity : text::Downstream;
  int64_t b = blockAt(ed, o, aff);
  auto l = blockLayout(ed, b);
  text::CaretBox c = l->CaretAt({local(ed, b, o) + e, aff});
  c.Top += static_cast<float>(hs.top(b));
  return c;
}

std::pair<int64_t, int64_t> textArea::lineEdges(editor& ed, int64_t o) {
  o = std::clamp<int64_t>(o, 0, ed.len());
  // A position at a piece's edge belongs to the next piece, as one at a wrap to the next line.
  int64_t b = blockAt(ed, o, text::Downstream);
  auto l = blockLayout(ed, b);
  if (l->Lines.empty()) return {blockStart(ed, b), blockEnd(ed, b)};
  int64_t c = local(ed, b, o);
  size_t k = 0;
  for (; k < l->Lines.size(); k++) {
    const text::Line& ln = l->Lines[k];
    bool lastLine = k + 1 == l->Lines.size();
    if (ln.End > c) break;
    // A position at a line's end counts as on that line only if no next line starts there, so one
    // exactly at a wrap goes to the next line.
    if (ln.End == c && (lastLine || c < l->Lines[k + 1].Start)) break;
  }
  if (k == l->Lines.size()) k--;
  return {global(ed, b, l->Lines[k].Start), global(ed, b, l->Lines[k].End)};
}

text::CaretPosition textArea::hitPosition(editor& ed, bool virtualIndex, float x, double y) {
  y = std::max(y, 0.0);
  int64_t n = blockCount(ed);
  int64_t i = hs.at(y);
  // hs.at may have relied on estimated heights. Laying out the block gives its real one, so the
  // search moves a block at a time until y falls inside, and the limit of n tries stops it from
  // going back and forth.
  for (int64_t tries = 0; tries < n; tries++) {
    auto l = blockLayout(ed, i);
    double t = hs.top(i);
    if (y < t && i > 0) {
      i--;
      continue;
    }
    if (y >= t + l->Height && i < n - 1) {
      i++;
      continue;
    }
    text::CaretPosition p = l->PositionAt(x, static_cast<float>(y - t));
    if (!virtualIndex) return {global(ed, i, p.Index), p.Affinity};
    // A virtual index counts composed runes. Within the composing block the layout index includes
    // them already; blocks after it need them added.
    int64_t v = blockStart(ed, i) + p.Index;
    if (!ed.compose.empty() && caretBlock(ed) < i) v += ed.composeRunes();
    return {v, p.Affinity};
  }
  return {ed.len(), text::Upstream};
}

// Stores the scroll also as a block and a distance into it, so the view stays on its text when
// estimates above are corrected. With blocks of 20, y 50 is block 2 plus 10; if block 0 turns out
// 60 high, place moves the scroll to 90.
void textArea::setScroll(double y) {
  scroll = y;
  anchor = hs.at(y);
  anchorOff = y - hs.top(anchor);
}

void textArea::place(editor& ed, float h, float padTop, float padBottom) {
  int64_t n = blockCount(ed);
  anchor = std::clamp<int64_t>(anchor, 0, n - 1);
  blockLayout(ed, anchor);
  first = anchor;
  // Lays out blocks upwards until padTop is covered. Each block passed is measured, so the
  // distance compared is built from real heights.
  while (first > 0 && padTop > (hs.top(anchor) + anchorOff) - hs.top(first)) {
    first--;
    blockLayout(ed, first);
  }
  // Measuring may have moved the anchor's top, so the scroll is worked out again from the anchor.
  setScroll(std::max(0.0, hs.top(anchor) + anchorOff));
  double b = hs.top(first);
  int64_t i = first;
  for (; i < n; i++) {
    b += blockLayout(ed, i)->Height;
    if (b >= h + padBottom + scroll) break;
  }
  // The loop ends with i equal to n when the text stops before the bottom of the window.
  last = std::min(i, n - 1);
}

textArea::placed textArea::layout(editor& ed, const text::Params& p, float w, float h,
                                  float padTop, float padBottom, double scrollIn) {
  text::Params q = p;
  q.Width = w;
  q.KeepSpaces = true;
  q.MaxLines = 0;
  sync(ed, q);
  // lastScroll is what the previous call returned. Getting it back means nobody scrolled and the
  // anchor decides; any other value is a new position.
  if (scrollIn != lastScroll) setScroll(scrollIn);
  place(ed, h, padTop, padBottom);
  int64_t n = blockCount(ed);
  if (reveal) {
    reveal = false;
    text::CaretBox c = caretAt(ed, ed.sel.caret, ed.composeCaret);
    if (c.Top < scroll) {
      setScroll(c.Top);
    } else if (c.Top + c.Height > scroll + h) {
      // Measures blocks upwards from the caret until they fill the window, so the new scroll does
      // not rest on estimates. That can move the caret's top, which is why caretAt is asked again.
      int64_t at = caretBlock(ed);
      double f = c.Top + c.Height - hs.top(at);
      for (int64_t k = at - 1; k >= 0 && h > f; k--) f += blockLayout(ed, k)->Height;
      c = caretAt(ed, ed.sel.caret, ed.composeCaret);
      setScroll(c.Top + c.Height - h);
    }
    place(ed, h, padTop, padBottom);
  }
  double T = hs.top(n);
  // A text shorter than the window makes T - h negative, and the outer max turns that into 0.
  double m = std::max(std::min(scroll, T - h), 0.0);
  if (scroll != m) {
    setScroll(m);
    place(ed, h, padTop, padBottom);
    T = hs.top(n);
  }
  lastScroll = scroll;
  // Only layouts are dropped; the heights stay, so the index and the scroll position do not
  // change. The slack keeps this pass over all the blocks from running at every layout.
  if (laid > (last - first) + evictSlack) {
    for (int64_t i = 0; i < n; i++) {
      if (i >= first - evictMargin && i <= last + evictMargin) continue;
      blockCache& r = cacheOf(ed, i);
      if (r.layout) {
        r.layout.reset();
        laid--;
      }
    }
  }
  return {scroll, T};
}

float textArea::wrappedHeight(editor& ed, const text::Params& p, int64_t maxLines) {
  text::Params q = p;
  q.Width = std::max(p.Width, 1.0f);
  q.KeepSpaces = true;
  q.MaxLines = 0;
  // A text short enough is laid out whole and kept in the shared cache; a longer one is
  // measured a block at a time, as far as the lines asked for reach.
  if (!ed.buf.indexed() && ed.buf.byteLen() <= pieceLimit) {
    q.Text = ed.String();
    if (!ed.compose.empty()) q.Text = withInsert(q.Text, ed.sel.caret, ed.compose);
    q.Spans = rangeKey(ed, 0, ed.len());
    // q contains the text, composition and span key here, so comparing the parameters covers all
    // of them.
    if (wrappedOK && q == wrappedParams) return wrapped;
    wrappedParams = q;
    wrappedOK = true;
    auto l = ed.sys->Layout(q);
    wrapped = l ? l->Height : 0;
    return wrapped;
  }
  if (wrappedOK && q == wrappedParams && wrappedVersion == ed.buf.version &&
      wrappedCompose == ed.compose)
    return wrapped;
  float lh = lineOf(*ed.sys, q);
  // Measuring stops once the lines asked for are filled: 10 lines of 20 stop at 200. The sum can
  // pass the limit by part of the last piece, so the result is not cut to maxLines.
  double sum = 0, limit = static_cast<double>(maxLines) * lh;
  int64_t caret = std::min(ed.sel.caret, ed.len());
  for (int64_t i = 0; i < ed.buf.paraCount() && sum < limit; i++) {
    int64_t start = ed.buf.start(i);
    bool composing = !ed.compose.empty() && ed.buf.para(caret) == i;
    eachPiece(ed.buf, pieceLimit, i, 0, paraBytes(ed.buf, i), 0,
              [&](int64_t rune, int64_t, std::string&& s) {
                text::Params r = q;
                int64_t runes = base::RuneCount(s);
                int64_t at = caret - start - rune;
                // A caret at a piece edge would match both the piece ending there and the next
                // one. Clearing composing after the first match inserts the composition once.
                if (composing && at >= 0 && at <= runes) {
                  s = withInsert(s, at, ed.compose);
                  composing = false;
                }
                r.Text = std::move(s);
                r.Spans = rangeKey(ed, start + rune, start + rune + runes);
                sum += ed.sys->Shape(r)->Height;
                return sum < limit;
              });
  }
  wrappedParams = q;
  wrappedVersion = ed.buf.version;
  wrappedCompose = ed.compose;
  wrappedOK = true;
  wrapped = static_cast<float>(sum);
  return wrapped;
}

// ============================================================================================
// TextLines
// ============================================================================================

textArea* TextLines::ready() const {
  // A null result sends callers to their fallback, which treats lines as equally high. If the
  // buffer has changed since the last layout, the index is first brought up to date with the same
  // parameters.
  if (ed_ == nullptr || !ed_->area || ed_->area->line <= 0) return nullptr;
  textArea* a = ed_->area.get();
  if (a->version != ed_->buf.version || a->hs.size() != a->blockCount(*ed_))
    a->sync(*ed_, a->params);
  return a;
}

float TextLines::lineHeight() const {
  if (ed_ && ed_->area && ed_->area->line > 0) return ed_->area->line;
  if (ed_ && ed_->layout && !ed_->layout->Lines.empty()) return ed_->layout->Lines[0].Height;
  return 18;
}

int64_t TextLines::Count() const { return ed_ ? ed_->buf.paraCount() : 0; }

float TextLines::Top(int64_t line) const {
  if (textArea* a = ready()) {
    line = std::clamp<int64_t>(line, 0, Count());
    // A line equal to Count() asks for the bottom of the text, the top of the block after the last
    // one, which Height relies on.
    return static_cast<float>(a->hs.top(line == Count() ? a->blockCount(*ed_) : a->blockOf(line)));
  }
  return static_cast<float>(line) * lineHeight();
}

float TextLines::Height() const { return ed_ ? Top(Count()) : 0; }

int64_t TextLines::At(float y) const {
  if (ed_ == nullptr) return 0;
  if (textArea* a = ready()) return a->ref(*ed_, a->hs.at(std::max(y, 0.0f))).para;
  return std::clamp<int64_t>(static_cast<int64_t>(y / lineHeight()), 0, Count() - 1);
}

// Appends each visual row's start, in runes from the paragraph's start. A line out of range, or a
// text not laid out, gives the single row 0.
std::vector<int64_t> TextLines::AppendRows(std::vector<int64_t> list, int64_t line) const {
  textArea* a = ready();
  if (a == nullptr || line < 0 || line >= Count()) {
    list.push_back(0);
    return list;
  }
  int64_t start = ed_->buf.start(line);
  const paragraph& q = ed_->buf.paras[static_cast<size_t>(line)];
  int64_t first = a->blockOf(line), blocks = q.pieces ? static_cast<int64_t>(q.pieces->size()) : 1;
  for (int64_t b = first; b < first + blocks; b++) {
    // A piece of a long paragraph that is not laid out counts as one row: laying out every
    // piece would cost what the pieces save.
    if (blocks > 1 && !a->cacheOf(*ed_, b).layout) {
      list.push_back(a->blockStart(*ed_, b) - start);
      continue;
    }
    auto l = a->blockLayout(*ed_, b);
    // global takes the composition out again, so a row that starts inside it is reported at the
    // caret's offset.
    for (const text::Line& ln : l->Lines) list.push_back(a->global(*ed_, b, ln.Start) - start);
    if (l->Lines.empty()) list.push_back(a->blockStart(*ed_, b) - start);
  }
  return list;
}

}  // namespace vexo::ui::detail
