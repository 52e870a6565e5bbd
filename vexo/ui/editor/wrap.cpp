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
constexpr int64_t kWindowMargin = 16 * 1024;  // read around what a windowed line is asked for
constexpr int64_t kWindowMax = 256 * 1024;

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
  int64_t len = dispLen();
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
  int64_t len = have();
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

const text::Layout& view::piece(lineLayout& l, rowPiece& p) {
  if (!p.l) {
    std::string s(dispText(l, p.from, p.to));
    p.l = shaped.getSpans(*sys, s, spansOf(l, p.from, p.to), style);
  }
  return *p.l;
}

std::string_view view::dispText(lineLayout& l, int64_t from, int64_t to) {
  if (!l.windowed) {
    std::string_view d = l.display();
    from = std::clamp<int64_t>(from, 0, static_cast<int64_t>(d.size()));
    to = std::clamp<int64_t>(to, from, static_cast<int64_t>(d.size()));
    return d.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  from = std::clamp<int64_t>(from, 0, l.len);
  to = std::clamp<int64_t>(to, from, l.len);
  int64_t held = l.textFrom + static_cast<int64_t>(l.text.size());
  if (from < l.textFrom || to > held) {
    int64_t a = std::max<int64_t>(0, from - kWindowMargin), b = std::min(l.len, to + kWindowMargin);
    // Next to the window held, it grows (up to a bound), so that reads side by side do not
    // read the same text again and again.
    if (!l.text.empty() && a <= held && b >= l.textFrom &&
        std::max(b, held) - std::min(a, l.textFrom) <= kWindowMax) {
      a = std::min(a, l.textFrom);
      b = std::max(b, held);
    }
    l.text = text.Slice(l.start + a, l.start + b);
    l.textFrom = a;
    windowRead += b - a;
  }
  return std::string_view(l.text).substr(static_cast<size_t>(from - l.textFrom),
                                         static_cast<size_t>(to - from));
}

int64_t view::indexIn(lineLayout& l, const rowPiece& p, int64_t d) {
  if (p.ascii) return d - p.from;
  return base::RuneCount(dispText(l, p.from, d));
}

std::pair<size_t, size_t> view::piecesIn(const rowLayout& row, float x0, float x1) const {
  const std::vector<rowPiece>& ps = row.pieces;
  auto a = std::partition_point(ps.begin(), ps.end(), [x0](const rowPiece& p) { return p.x + p.width < x0; });
  auto b = std::partition_point(a, ps.end(), [x1](const rowPiece& p) { return !(p.x > x1); });
  return {static_cast<size_t>(a - ps.begin()), static_cast<size_t>(b - ps.begin())};
}

// --- Windowed lines -----------------------------------------------------------------------

bool view::windowable(const lineLayout& l) const {
  if (wrap || l.len <= kLongLine || !plainLong) return false;
  auto [a, b] = inlaysIn(l.start, l.start + l.len);
  return a == b;
}

bool view::buildWindowed(lineLayout& l) {
  l.windowed = true;
  l.text.clear();
  l.textFrom = 0;
  l.rows.assign(1, rowLayout{});
  l.rows[0].to = l.len;
  if (cutPieces(l, 0, 0, nullptr, 0, 0)) return true;
  l.windowed = false;
  l.rows.clear();
  return false;
}

bool view::cutPieces(lineLayout& l, int64_t at, float x, const std::vector<rowPiece>* old,
                     int64_t clean, int64_t shift) {
  rowLayout& row = l.rows[0];
  int64_t len = l.len;
  float mono = widths.mono;
  std::string buf;
  int64_t bufFrom = 0, slice = old ? 4096 : 1 << 20;
  size_t k = 0;
  // The byte at i, read on to hold it; what lies before the current piece is let go.
  auto byte = [&](int64_t i) {
    int64_t held = bufFrom + static_cast<int64_t>(buf.size());
    if (i < bufFrom || i >= held) {
      if (i < at || i > held + kPieceBytes) {
        buf.clear();
        bufFrom = held = at;
      } else if (at > bufFrom) {
        buf.erase(0, static_cast<size_t>(at - bufFrom));
        bufFrom = at;
      }
      int64_t to = std::min(len, std::max(i + kPieceBytes + 4, held + slice));
      buf += text.Slice(l.start + held, l.start + to);
      windowRead += to - held;
      slice = std::min<int64_t>(slice * 2, 1 << 20);
    }
    return static_cast<unsigned char>(buf[static_cast<size_t>(i - bufFrom)]);
  };
  while (at < len) {
    int64_t end = std::min(at + kPieceBytes, len);
    rowPiece p;
    p.from = at;
    p.x = x;
    bool known = false;
    if (old && at >= clean && mono > 0) {
      // The same bytes as before, and the one after them: ASCII if every piece they came
      // from was.
      int64_t oa = at - shift, ob = (end < len ? end + 1 : end) - shift;
      while (k < old->size() && (*old)[k].to <= oa) k++;
      known = k < old->size();
      for (size_t j = k; known && j < old->size() && (*old)[j].from < ob; j++) known = (*old)[j].ascii;
      if (known) {
        p.to = end;
        p.ascii = true;
        p.width = mono * static_cast<float>(end - at);
      }
    }
    if (!known) {
      byte(at);
      while (end < len && (byte(end) & 0xC0) == 0x80) end++;
      byte(end - 1);
      std::string_view s = std::string_view(buf).substr(static_cast<size_t>(at - bufFrom), static_cast<size_t>(end - at));
      if (s.find('\t') != std::string_view::npos) return false;
      p.to = end;
      p.ascii = asciiOnly(s);
      p.width = widths.width(s);
    }
    x += p.width;
    at = p.to;
    row.pieces.push_back(std::move(p));
  }
  row.from = 0;
  row.to = len;
  row.width = x;
  l.width = x;
  return true;
}

bool view::recut(lineLayout& l) {
  rowLayout& row = l.rows[0];
  // Pieces that end before the first edit hold the same text, and so the same byte after.
  auto first = std::lower_bound(row.pieces.begin(), row.pieces.end(), l.dirtyFrom,
                                [](const rowPiece& p, int64_t v) { return p.to < v; });
  std::vector<rowPiece> old(std::make_move_iterator(first), std::make_move_iterator(row.pieces.end()));
  row.pieces.erase(first, row.pieces.end());
  int64_t at = row.pieces.empty() ? 0 : row.pieces.back().to;
  float x = row.pieces.empty() ? 0 : row.pieces.back().x + row.pieces.back().width;
  bool ok = cutPieces(l, at, x, &old, l.dirtyTo, l.shift);
  l.dirtyFrom = -1;
  l.dirtyTo = 0;
  l.shift = 0;
  maxLine = std::max(maxLine, l.width);
  return ok;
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

// Byte offset of the code point index i in a piece of the text s.
int64_t byteOfIndex(std::string_view s, const rowPiece& p, int64_t i) {
  if (p.ascii) return std::min(p.from + std::max<int64_t>(i, 0), p.to);
  int64_t at = 0, n = static_cast<int64_t>(s.size());
  for (int64_t k = 0; k < i && at < n; k++) at += std::max(1, base::DecodeRune(s.substr(at)).size);
  return std::min(p.from + at, p.to);
}

}  // namespace

float view::xOf(lineLayout& l, rowLayout& row, int64_t d) {
  d = std::clamp(d, row.from, row.to);
  if (row.pieces.empty()) return row.indent;
  // A windowed row has tens of thousands of pieces: searched, not walked.
  auto it = std::upper_bound(row.pieces.begin(), row.pieces.end(), d,
                             [](int64_t v, const rowPiece& pc) { return v < pc.to; });
  rowPiece* p = it == row.pieces.end() ? &row.pieces.back() : &*it;
  const text::Layout& lay = piece(l, *p);
  return lay.Caret(indexIn(l, *p, d)).X + row.indent + p->x;
}

int64_t view::dispAt(lineLayout& l, rowLayout& row, float x) {
  if (row.pieces.empty()) return row.from;
  float rel = x - row.indent;
  auto it = std::partition_point(row.pieces.begin(), row.pieces.end(),
                                 [rel](const rowPiece& pc) { return !(pc.x + pc.width > rel); });
  rowPiece* p = it == row.pieces.end() ? &row.pieces.back() : &*it;
  const text::Layout& lay = piece(l, *p);
  int64_t i = lay.IndexAt(rel - p->x, 0);
  int64_t res = byteOfIndex(p->ascii ? std::string_view() : dispText(l, p->from, p->to), *p, i);
  if (res == row.to && row.to < l.dispLen() && row.to > row.from) {
    res -= base::DecodeLastRune(dispText(l, std::max(row.from, row.to - 4), row.to)).size;
  }
  return res;
}

}  // namespace vexo::editor
