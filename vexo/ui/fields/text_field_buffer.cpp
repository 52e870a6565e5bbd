/*
 * Holds a field's text and translates between rune offsets, byte offsets, UTF-16 offsets and
 * paragraph numbers. The text lives either in one flat string, with each paragraph's start kept in
 * paras, or in a rope tree that works the same answers out itself; set picks the first,
 * setSnapshot the second, and replace stays in the current one. In both, paras has one record per
 * paragraph, which also carries layout caches. These edits raise version, by which graphemes sees
 * that its window of boundaries is stale. heights turns paragraph numbers into vertical positions
 * and back.
 */
#include "vexo/ui/text_field_buffer.h"

#include <algorithm>
#include <functional>

#include "vexo/base/utf8.h"
#include "vexo/internal/segment/segment.h"
#include "vexo/internal/text/words.h"

namespace vexo::ui::detail {

namespace {

int64_t unitsOf(char32_t r) { return r > 0xFFFF ? 2 : 1; }

void clearCaches(paragraph& p) {
  p.cache = {};
  p.pieces.reset();
}

}  // namespace

// Returns the last grapheme boundary at or before byte b. For the runes e, U+0301, x at bytes 0, 1
// and 3, a cut at 1 or 2 gives 0, as the accent belongs to the e, and a cut at 3 gives 3.
size_t graphemeCut(std::string_view text, size_t b) {
  if (b >= text.size()) return text.size();
  // The boundary is found among the runes just before the cut: a grapheme is short.
  constexpr int64_t reach = 64;
  size_t from = b;
  std::vector<size_t> at;
  std::vector<char32_t> runes;
  for (int64_t k = 0; k < reach && from > 0; k++) {
    from--;
    while (from > 0 && (static_cast<uint8_t>(text[from]) & 0xC0) == 0x80) from--;
  }
  // The rune at b is decoded too: without it a boundary exactly at b could not be told from a cut
  // inside a grapheme.
  for (size_t i = from; i <= b && i < text.size();) {
    base::DecodedRune r = base::DecodeRune(text.substr(i));
    at.push_back(i);
    runes.push_back(r.rune);
    i += r.size;
  }
  std::vector<int> bounds;
  segment::Graphemes(runes, bounds);
  size_t best = from;
  // Bounds are rune indices and at turns them into bytes; a bound past the last decoded rune has
  // no entry there and is passed over.
  for (int k : bounds)
    if (static_cast<size_t>(k) < at.size() && at[static_cast<size_t>(k)] <= b)
      best = std::max(best, at[static_cast<size_t>(k)]);
  return best;
}

int64_t countUnits(std::string_view s) {
  int64_t u = 0;
  for (auto [r, size] : base::Runes(s)) u += unitsOf(r);
  return u;
}

// ============================================================================================
// buffer
// ============================================================================================

void buffer::sizeRecords(size_t count) {
  // New storage is taken when the old is too small, but also when it is more than four times too
  // large, so a short text does not keep the records of a huge one. Otherwise the records are
  // reused and must be cleared by hand, since resize leaves surviving elements as they were.
  if (paras.capacity() < count || paras.capacity() > 4 * count) {
    paras = std::vector<paragraph>(count);
    return;
  }
  paras.resize(count);
  for (paragraph& p : paras) {
    p.rune = p.byte = p.units = 0;
    clearCaches(p);
  }
}

namespace {

// Over the whole capacity: a shortened text leaves old bytes beyond its size.
void zero(std::string& s) {
  // Growing to the capacity does not reallocate, so the loop covers the block the string already
  // owns. The volatile pointer keeps the compiler from dropping writes that nothing reads back.
  s.resize(s.capacity());
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); i++) p[i] = 0;
}

}  // namespace

void buffer::wipe() {
  zero(s_);
  s_.clear();
  s_.shrink_to_fit();
}

void buffer::set(std::string_view text) {
  // The old text is zeroed before the assignment, which may otherwise release its block with the
  // contents still in it.
  if (secret) wipe();
  s_.assign(text);
  root_.reset();
  indexed_ = false;
  sizeRecords(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  int64_t runes = 0, units = 0, byte = 0;
  size_t k = 1;
  for (auto [r, size] : base::Runes(s_)) {
    runes++;
    units += unitsOf(r);
    byte += size;
    // The totals already include the newline, so they are where the next paragraph starts:
    // "ab\ncd" gives record 1 the values 3, 3, 3. Record 0 keeps its zeros.
    if (r == '\n') paras[k++] = paragraph{runes, byte, units};
  }
  n_ = runes;
  units_ = units;
  version++;
}

void buffer::setSnapshot(const rope::TextSnapshot& snap) {
  s_.clear();
  s_.shrink_to_fit();
  root_ = snap.Root();
  // From here on the tree gives all offsets. The records sized below serve for their caches; their
  // rune, byte and units stay zero and must not be read as positions.
  indexed_ = true;
  rope::Summary sum = rope::Sum(root_);
  sizeRecords(static_cast<size_t>(sum.Lines) + 1);
  n_ = sum.Runes;
  units_ = sum.Units;
  version++;
}

std::string buffer::string() const { return indexed_ ? rope::TextOf(root_).String() : s_; }

// A rope is flattened into a temporary string first, so in that mode the comparison costs a copy
// of the text.
bool buffer::holds(std::string_view s) const { return indexed_ ? string() == s : s_ == s; }

int64_t buffer::byteLen() const {
  return indexed_ ? rope::Sum(root_).Bytes : static_cast<int64_t>(s_.size());
}

int64_t buffer::start(int64_t p) const {
  if (!indexed_) return paras[static_cast<size_t>(p)].rune;
  return rope::Prefix(root_, rope::LineStart(root_, p)).Runes;
}

int64_t buffer::startByte(int64_t p) const {
  if (!indexed_) return paras[static_cast<size_t>(p)].byte;
  return rope::LineStart(root_, p);
}

int64_t buffer::endByte(int64_t p) const {
  int64_t b = next(p).second;
  // The newline is a single byte, so a paragraph ends one byte before the next starts; the last
  // one has no newline to leave out.
  return p + 1 < paraCount() ? b - 1 : b;
}

// Gives the rune and byte offset just past paragraph p, its newline included. For the last
// paragraph, or a p beyond it, that is the end of the text.
std::pair<int64_t, int64_t> buffer::next(int64_t p) const {
  if (p + 1 >= paraCount()) return {n_, byteLen()};
  if (!indexed_) {
    const paragraph& q = paras[static_cast<size_t>(p + 1)];
    return {q.rune, q.byte};
  }
  int64_t b = rope::LineStart(root_, p + 1);
  return {rope::Prefix(root_, b).Runes, b};
}

int64_t buffer::end(int64_t p) const {
  return p + 1 < paraCount() ? next(p).first - 1 : n_;
}

int64_t buffer::para(int64_t r) const {
  if (indexed_) {
    return rope::LinesBefore(root_, rope::ByteOfRune(root_, std::clamp<int64_t>(r, 0, n_)));
  }
  // The first record that starts after r is one past the wanted one. With starts 0 and 3, r = 2
  // (the newline) falls in paragraph 0 and r = 3 in paragraph 1. A negative r would give -1 and is
  // raised to 0.
  auto it = std::upper_bound(paras.begin(), paras.end(), r,
                             [](int64_t v, const paragraph& p) { return v < p.rune; });
  return std::max<int64_t>(0, (it - paras.begin()) - 1);
}

int64_t buffer::byteOf(int64_t r) const {
  r = std::clamp<int64_t>(r, 0, n_);
  if (indexed_) return rope::ByteOfRune(root_, r);
  int64_t p = para(r);
  const paragraph& q = paras[static_cast<size_t>(p)];
  auto [nr, nb] = next(p);
  // As many bytes as runes means one byte each, so the offset is plain arithmetic. Otherwise the
  // runes are decoded from the paragraph's start, which keeps the cost to one paragraph instead of
  // the whole text.
  if (nr - q.rune == nb - q.byte) return q.byte + (r - q.rune);
  int64_t b = q.byte;
  std::string_view s(s_);
  for (int64_t i = q.rune; i < r; i++) b += base::DecodeRune(s.substr(static_cast<size_t>(b))).size;
  return b;
}

std::string buffer::slice(int64_t a, int64_t b) const {
  if (a > b) std::swap(a, b);
  int64_t c = byteOf(a), d = byteOf(b);
  if (indexed_) return rope::TextOf(root_).Slice(c, d);
  return s_.substr(static_cast<size_t>(c), static_cast<size_t>(d - c));
}

// Takes byte offsets as they come: unlike slice it neither orders nor clamps them, so the caller
// passes a <= b, both within the text.
std::string buffer::bytes(int64_t a, int64_t b) const {
  if (indexed_) return rope::TextOf(root_).Slice(a, b);
  return s_.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

std::string buffer::text(int64_t p) const {
  p = std::clamp<int64_t>(p, 0, paraCount() - 1);
  if (indexed_) return rope::TextOf(root_).Line(p);
  int64_t from = paras[static_cast<size_t>(p)].byte, to = next(p).second;
  if (p + 1 < paraCount()) to--;
  return s_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

int64_t buffer::utf16At(int64_t r) const {
  r = std::clamp<int64_t>(r, 0, n_);
  if (indexed_) return rope::Prefix(root_, rope::ByteOfRune(root_, r)).Units;
  int64_t p = para(r);
  const paragraph& q = paras[static_cast<size_t>(p)];
  // A paragraph of runes that are one unit each, as most are, needs no count.
  int64_t nu = p + 1 < paraCount() ? paras[static_cast<size_t>(p) + 1].units : units_;
  // A lone emoji has 1 rune but 2 units, so it fails this test and its paragraph is counted from
  // the start.
  if (nu - q.units == next(p).first - q.rune) return q.units + (r - q.rune);
  int64_t b = byteOf(r);
  return q.units + countUnits(std::string_view(s_).substr(static_cast<size_t>(q.byte),
                                                          static_cast<size_t>(b - q.byte)));
}

int64_t buffer::runeAtUTF16(int64_t u) const {
  u = std::clamp<int64_t>(u, 0, units_);
  if (indexed_) return rope::RuneOfUnit(root_, u);
  auto it = std::upper_bound(paras.begin(), paras.end(), u,
                             [](int64_t v, const paragraph& p) { return v < p.units; });
  int64_t p = std::max<int64_t>(0, (it - paras.begin()) - 1);
  const paragraph& q = paras[static_cast<size_t>(p)];
  auto [nr, nb] = next(p);
  // Equal rune and byte counts mean one-byte runes, and those are one UTF-16 unit each as well.
  if (nr - q.rune == nb - q.byte) return q.rune + (u - q.units);
  int64_t acc = q.units, idx = q.rune;
  for (auto [r, size] : base::Runes(std::string_view(s_).substr(static_cast<size_t>(q.byte)))) {
    // Stops before the rune that would pass u, so an offset between the two halves of a surrogate
    // pair gives the rune they form: u = 1 in a lone emoji gives 0.
    if (idx >= n_ || acc + unitsOf(r) > u) break;
    acc += unitsOf(r);
    idx++;
  }
  return idx;
}

base::DecodedRune buffer::decodeAt(int64_t byte) const {
  if (indexed_) return rope::TextOf(root_).RuneAt(byte);
  // Outside the text the size is 0, which tells this result apart from a real rune of value 0.
  if (byte < 0 || byte >= static_cast<int64_t>(s_.size())) return {0, 0};
  return base::DecodeRune(std::string_view(s_).substr(static_cast<size_t>(byte)));
}

base::DecodedRune buffer::decodeBefore(int64_t byte) const {
  if (indexed_) return rope::TextOf(root_).RuneBefore(byte);
  if (byte <= 0) return {0, 0};
  return base::DecodeLastRune(std::string_view(s_).substr(0, static_cast<size_t>(byte)));
}

char32_t buffer::runeAt(int64_t r) const { return decodeAt(byteOf(r)).rune; }

// Replaces the runes [a, b) and reports what changed, handing the old records of the touched
// paragraphs to the caller. Paragraphs first to last merge into one, which the newlines of the new
// text split again into count paragraphs.
replaced buffer::replace(int64_t a, int64_t b, std::string_view text) {
  a = std::clamp<int64_t>(a, 0, n_);
  b = std::clamp<int64_t>(b, 0, n_);
  if (a > b) std::swap(a, b);
  replaced out;
  // An offset at a paragraph's start belongs to that paragraph, so deleting only a newline gives
  // last = first + 1 and joins the two.
  int64_t first = para(a), last = para(b);
  out.first = first;
  out.old.reserve(static_cast<size_t>(last - first + 1));
  int64_t newlines = std::count(text.begin(), text.end(), '\n');
  out.count = newlines + 1;

  // Room for the records and the text first: once the records change nothing may fail. The
  // new records are made in place, not in a list of their own: a long paste makes millions.
  paras.reserve(paras.size() - static_cast<size_t>(last - first) + static_cast<size_t>(newlines));
  int64_t c = byteOf(a), d = byteOf(b);
  out.at = a;
  out.removed = b - a;
  out.atByte = c;
  out.removedBytes = d - c;
  out.insertedBytes = static_cast<int64_t>(text.size());
  // The old records go to the caller, moved: an undo of a long paste hands over millions.
  auto freshRecords = [&] {
    // The record at first is moved from but keeps its place, so each storage mode has to renew it
    // afterwards. The erase and insert fit the capacity reserved above and do not reallocate.
    out.old.assign(std::make_move_iterator(paras.begin() + first), std::make_move_iterator(paras.begin() + last + 1));
    paras.erase(paras.begin() + first + 1, paras.begin() + last + 1);
    paras.insert(paras.begin() + first + 1, static_cast<size_t>(newlines), paragraph{});
  };
  if (indexed_) {
    out.inserted = base::RuneCount(text);
    // The tree is built before the records change: if this throws, they still match the old text.
    root_ = rope::Replace(root_, a, b, text);
    rope::Summary sum = rope::Sum(root_);
    n_ = sum.Runes;
    units_ = sum.Units;
    freshRecords();
    paras[static_cast<size_t>(first)] = paragraph{};
    version++;
    return out;
  }

  const size_t total = s_.size() - static_cast<size_t>(d - c) + text.size();
  std::string next, own;
  // A secret text is not grown in place, because a reallocation would release the old block
  // unwiped. The new text is put together in a block of its own, and the old one is wiped just
  // before the swap.
  if (secret) {
    next.reserve(total);
    next.append(s_, 0, static_cast<size_t>(c)).append(text).append(s_, static_cast<size_t>(d));
  } else if (total > s_.capacity()) {
    // std::less orders pointers into unrelated blocks as well, where the built-in comparison gives
    // no dependable answer.
    const std::less<const char*> before;
    if (!text.empty() && !before(text.data(), s_.data()) && before(text.data(), s_.data() + s_.size())) {
      own.assign(text);  // the text's own bytes, about to move
      text = own;
    }
    // Growing by exactly a long paste would copy the whole text again at the next keystroke.
    s_.reserve(total + std::clamp<size_t>(total / 2, 64, size_t{1} << 20));
  }
  // Must be read while the records and s_ still describe the old text.
  int64_t ua = utf16At(a), ub = utf16At(b);
  int64_t runes = 0, units = 0, byte = 0;
  freshRecords();
  auto rec = paras.begin() + first + 1;
  for (auto [r, size] : base::Runes(text)) {
    runes++;
    units += unitsOf(r);
    byte += size;
    if (r == '\n') *rec++ = paragraph{a + runes, c + byte, ua + units};
  }
  out.inserted = runes;
  int64_t dr = runes - (b - a), db = static_cast<int64_t>(text.size()) - (d - c),
          du = units - (ub - ua);
  if (secret) {
    wipe();
    s_.swap(next);
  } else {
    // There is room by now, so this does not allocate and cannot fail with the records already
    // changed.
    s_.replace(static_cast<size_t>(c), static_cast<size_t>(d - c), text);
  }
  n_ += dr;
  units_ += du;
  // The start of this paragraph stays right, as the text before a is unchanged; its layout is what
  // has gone stale.
  clearCaches(paras[static_cast<size_t>(first)]);
  // rec now stands just past the new records. The paragraphs from there on keep their text and
  // caches and only shift: putting "x\ny" at 3 in "ab\ncd\nef" starts a paragraph at 5 and moves
  // the last from 6 to 9.
  for (auto after = rec; after != paras.end(); ++after) {
    after->rune += dr;
    after->byte += db;
    after->units += du;
  }
  version++;
  return out;
}

// Walks from r in direction dir (+1, -1) and stops at the first word boundary after a word
// rune has been passed: the end of the next word, or the start of the previous one.
int64_t buffer::wordStep(int64_t r, int dir) const {
  r = std::clamp<int64_t>(r, 0, n_);
  int64_t byte = byteOf(r);
  // The rune on the far side of the start, so that the first step can already compare a pair.
  char32_t last = dir > 0 ? decodeBefore(byte).rune : decodeAt(byte).rune;
  bool passed = false;
  for (int64_t pos = r; dir > 0 ? pos < n_ : pos > 0; pos += dir) {
    base::DecodedRune x = dir > 0 ? decodeAt(byte) : decodeBefore(byte);
    // WordBoundary gets its runes in text order, whichever way the walk goes.
    bool boundary = dir > 0 ? text::WordBoundary(last, x.rune) : text::WordBoundary(x.rune, last);
    // Until a word rune is passed, boundaries do not count: in "foo  bar" a step forward from 3
    // crosses both spaces and the word and ends at 8.
    if (passed && boundary) return pos;
    if (text::IsWordRune(x.rune)) passed = true;
    last = x.rune;
    byte += dir * x.size;
  }
  return dir > 0 ? n_ : 0;
}

std::pair<int64_t, int64_t> buffer::wordAt(int64_t r) const {
  if (n_ == 0) return {0, 0};
  // An offset at the end of the text has no rune of its own, so it takes the last one.
  int64_t m = std::clamp<int64_t>(r, 0, n_ - 1);
  int64_t mb = byteOf(m);
  base::DecodedRune atM = decodeAt(mb);

  int64_t s = m, sb = mb;
  char32_t follower = atM.rune;
  while (s > 0) {
    base::DecodedRune x = decodeBefore(sb);
    if (x.rune == '\n' || text::WordBoundary(x.rune, follower)) break;
    follower = x.rune;
    sb -= x.size;
    s--;
  }

  int64_t e = m, eb = mb;
  char32_t pred = 0;
  while (e < n_) {
    base::DecodedRune y = decodeAt(eb);
    // pred is not set until one rune is taken, hence e > m. When m is itself a newline the loop
    // ends at once, and the range holds only what the backward walk found.
    if (y.rune == '\n' || (e > m && text::WordBoundary(pred, y.rune))) break;
    pred = y.rune;
    eb += y.size;
    e++;
  }
  return {s, e};
}

// ============================================================================================
// graphemes
// ============================================================================================

int64_t graphemes::of(const buffer& b, int64_t p, int64_t r) {
  // Runes this far on either side of r decide its neighbouring boundaries: a grapheme is short.
  constexpr int64_t reach = 1024, margin = 64;
  int64_t ps = b.start(p), pn = b.next(p).first;
  int64_t to = static_cast<int64_t>(runes.size()) + start;
  // The window is reused when r is at least margin runes from each edge, or when that edge is the
  // paragraph's own. Around r = 5000 in a long paragraph it spans 3976 to 6024 and serves 4040 to
  // 5960.
  bool held = valid && para == p && version == b.version &&
              (start == ps || start <= r - margin) && (to == pn || r + margin <= to);
  if (!held) {
    runes.clear();
    start = std::max(ps, r - reach);
    std::string text = b.slice(start, std::min(pn, r + reach));
    for (auto [c, size] : base::Runes(text)) runes.push_back(c);
    segment::Graphemes(runes, bounds);
    para = p;
    version = b.version;
    valid = true;
  }
  return start;
}

int64_t graphemes::next(const buffer& b, int64_t r) {
  if (r >= b.len()) return b.len();
  r = std::max<int64_t>(r, 0);
  int64_t s = of(b, b.para(r), r);
  // Bounds count from the window's start, so r is made relative and the result shifted back.
  auto it = std::upper_bound(bounds.begin(), bounds.end(), r - s);
  return s + (it == bounds.end() ? static_cast<int64_t>(runes.size()) : *it);
}

int64_t graphemes::prev(const buffer& b, int64_t r) {
  if (r <= 0) return 0;
  r = std::min(r, b.len());
  int64_t p = b.para(r);
  // Taken from the paragraph that r starts, the window would hold nothing before r. The previous
  // paragraph's window includes its line end, so a step back crosses CR LF at once.
  if (p > 0 && r == b.start(p)) p--;
  int64_t s = of(b, p, r);
  auto it = std::lower_bound(bounds.begin(), bounds.end(), r - s);
  return it == bounds.begin() ? s : s + *(it - 1);
}

// ============================================================================================
// heights
// ============================================================================================

void heights::reset(const std::vector<paragraph>& paras) {
  resetWith(paras.size(), [&](size_t i) { return paras[i].cache.h; });
}

void heights::reset(const std::vector<float>& h) {
  resetWith(h.size(), [&](size_t i) { return h[i]; });
}

template <typename F>
void heights::resetWith(size_t n, F hOf) {
  size_t size = n + 1;
  // Storage over four times the needed size is given back instead of reused.
  if (4 * size < measured_.capacity()) {
    measured_ = {};
    unknown_ = {};
  }
  // Both arrays are Fenwick trees counted from 1, slot 0 being unused. One sums the known heights,
  // the other counts the paragraphs without one; a height of 0 or less means not measured.
  measured_.assign(size, 0);
  unknown_.assign(size, 0);
  for (size_t i = 0; i < n; i++) {
    float h = hOf(i);
    if (h > 0) {
      measured_[i + 1] = h;
    } else {
      unknown_[i + 1] = 1;
    }
  }
  int64_t P = size - 1;
  for (int64_t j = 1; j <= P; j++) {
    // Each slot passes its finished sum to the next slot that covers it, which builds the tree in
    // one pass rather than with an add per paragraph.
    int64_t k = j + (j & -j);
    if (k <= P) {
      measured_[k] += measured_[j];
      unknown_[k] += unknown_[j];
    }
  }
}

double heights::top(int64_t p) const {
  p = std::clamp<int64_t>(p, 0, size());
  double m = 0;
  int64_t u = 0;
  for (; p > 0; p -= p & -p) {
    m += measured_[p];
    u += unknown_[p];
  }
  // The estimate comes in only here, so est can change without rebuilding the trees.
  return m + static_cast<double>(u) * est;
}

void heights::add(int64_t p, double dh, int32_t dn) {
  // The k >= 1 test matters for p = -1: from slot 0 the step would be 0 and the loop would not
  // end.
  for (int64_t k = p + 1; k >= 1 && k <= size(); k += k & -k) {
    measured_[k] += dh;
    unknown_[k] += dn;
  }
}

std::pair<double, int64_t> heights::totals() const {
  double m = 0;
  int64_t u = 0;
  for (int64_t p = size(); p > 0; p -= p & -p) {
    m += measured_[p];
    u += unknown_[p];
  }
  return {m, u};
}

int64_t heights::at(double y) const {
  int64_t P = size();
  if (P <= 0 || y < 0) return 0;
  // The descent starts with the largest power of two that fits in P.
  int64_t step = 1;
  while (step * 2 <= P) step *= 2;
  int64_t pos = 0;
  double acc = 0;
  for (; step > 0; step /= 2) {
    if (pos + step <= P) {
      double v = acc + measured_[pos + step] + unknown_[pos + step] * est;
      // Takes a block when y is at or past its bottom. With five unmeasured paragraphs at 20 and y
      // = 45, the block of four (80) is refused, the block of two (40) taken and the next one (60)
      // refused, giving 2.
      if (y >= v) {
        acc = v;
        pos += step;
      }
    }
  }
  // Below the last paragraph pos reaches P, which is no paragraph.
  return std::min(pos, P - 1);
}

}  // namespace vexo::ui::detail
