// The view's display text and soft wrap: tabs and inlays into display text, rows and pieces,
// where rows break, background measuring of row counts, and caret x and hits within a row.
#include <algorithm>
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/ui/editor/view.h"

// Sections: display text and offset mapping; rows and pieces; soft wrap; background
// measuring; caret x and hits.

namespace vexo::editor {

namespace {

constexpr int64_t kPieceBytes = 2048;
constexpr int64_t kTabColumns = 256;  // past this column a tab is one space
constexpr int64_t kFirstRows = 256;  // rows of a long line laid out at first
constexpr int64_t kWalkSlice = 16 * 1024;  // display bytes wrapped between checks

bool asciiOnly(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

int64_t segLen(const lineLayout& l, size_t i) {
  int64_t next = i + 1 < l.segs.size() ? l.segs[i + 1].disp
                                       : static_cast<int64_t>(l.display().size());
  return next - l.segs[i].disp;
}

}  // namespace

// --- Display text and offset mapping ------------------------------------------------------

std::pair<size_t, size_t> view::inlaysIn(int64_t from, int64_t to) const {
  auto first = std::lower_bound(inlays.begin(), inlays.end(), from,
                                [](const inlay& in, int64_t at) { return in.at < at; });
  auto last = first;
  while (last != inlays.end() && last->at <= to) ++last;
  return {static_cast<size_t>(first - inlays.begin()), static_cast<size_t>(last - inlays.begin())};
}

void view::display(lineLayout& l) const {
  l.disp.clear();
  l.segs.clear();
  int64_t len = static_cast<int64_t>(l.text.size());
  auto [a, b] = inlaysIn(l.start, l.start + len);
  if (a == b && l.text.find('\t') == std::string::npos) return;
  std::string& d = l.disp;
  d.reserve(l.text.size() + 8);
  int64_t column = 0, pending = 0, pendingDisp = 0;
  size_t k = a;
  auto flush = [&](int64_t p) {
    if (p > pending) l.segs.push_back({pendingDisp, pending, p, segPlain, 0, false});
  };
  auto place = [&](int64_t p) {
    for (; k < b && inlays[k].at - l.start <= p; k++) {
      flush(p);
      const inlay& in = inlays[k];
      l.segs.push_back({static_cast<int64_t>(d.size()), p, p, segInlay,
                        static_cast<int64_t>(k - a), in.kind == 1});
      d += in.text;
      column += base::RuneCount(in.text);
      pending = p;
      pendingDisp = static_cast<int64_t>(d.size());
    }
  };
  std::string_view s = l.text;
  for (int64_t p = 0; p < len;) {
    place(p);
    base::DecodedRune r = base::DecodeRune(s.substr(p));
    if (r.rune == '\t' && r.size == 1) {
      flush(p);
      l.segs.push_back({static_cast<int64_t>(d.size()), p, p + 1, segTab, 0, false});
      int64_t n = column < kTabColumns ? tabSize - column % tabSize : 1;
      d.append(static_cast<size_t>(n), ' ');
      column += n;
      pending = p + 1;
      pendingDisp = static_cast<int64_t>(d.size());
    } else {
      d.append(s.substr(p, r.size));
      column++;
    }
    p += r.size;
  }
  place(len);
  flush(len);
}

int64_t lineLayout::toDisp(int64_t off, bool after) const {
  int64_t len = static_cast<int64_t>(display().size());
  if (segs.empty()) return std::clamp<int64_t>(off, 0, len);
  int64_t res = len;
  for (size_t i = segs.size(); i-- > 0;) {
    const dispSeg& s = segs[i];
    switch (s.kind) {
      case segPlain:
        if (s.from <= off && off <= s.to) return s.disp + (off - s.from);
        break;
      case segTab:
        if (off == s.from) return s.disp;
        if (off == s.to) return s.disp + segLen(*this, i);
        break;
      default:
        if (s.from == off) {
          if (after && !s.ghost) return s.disp + segLen(*this, i);
          res = s.disp;
          continue;
        }
        break;
    }
    if (s.from < off) return res;
  }
  return res;
}

int64_t lineLayout::fromDisp(int64_t d) const {
  int64_t len = static_cast<int64_t>(text.size());
  if (segs.empty()) return std::clamp<int64_t>(d, 0, len);
  auto it = std::upper_bound(segs.begin(), segs.end(), d,
                             [](int64_t v, const dispSeg& s) { return v < s.disp; });
  if (it == segs.begin()) return 0;
  size_t i = static_cast<size_t>(it - segs.begin()) - 1;
  const dispSeg& s = segs[i];
  switch (s.kind) {
    case segPlain:
      return std::min(s.to, s.from + (d - s.disp));
    case segTab:
      return d - s.disp > segLen(*this, i) / 2 ? s.to : s.from;
    default:
      return s.from;
  }
}

size_t lineLayout::rowOf(int64_t d) const {
  auto it = std::upper_bound(rows.begin(), rows.end(), d,
                             [](int64_t v, const rowLayout& r) { return v < r.to; });
  if (it != rows.end()) return static_cast<size_t>(it - rows.begin());
  return rows.empty() ? 0 : rows.size() - 1;
}

// --- Rows and pieces ----------------------------------------------------------------------

void view::layoutRows(lineLayout& l) {
  l.rows.clear();
  l.width = 0;
  l.walk = {};
  l.marks.clear();
  const std::string& d = l.display();
  l.partial = wrap && wrapWidth > 0 && std::max<int64_t>(l.len, d.size()) > kLongLine;
  if (l.partial) {
    moreRows(l, kFirstRows, -1);
    return;
  }
  std::vector<int64_t> breaks = wrapBreaks(d, l.faces);
  float indent = breaks.empty() ? 0 : wrapIndent(d);
  int64_t prev = 0;
  for (size_t i = 0; i <= breaks.size(); i++) {
    rowLayout row;
    row.from = prev;
    row.to = i < breaks.size() ? breaks[i] : static_cast<int64_t>(d.size());
    row.indent = i > 0 ? indent : 0;
    shapeRow(l, row, !breaks.empty());
    l.width = std::max(l.width, row.indent + row.width);
    prev = row.to;
    l.rows.push_back(std::move(row));
  }
  if (wrap) heights.wraps.set(l.n, static_cast<int64_t>(l.rows.size()));
}

void view::moreRows(lineLayout& l, int64_t count, int64_t d) {
  if (!l.partial) return;
  int64_t len = static_cast<int64_t>(l.display().size());
  float indent = wrapIndent(l.display());
  std::vector<int64_t> breaks;
  auto push = [&](int64_t from, int64_t to) {
    rowLayout row;
    row.from = from;
    row.to = to;
    row.indent = l.rows.empty() ? 0 : indent;
    shapeRow(l, row, true);
    l.width = std::max(l.width, row.indent + row.width);
    l.rows.push_back(std::move(row));
  };
  auto covered = [&] {
    return static_cast<int64_t>(l.rows.size()) >= count && !l.rows.empty() && l.rows.back().to > d;
  };
  while (l.partial && !covered()) {
    if (l.walk.p >= len) {
      if (static_cast<int64_t>(l.text.size()) < l.len) {
        readMore(l, static_cast<int64_t>(l.text.size()));
        len = static_cast<int64_t>(l.display().size());
        continue;
      }
      push(l.rows.empty() ? 0 : l.rows.back().to, len);
      l.partial = false;
      break;
    }
    breaks.clear();
    l.marks.push_back({l.walk, l.rows.size()});
    walkWraps(l.display(), l.faces, l.walk, std::min(len, l.walk.p + kWalkSlice), &breaks);
    for (int64_t b : breaks) push(l.rows.empty() ? 0 : l.rows.back().to, b);
  }
  maxLine = std::max(maxLine, l.width);
  int64_t rows = static_cast<int64_t>(l.rows.size());
  if (l.partial) {
    // The rest at the bytes per row so far; the unread text counts as display bytes.
    int64_t done = l.rows.back().to;
    int64_t rest = len - done + l.len - static_cast<int64_t>(l.text.size());
    rows += std::max<int64_t>(1, (rest * rows + done - 1) / done);
  }
  heights.wraps.set(l.n, rows);
}

void view::shapeRow(lineLayout& l, rowLayout& row, bool wrapped) {
  const std::string& d = l.display();
  std::string_view all = d;
  row.pieces.clear();
  if (row.to - row.from <= kPieceBytes) {
    rowPiece p;
    p.from = row.from;
    p.to = row.to;
    p.ascii = asciiOnly(all.substr(p.from, p.to - p.from));
    if (wrapped) {
      p.width = runsWidth(d, l.faces, p.from, p.to);
    } else {
      p.l = shaped.getSpans(*sys, d.substr(p.from, p.to - p.from), spansOf(l, p.from, p.to),
                            style);
      p.width = p.l->Width;
    }
    row.width = p.width;
    row.pieces.push_back(std::move(p));
    return;
  }
  float x = 0;
  for (int64_t at = row.from; at < row.to;) {
    int64_t end = std::min(at + kPieceBytes, row.to);
    while (end < row.to && (static_cast<unsigned char>(d[end]) & 0xC0) == 0x80) end++;
    rowPiece p;
    p.from = at;
    p.to = end;
    p.x = x;
    p.ascii = asciiOnly(all.substr(at, end - at));
    p.width = runsWidth(d, l.faces, at, end);
    x += p.width;
    row.pieces.push_back(std::move(p));
    at = end;
  }
  row.width = x;
}

const text::Layout& view::piece(const lineLayout& l, rowPiece& p) {
  if (!p.l) {
    const std::string& d = l.display();
    p.l = shaped.getSpans(*sys, d.substr(p.from, p.to - p.from), spansOf(l, p.from, p.to), style);
  }
  return *p.l;
}

// --- Soft wrap ----------------------------------------------------------------------------

bool isCJK(char32_t r) {
  return (r >= 0x2E80 && r <= 0x9FFF) || (r >= 0xAC00 && r <= 0xD7AF) ||
         (r >= 0xF900 && r <= 0xFAFF) || (r >= 0xFF00 && r <= 0xFFEF);
}

bool canBreak(char32_t a, char32_t r) {
  auto blank = [](char32_t c) { return c == ' ' || c == '\t'; };
  if (blank(a)) return !blank(r);
  if (isCJK(r) || isCJK(a)) return true;
  if (isWordRune(a) == isWordRune(r)) return false;
  if (blank(r)) return false;
  switch (r) {
    case '.': case ',': case ';': case ':': case ')': case ']': case '}': case '>': case '\'':
    case '"':
      return false;
    default:
      return true;
  }
}

float view::wrapIndent(std::string_view disp) {
  size_t k = disp.find_first_not_of(' ');
  if (k == std::string_view::npos) k = disp.size();
  return std::min(widths.width(disp.substr(0, k)), wrapWidth / 2);
}

std::vector<int64_t> view::wrapBreaks(std::string_view disp, const std::vector<faceRun>& runs) {
  std::vector<int64_t> breaks;
  if (!wrap || !(wrapWidth > 0)) return breaks;
  float zoom = opticalZoom();
  int64_t len = static_cast<int64_t>(disp.size());
  if (runs.empty() && widths.mono > 0 &&
      unzoomed(wrapWidth, zoom) >= static_cast<float>(len) * unzoomed(widths.mono, zoom)) {
    return breaks;
  }
  wrapWalk w;
  walkWraps(disp, runs, w, len, &breaks);
  return breaks;
}

void view::walkWraps(std::string_view disp, const std::vector<faceRun>& runs, wrapWalk& w,
                     int64_t until, std::vector<int64_t>* breaks) {
  float zoom = opticalZoom();
  auto U = [zoom](float x) { return unzoomed(x, zoom); };
  float limit = U(wrapWidth);
  until = std::min<int64_t>(until, disp.size());
  while (w.p < until) {
    int64_t p = w.p;
    base::DecodedRune d = base::DecodeRune(disp.substr(p));
    char32_t r = d.rune;
    if (p > w.rowStart && w.hasPrev && canBreak(w.prev, r)) w.lastBreak = p;
    while (w.run < runs.size() && runs[w.run].end <= p) w.run++;
    uint8_t face = w.run < runs.size() ? runs[w.run].face & 3 : 0;
    float cw;
    if (r < 128) {
      if (!unitsReady[face]) {
        charWidths& t = widthsOf(face);
        for (char32_t c = 0; c < 128; c++) asciiUnits[face][c] = U(t.of(c));
        unitsReady[face] = true;
      }
      cw = asciiUnits[face][r];
    } else {
      cw = U(widthsOf(face).of(r));
    }
    if (w.x + cw > limit + 0.001f && p > w.rowStart) {
      int64_t b = w.lastBreak > w.rowStart ? w.lastBreak : p;
      if (breaks) breaks->push_back(b);
      w.rows++;
      w.rowStart = b;
      if (!w.indented) {
        w.indent = U(wrapIndent(disp));
        w.indented = true;
      }
      w.x = U(runsWidth(disp, runs, b, p)) + w.indent;
      w.lastBreak = -1;
    }
    w.x += cw;
    w.prev = r;
    w.hasPrev = true;
    w.p = p + d.size;
  }
}

// --- Background measuring -----------------------------------------------------------------

void view::measureLine(int64_t n, std::string& scratch) {
  if (heights.wraps.measured(n)) return;
  int64_t start = text.LineStart(n), end = text.LineEnd(n);
  if (end - start > kLongLine) {
    // A long line: its first kLongLine bytes wrapped, the rest estimated at their rate.
    lineLayout l;
    l.n = n;
    l.start = start;
    l.text = text.Slice(start, start + kLongLine);
    display(l);
    wrapWalk w;
    walkWraps(l.display(), {}, w, kLongLine, nullptr);
    // Bytes per finished row, or the whole prefix when it did not fill one.
    int64_t rows = w.rows > 1 ? w.rows - 1 : 1, done = w.rows > 1 ? w.rowStart : w.p;
    heights.wraps.set(n, std::max<int64_t>(1, ((end - start) * rows + done - 1) / std::max<int64_t>(done, 1)));
    scratch = std::move(l.text);
    return;
  }
  scratch = text.Slice(start, end);
  auto [a, b] = inlaysIn(start, end);
  std::vector<int64_t> breaks;
  if (a != b || scratch.find('\t') != std::string::npos) {
    lineLayout l;
    l.n = n;
    l.start = start;
    l.text = std::move(scratch);
    display(l);
    breaks = wrapBreaks(l.display(), {});
    scratch = std::move(l.text);
  } else {
    breaks = wrapBreaks(scratch, {});
  }
  heights.wraps.set(n, static_cast<int64_t>(breaks.size()) + 1);
}

bool view::measureWraps(int64_t anchor, int64_t budgetNs) {
  if (!wrap || heights.wraps.complete()) return true;
  base::Clock::Time t0 = clock->Now();
  int64_t count = lineCount();
  anchor = std::clamp<int64_t>(anchor, 0, count - 1);
  int64_t at = text.LineStart(anchor);
  int64_t lo = std::max(anchor - 200, text.LineOf(std::max<int64_t>(at - 65'536, 0)));
  int64_t hi = std::min({anchor + 200, 1 + text.LineOf(at + 65'536), count});
  std::string scratch;
  for (int64_t n = lo; n < hi; n++) measureLine(n, scratch);
  int64_t walked = 0, bytes = 0;
  auto budget = std::chrono::nanoseconds(budgetNs);
  while (wrapAt < count && !heights.wraps.complete()) {
    int64_t n = wrapAt++;
    if (!heights.wraps.measured(n)) {
      measureLine(n, scratch);
      bytes += static_cast<int64_t>(scratch.size());
    }
    walked++;
    if (walked % 256 == 0 || bytes >= 65'536) {
      if (bytes >= 65'536) bytes = 0;
      if (clock->Now() - t0 > budget) break;
    }
  }
  return heights.wraps.complete();
}

bool view::measureLines(int64_t from, int64_t to, int64_t budgetNs) {
  if (!wrap) return true;
  base::Clock::Time t0 = clock->Now();
  std::string scratch;
  to = std::min(to, lineCount());
  int64_t bytes = 0;
  for (int64_t n = std::max<int64_t>(from, 0); n < to; n++) {
    if (heights.wraps.measured(n)) continue;
    measureLine(n, scratch);
    bytes += static_cast<int64_t>(scratch.size()) + 64;
    if (bytes >= 65'536) {
      bytes = 0;
      if (clock->Now() - t0 > std::chrono::nanoseconds(budgetNs)) return false;
    }
  }
  return true;
}

// --- Caret x and hits ---------------------------------------------------------------------

namespace {

// Byte offset of the code point index i in a piece.
int64_t byteOfIndex(std::string_view disp, const rowPiece& p, int64_t i) {
  if (p.ascii) return std::min(p.from + std::max<int64_t>(i, 0), p.to);
  int64_t at = p.from;
  for (int64_t k = 0; k < i && at < p.to; k++) {
    at += std::max(1, base::DecodeRune(disp.substr(at, p.to - at)).size);
  }
  return std::min(at, p.to);
}

}  // namespace

int64_t pieceIndex(std::string_view disp, const rowPiece& p, int64_t d) {
  if (p.ascii) return d - p.from;
  return base::RuneCount(disp.substr(p.from, d - p.from));
}

float view::xOf(lineLayout& l, rowLayout& row, int64_t d) {
  d = std::clamp(d, row.from, row.to);
  if (row.pieces.empty()) return row.indent;
  rowPiece* p = &row.pieces.back();
  for (rowPiece& pc : row.pieces) {
    if (pc.to > d) {
      p = &pc;
      break;
    }
  }
  const text::Layout& lay = piece(l, *p);
  return lay.Caret(pieceIndex(l.display(), *p, d)).X + row.indent + p->x;
}

int64_t view::dispAt(lineLayout& l, rowLayout& row, float x) {
  if (row.pieces.empty()) return row.from;
  float rel = x - row.indent;
  rowPiece* p = &row.pieces.back();
  for (rowPiece& pc : row.pieces) {
    if (pc.x + pc.width > rel) {
      p = &pc;
      break;
    }
  }
  const text::Layout& lay = piece(l, *p);
  std::string_view d = l.display();
  int64_t res = byteOfIndex(d, *p, lay.IndexAt(rel - p->x, 0));
  if (res == row.to && row.to < static_cast<int64_t>(d.size()) && row.to > row.from) {
    res -= base::DecodeLastRune(d.substr(row.from, row.to - row.from)).size;
  }
  return res;
}

}  // namespace vexo::editor
