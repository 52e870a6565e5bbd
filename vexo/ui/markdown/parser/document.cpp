// The document model: construction, changes of the source, and the readers of block content.
//
// A change re-parses from the last restart point before it: growth from where the last run
// stopped inside its open blocks (or, without that point, from the last open top-level block),
// an edit from the top-level block before the changed one, stopping where the new parse rejoins
// the old one; the rest of the old block array is taken over, shifted.
#include <algorithm>
#include <iterator>
#include <tuple>
#include <unordered_set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo/base/log.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser {

using detail::DocAccess;

namespace {
size_t countNewlines(std::string_view s) {
  size_t n = 0;
  const char* p = s.data();
  const char* const e = p + s.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time, counted in byte lanes that are summed before any can overflow:
  // a memchr per line was a fortieth of a long parse.
  const __m128i nl = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  while (e - p >= 16) {
    __m128i lanes = zero;
    for (int k = 0; k < 255 && e - p >= 16; k++, p += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), nl));
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p < e; p++) n += *p == '\n';
  return n;
}

// The start of the source line that holds offset x.
int64_t sourceLineStart(std::string_view src, int64_t x) {
  while (x > 0 && !detail::isLineEnd(src[static_cast<size_t>(x - 1)])) x--;
  return x;
}
}  // namespace

std::string_view String(Kind k) {
  static constexpr std::string_view names[] = {
      "root", "paragraph", "heading", "thematic break", "code block", "HTML block", "quote",
      "list", "item", "table", "table row", "table cell", "footnote definition", "math block"};
  return k < std::size(names) ? names[k] : "unknown";
}

std::string_view String(InlineKind k) {
  static constexpr std::string_view names[] = {
      "text", "soft break", "line break", "code", "emphasis", "strong", "strikethrough",
      "link", "image", "HTML", "math", "footnote reference"};
  return k < std::size(names) ? names[k] : "unknown";
}

std::string_view Block::Info() const { return Kind == KindCodeBlock ? info() : std::string_view(); }

std::string_view Block::Label() const { return Kind == KindFootnoteDefinition ? info() : std::string_view(); }

std::string_view Block::Language() const {
  if (Kind != KindCodeBlock) return {};
  const std::string_view s = info();
  return s.substr(0, s.find_first_of(" \t"));
}

const std::vector<parser::Align>& Block::Align() const {
  static const std::vector<parser::Align> none;
  return Kind == KindTable && cold.get() ? cold.get()->align : none;
}

const std::vector<std::string>& Block::labels() const {
  static const std::vector<std::string> none;
  return cold.get() ? cold.get()->labels : none;
}

void Block::setLabels(std::vector<std::string> l) {
  if (!l.empty()) cold.make().labels = std::move(l);
  else if (cold.get()) cold.get()->labels.clear();
}

std::vector<std::string> Block::takeLabels() { return cold.get() ? std::move(cold.get()->labels) : std::vector<std::string>(); }

std::unique_ptr<Document> Document::New(parser::Extensions ext) {
  return std::unique_ptr<Document>(new Document(ext));
}

Document::Document(parser::Extensions e) : ext(e) { reset(); }

Document::~Document() = default;

void Document::reset() {
  blocks.clear();
  parser::Block root;
  root.Kind = KindRoot;
  root.Parent = -1;
  root.Next = 1;
  root.parse.open = true;
  blocks.push_back(std::move(root));
  segs.clear();
  rows.clear();
  cells.clear();
  refs.clear();
  defs.clear();
  notes.clear();
  restart = 0;
  restartAt = 1;
  tail = -1;
  cut = 0;
  oldInl.clear();
  oldAt.clear();
  resume.at = -1;
}

std::optional<int64_t> Document::Footnote(std::string_view label) const {
  const auto it = notes.find(detail::normalizeLabel(label));
  if (it == notes.end()) return std::nullopt;
  return it->second;
}

// ===== changes =============================================================================

void Document::reserve(std::string_view added) {
  if (added.size() < 4096) return;
  // At most a million lines ahead: a paste of millions of blank lines has no line to keep.
  segs.reserve(segs.size() + std::min<size_t>(countNewlines(added), size_t{1} << 20) + 8);
}

// Room reserve left unused, as lines that hold none (table rows, blank lines) leave it, goes:
// growth by doubling never leaves more than the lines held, so streaming never trims.
void Document::trimLines() {
  if (segs.capacity() - segs.size() > std::max<size_t>(segs.size(), 256)) segs.shrink_to_fit();
}

void Document::reparse() {
  reset();
  const auto size = static_cast<int64_t>(src.size());
  const int64_t limit = detail::offsetLimit();
  cut = size;
  if (size <= limit) {
    detail::BlockParser(*this).parse(0, size);
    return;
  }
  // Offsets are stored in 32 bits: the lines that reach past the limit are not parsed but kept
  // as one literal paragraph, so that no offset wraps.
  const size_t nl = std::string_view(src).substr(0, static_cast<size_t>(limit)).rfind('\n');
  const int64_t cutAt = nl == std::string_view::npos ? 0 : static_cast<int64_t>(nl) + 1;
  detail::BlockParser(*this).parse(0, cutAt);
  parser::Block rest;
  rest.Kind = KindParagraph;
  rest.Parent = 0;
  rest.Start = cutAt;
  rest.End = size;
  while (rest.End > cutAt && detail::isLineEnd(src[static_cast<size_t>(rest.End - 1)])) rest.End--;
  rest.Next = static_cast<int64_t>(blocks.size()) + 1;
  rest.literal = true;
  rest.parse.prev = blocks[0].parse.lastChild;
  blocks[0].parse.lastChild = static_cast<int32_t>(blocks.size());
  blocks.push_back(std::move(rest));
  blocks[0].Next = static_cast<int64_t>(blocks.size());
}

// A source past the offset limit, or one that was, is parsed whole: its literal last block has
// no restart point.
bool Document::wholeParse() const {
  return static_cast<int64_t>(src.size()) > detail::offsetLimit() || blocks.back().literal;
}

void Document::SetStreaming(bool on) {
  if (streaming == on) return;
  streaming = on;
  parseTail();
}

void Document::Set(std::string_view text) {
  if (text == src) return;
  if (text.size() > src.size() && text.starts_with(src)) {
    reserve(text.substr(src.size()));
    src.assign(text);
    parseTail();
    trimLines();
    return;
  }
  const size_t n = std::min(text.size(), src.size());
  size_t p = 0;
  while (p < n && text[p] == src[p]) p++;
  size_t q = 0;
  while (q < n - p && text[text.size() - 1 - q] == src[src.size() - 1 - q]) q++;
  Edit(static_cast<int64_t>(p), static_cast<int64_t>(src.size() - q), text.substr(p, text.size() - q - p));
}

void Document::Append(std::string_view text) {
  if (text.empty()) return;
  reserve(text);
  src.append(text);
  parseTail();
  trimLines();
}

void Document::Edit(int64_t start, int64_t end, std::string_view text) {
  const auto n = static_cast<int64_t>(src.size());
  start = std::clamp<int64_t>(start, 0, n);
  end = std::clamp<int64_t>(end, start, n);
  if (start == end && text.empty()) return;
  if (start == n && end == n) {
    Append(text);
    return;
  }
  edit(start, end, text);
}

// ===== incremental re-parsing ==============================================================

void Document::parseTail() {
  if (wholeParse()) {
    reparse();
    return;
  }
  if (resumeTail()) return;
  const int64_t r0 = restart, a0 = restartAt;
  saveInlines(a0, -1);
  const Removed removed = truncate(a0, r0);
  parseShown({});
  refsChanged(removed, a0, r0);
  unheal();
}

// Moves the valid inline lists of blocks k and after into oldInl. With end 0 or more (an edit
// of the source from there on) only the blocks that begin before end are saved: a block after
// the change can only come back moved, which never matches, or be taken over with its list.
void Document::saveInlines(int64_t k, int64_t end) {
  oldInl.clear();
  oldAt.clear();
  for (auto i = static_cast<size_t>(k); i < blocks.size(); i++) {
    const parser::Block& b = blocks[i];
    if (end >= 0 && b.inlOK && b.segA < b.segB && segs[static_cast<size_t>(b.segA)].start >= end) break;
    saveInline(i);
  }
  size_t r = rows.size();
  while (r > 0 && rows[r - 1].table >= k) r--;
  for (auto c = r < rows.size() ? static_cast<size_t>(rows[r].first) : cells.size(); c < cells.size(); c++) {
    if (end >= 0 && cells[c].ok && cells[c].start >= end) break;
    saveCellInline(c);
  }
}

void Document::saveInline(size_t i) {
  parser::Block& b = blocks[i];
  if (!b.inlOK || b.segA == b.segB) return;
  const int64_t at = segs[static_cast<size_t>(b.segA)].start;
  detail::OldInline o;
  o.at = at;
  o.cell = false;
  o.rev = b.rev;
  o.text = std::string(DocAccess::contentOf(*this, static_cast<int64_t>(i)).first);
  o.segs.assign(segs.begin() + b.segA, segs.begin() + b.segB);
  o.inl = std::move(b.inl);
  o.bytes = std::move(b.inlBytes);
  o.labels = b.takeLabels();
  o.healed = b.healed;
  b.inlOK = false;
  oldAt.try_emplace(at, oldInl.size());
  oldInl.push_back(std::move(o));
}

// A cell's list as saveInline keeps a block's; one whose parse looked labels up is not kept,
// since its labels are not.
void Document::saveCellInline(size_t k) {
  detail::Cell& c = cells[k];
  if (!c.ok || c.labels || c.end == c.start) return;
  detail::OldInline o;
  o.at = c.start;
  o.cell = true;
  o.rev = c.rev;
  o.text = std::string(DocAccess::contentOf(*this, CellIds + static_cast<int64_t>(k)).first);
  o.segs.push_back(Seg{c.start, c.end, 0});
  o.inl.adopt(std::move(c.nodes), c.count);
  o.bytes = std::move(c.bytes);
  o.healed = c.healed;
  c.drop();
  oldAt.try_emplace(o.at, oldInl.size());
  oldInl.push_back(std::move(o));
}

// Growth goes on from the last run's resume point: the blocks closed before it stay as they
// are, the open ones are put back as they were there, and only the lines after it are parsed.
// A long open block (a fence, a list) so costs what is added, not its whole length again.
bool Document::resumeTail() {
  if (resume.at < 0 || resume.at > displayCut()) return false;
  const auto n = static_cast<int64_t>(resume.blocks);
  oldInl.clear();
  oldAt.clear();
  for (const auto& [i, b] : resume.open)
    if (i > 0 && i < Len()) saveInline(static_cast<size_t>(i));
  for (auto i = static_cast<size_t>(n); i < blocks.size(); i++) saveInline(i);
  for (size_t c = resume.cells; c < cells.size(); c++) saveCellInline(c);
  // The definitions that closing the open paragraph made, and footnotes of later blocks.
  Removed removed;
  int64_t at = resume.at;
  // An open paragraph can begin before the resume point and become definitions only now.
  for (const auto& [i, b] : resume.open)
    if (b.Kind == KindParagraph) at = std::min<int64_t>(at, b.parse.firstLine);
  for (size_t j = resume.defs; j < defs.size(); j++) {
    at = std::min(at, defs[j].ref.at);
    const auto it = refs.find(defs[j].key);
    if (it == refs.end() || it->second.at != defs[j].ref.at) continue;
    removed.emplace(it->first, it->second);
    refs.erase(it);
  }
  defs.resize(resume.defs);
  std::erase_if(notes, [&](const auto& e) {
    if (e.second < n) return false;
    removed.emplace("^" + e.first, LinkRef{{}, {}, -1});
    return true;
  });
  blocks.resize(resume.blocks);
  for (auto& [i, b] : resume.open) blocks[static_cast<size_t>(i)] = std::move(b);
  for (const auto& [i, st] : resume.last) blocks[static_cast<size_t>(i)].parse = st;
  for (int64_t i : resume.memo)
    if (i < n) blocks[static_cast<size_t>(i)].parse.lineChecked = false;
  segs.resize(resume.segs);
  rows.resize(resume.rows);
  cells.resize(resume.cells);
  for (const auto& [k, g] : resume.lines) segs[static_cast<size_t>(k)] = g;
  parseShown({}, true);
  // A closed block kept from before can become the streaming tail (the last cell of a table),
  // whose list is parsed healed.
  if (streaming && IsCell(tail) && static_cast<size_t>(tail - CellIds) < resume.cells) {
    detail::Cell& t = cell(tail);
    if (t.ok && !t.healed) t.drop();
  } else if (streaming && tail >= 0 && tail < n) {
    parser::Block& t = blocks[static_cast<size_t>(tail)];
    if (t.inlOK && !t.healed) t.dropInlines();
  }
  // A footnote can land below n: an open paragraph that turns out to hold only definitions
  // leaves its place to the next block.
  int64_t first = n;
  for (const auto& [i, b] : resume.open)
    if (i > 0) first = std::min(first, i);
  refsChanged(removed, first, at);
  unheal();
  return true;
}

Document::Removed Document::truncate(int64_t k, int64_t at, detail::BlockArray* keep) {
  parser::Block& root = blocks[0];
  root.Next = k;
  if (k < Len()) {
    const parser::Block& b = blocks[static_cast<size_t>(k)];
    root.parse.lastChild = b.parse.prev;
    segs.resize(static_cast<size_t>(b.segMark));
    size_t keepCells = cells.size();
    for (; !rows.empty() && rows.back().table >= k; rows.pop_back()) keepCells = static_cast<size_t>(rows.back().first);
    cells.resize(keepCells);
    if (keep) blocks.moveTail(static_cast<size_t>(k), *keep);
    else blocks.resize(static_cast<size_t>(k));
  }
  root.End = root.parse.lastChild >= 0 ? blocks[static_cast<size_t>(root.parse.lastChild)].End : 0;
  // Definitions are kept in source order, and each entry of refs is one of them: the ones to
  // forget are a suffix of defs, found without a walk over everything defined before.
  Removed removed;
  size_t kept = defs.size();
  while (kept > 0 && defs[kept - 1].ref.at >= at) kept--;
  for (size_t j = kept; j < defs.size(); j++) {
    const auto it = refs.find(defs[j].key);
    if (it == refs.end() || it->second.at < at) continue;
    removed.emplace(it->first, it->second);
    refs.erase(it);
  }
  defs.resize(kept);
  std::erase_if(notes, [&](const auto& e) {
    if (e.second < k) return false;
    removed.emplace("^" + e.first, LinkRef{{}, {}, -1});
    return true;
  });
  return removed;
}

void Document::refsChanged(const Removed& removed, int64_t k, int64_t at) {
  auto same = [](const LinkRef& a, const LinkRef& b) { return a.dest == b.dest && a.title == b.title; };
  auto drop = [&](auto&& changed) {
    auto hit = [&](const std::vector<std::string>& labels) { return std::any_of(labels.begin(), labels.end(), changed); };
    for (detail::OldInline& o : oldInl)
      if (hit(o.labels)) o.at = -1;
    for (parser::Block& b : blocks) {
      if (b.inlOK && hit(b.labels())) b.dropInlines();
    }
    for (detail::Cell& c : cells)
      if (c.labels) c.drop();
  };
  size_t labels = removed.size();
  for (size_t j = defs.size(); j > 0 && defs[j - 1].ref.at >= at; j--) labels++;
  for (const auto& e : notes) labels += e.second >= k;
  if (labels == 0) return;
  if (labels > blocks.size() / 16) {
    // Many labels may have changed (a first parse defines every label and holds no list yet):
    // each list's labels are put to the set's tests one at a time ("^" labels are footnotes'
    // and links') instead of gathering the changed ones, which cost more than the parse once
    // the set outgrew the cache.
    drop([&](const std::string& key) {
      const auto rm = removed.find(key);
      const auto ref = refs.find(key);
      if (ref != refs.end() && ref->second.at >= at && (rm == removed.end() || !same(rm->second, ref->second))) return true;
      if (!key.starts_with('^')) return rm != removed.end() && (ref == refs.end() || !same(ref->second, rm->second));
      const auto note = notes.find(key.substr(1));
      return rm != removed.end() ? note == notes.end() : note != notes.end() && note->second >= k;
    });
    return;
  }
  std::unordered_set<std::string> changed;
  for (const auto& [key, ref] : removed) {
    if (key.starts_with('^')) {
      if (!notes.contains(key.substr(1))) changed.insert(key);
      continue;
    }
    const auto it = refs.find(key);
    if (it == refs.end() || !same(it->second, ref)) changed.insert(key);
  }
  for (size_t j = defs.size(); j > 0 && defs[j - 1].ref.at >= at; j--) {
    const auto ref = refs.find(defs[j - 1].key);
    if (ref == refs.end() || ref->second.at < at) continue;
    const auto it = removed.find(ref->first);
    if (it == removed.end() || !same(it->second, ref->second)) changed.insert(ref->first);
  }
  for (const auto& [label, block] : notes)
    if (block >= k && !removed.contains("^" + label)) changed.insert("^" + label);
  if (!changed.empty()) drop([&](const std::string& l) { return changed.contains(l); });
}

bool Document::parseShown(const std::function<bool(int64_t)>& stop, bool resumed) {
  int64_t c = std::max(displayCut(), restart);
  if (detail::BlockParser(*this).parse(resumed ? resume.at : restart, c, stop, resumed)) return true;
  if (streaming && (ext & ExtTables)) {
    const int64_t b = std::max(heldTableRow(c), restart);
    if (b < c) {
      truncate(restartAt, restart);
      detail::BlockParser(*this).parse(restart, b);
      c = b;
    }
  }
  cut = c;
  return false;
}

int64_t Document::displayCut() const {
  const auto n = static_cast<int64_t>(src.size());
  if (!streaming) return n;
  int64_t p = n;
  // An incomplete UTF-8 sequence at the end: a valid start of a longer character.
  for (int64_t back = 1; back <= 3 && back <= n; back++) {
    const auto c = static_cast<unsigned char>(src[static_cast<size_t>(n - back)]);
    if ((c & 0xC0) == 0x80) continue;
    const int64_t want = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (want > back) {
      bool valid = true;
      if (back >= 2) {
        const auto c1 = static_cast<unsigned char>(src[static_cast<size_t>(n - back + 1)]);
        const unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        valid = c1 >= lo && c1 <= hi;
      }
      if (valid) p = n - back;
    }
    break;
  }
  const int64_t a = sourceLineStart(src, p);
  std::string_view t = std::string_view(src).substr(static_cast<size_t>(a), static_cast<size_t>(p - a));
  while (!t.empty() && detail::isSpaceOrTab(t.front())) t.remove_prefix(1);
  while (!t.empty() && detail::isSpaceOrTab(t.back())) t.remove_suffix(1);
  static constexpr std::string_view markers = "-=*+#>|_~`:.)0123456789";
  if (!t.empty() && t.size() <= 3 && t.find_first_not_of(markers) == std::string_view::npos) return a;
  return p;
}

int64_t Document::heldTableRow(int64_t c) const {
  if (tail <= 0 || tail >= Len() || blocks[static_cast<size_t>(tail)].Kind != KindParagraph) return c;
  const parser::Block& b = blocks[static_cast<size_t>(tail)];
  for (int32_t k = b.segB - 1; k >= b.segA; k--) {
    const Seg& s = segs[static_cast<size_t>(k)];
    std::string_view t = std::string_view(src).substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
    while (!t.empty() && detail::isSpaceOrTab(t.front())) t.remove_prefix(1);
    if (!t.starts_with('|')) break;
    c = sourceLineStart(src, s.start);
  }
  return c;
}

void Document::unheal() {
  if (healedAt < 0 || (healedAt == tail && streaming)) return;
  if (IsCell(healedAt)) {
    if (HasCell(healedAt) && cell(healedAt).healed) cell(healedAt).drop();
    healedAt = -1;
    return;
  }
  if (healedAt >= Len()) return;
  parser::Block& b = blocks[static_cast<size_t>(healedAt)];
  if (b.healed) b.dropInlines();
  healedAt = -1;
}

std::pair<int64_t, int64_t> Document::restartOf(int64_t i) const {
  const parser::Block& b = blocks[static_cast<size_t>(i)];
  if (b.parse.joined > 0) return {b.parse.joined, blocks[static_cast<size_t>(b.parse.joined)].parse.firstLine};
  return {i, b.parse.firstLine};
}

void Document::edit(int64_t start, int64_t end, std::string_view text) {
  if (static_cast<int64_t>(src.size()) - (end - start) + static_cast<int64_t>(text.size()) > detail::offsetLimit() ||
      blocks.back().literal) {
    src.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
    reparse();
    return;
  }
  // The block before the changed one is parsed again, so that a change merging the two is seen.
  // A table split off a paragraph counts with it: the block before the pair is parsed again,
  // since the changed line may continue that one instead.
  int64_t rb = 1, rOff = 0;
  {
    // Blocks begin in array order, so the last one to begin at or before the change is found
    // by bisection; its top-level ancestor and that one's previous siblings are the blocks a
    // walk over every top-level block would end with, without reading each of them.
    int64_t lo = 1, hi = Len();  // the first block beginning after start lies in [lo, hi]
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (blocks[static_cast<size_t>(mid)].parse.firstLine > start) hi = mid;
      else lo = mid + 1;
    }
    int64_t e = lo - 1, d = -1, before2 = -1;
    if (e >= 1) {
      while (blocks[static_cast<size_t>(e)].Parent != 0) e = blocks[static_cast<size_t>(e)].Parent;
      d = blocks[static_cast<size_t>(e)].parse.prev;
      if (d > 0) before2 = blocks[static_cast<size_t>(d)].parse.prev;
    } else {
      e = -1;
    }
    if (d > 0 && blocks[static_cast<size_t>(e)].parse.joined == d) d = before2;
    if (d > 0) std::tie(rb, rOff) = restartOf(d);
  }
  saveInlines(rb, end);
  // Only what the truncation drops can be taken over: the lines of the blocks from rb on, and
  // the definitions from rOff on (both kept in order).
  const size_t segBase = rb < Len() ? static_cast<size_t>(blocks[static_cast<size_t>(rb)].segMark) : segs.size();
  const std::vector<Seg> oldSegs(segs.begin() + static_cast<std::ptrdiff_t>(segBase), segs.end());
  size_t defBase = defs.size();
  while (defBase > 0 && defs[defBase - 1].ref.at >= rOff) defBase--;
  const std::vector<Definition> oldDefs(defs.begin() + static_cast<std::ptrdiff_t>(defBase), defs.end());
  size_t rowBase = rows.size();
  while (rowBase > 0 && rows[rowBase - 1].table >= rb) rowBase--;
  std::vector<detail::Row> oldRows;
  for (size_t k = rowBase; k < rows.size(); k++) oldRows.push_back(rows[k]);
  const size_t cellBase = rowBase < rows.size() ? static_cast<size_t>(rows[rowBase].first) : cells.size();
  std::vector<detail::Cell> oldCells;
  oldCells.reserve(cells.size() - cellBase);
  for (size_t k = cellBase; k < cells.size(); k++) oldCells.push_back(std::move(cells[k]));
  cells.resize(cellBase);
  const int64_t oldRestart = restart, oldRestartAt = restartAt, oldTail = tail, oldCut = cut;
  detail::BlockArray old;
  const Removed removed = truncate(rb, rOff, &old);

  src.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  restart = rOff;
  restartAt = rb;
  const int64_t delta = static_cast<int64_t>(text.size()) - (end - start);
  const int64_t inserted = start + static_cast<int64_t>(text.size());

  // Rejoin the old result at the first quiet top-level block wholly after the change.
  size_t skip = 0, s = old.size();
  auto stop = [&](int64_t c) {
    if (c < inserted) return false;
    while (skip < old.size() && old[skip].parse.firstLine + delta < c) skip = static_cast<size_t>(old[skip].Next - rb);
    if (skip >= old.size()) return false;
    const parser::Block& o = old[skip];
    // A byte order mark is skipped only at the start of the text: a block that begins with one
    // and moved to or from there is parsed again.
    const bool mark = (o.parse.firstLine == 0) != (c == 0) && std::string_view(src).substr(static_cast<size_t>(c)).starts_with("\xEF\xBB\xBF");
    if (o.parse.quiet && o.parse.joined == 0 && o.parse.firstLine >= end && o.parse.firstLine + delta == c && !mark) {
      s = skip;
      return true;
    }
    return false;
  };
  if (parseShown(stop)) {
    const int64_t f = Len() - (rb + static_cast<int64_t>(s));
    const int64_t firstTaken = old[s].parse.firstLine;
    segs.reserve(segs.size() + segBase + oldSegs.size() - static_cast<size_t>(old[s].segMark));
    for (size_t j = s; j < old.size(); j++) {
      // Each block's inline list is an allocation of its own, so shifting them waits on memory
      // block after block; asking for the lists a few blocks ahead halves an edit's time.
      if (j + 8 < old.size()) {
        const detail::InlineList& ahead = old[j + 8].inl;
        const auto* p = reinterpret_cast<const char*>(ahead.data());
        const size_t n = ahead.size() * sizeof(Inline);
        for (size_t o = 0; o < n; o += 64) __builtin_prefetch(p + o, 1);
      }
      const auto idx = Len();
      parser::Block& b = blocks.moveFrom(old, j);
      if (b.Parent > 0) b.Parent += f;
      b.Next += f;
      b.Start += delta;
      b.End += delta;
      b.parse.firstLine += static_cast<int32_t>(delta);
      if (b.parse.joined > 0) b.parse.joined += static_cast<int32_t>(f);
      if (b.Parent == 0) b.parse.prev = blocks[0].parse.lastChild;
      else if (b.parse.prev != -1) b.parse.prev += static_cast<int32_t>(f);
      b.parse.lastChild = -1;
      const auto from = static_cast<int32_t>(segs.size());
      for (int32_t k = b.segA; k < b.segB; k++) {
        Seg g = oldSegs[static_cast<size_t>(k) - segBase];
        g.start += static_cast<int32_t>(delta);
        g.end += static_cast<int32_t>(delta);
        segs.push_back(g);
      }
      b.segA = b.segMark = from;
      b.segB = static_cast<int32_t>(segs.size());
      if (b.textS != -1) b.textS += static_cast<int32_t>(delta);
      if (b.inlOK)
        for (Inline& in : b.inl) {
          in.Start += delta;
          in.End += delta;
        }
      if (b.Parent == 0) blocks[0].parse.lastChild = static_cast<int32_t>(idx);
      if (b.Kind == KindFootnoteDefinition) notes.try_emplace(detail::normalizeLabel(b.info()), idx);
    }
    old.forget(s);
    // The taken tables' rows and cells, the cells moved by fc places.
    int64_t fc = 0, firstCell = -1;
    for (detail::Row w : oldRows) {
      if (w.table < rb + static_cast<int64_t>(s)) continue;
      if (firstCell < 0) {
        firstCell = w.first;
        fc = static_cast<int64_t>(cells.size()) - w.first;
        for (size_t j = static_cast<size_t>(w.first) - cellBase; j < oldCells.size(); j++) {
          detail::Cell& c = cells.emplace_back(std::move(oldCells[j]));
          c.start += static_cast<int32_t>(delta);
          c.end += static_cast<int32_t>(delta);
          for (Inline& in : std::span<Inline>(c.nodes.get(), c.count)) {
            in.Start += delta;
            in.End += delta;
          }
        }
      }
      w.table += static_cast<int32_t>(f);
      w.first += static_cast<int32_t>(fc);
      w.start += static_cast<int32_t>(delta);
      w.end += static_cast<int32_t>(delta);
      rows.push_back(w);
    }
    parser::Block& r = blocks[0];
    r.Next = Len();
    r.End = r.parse.lastChild >= 0 ? blocks[static_cast<size_t>(r.parse.lastChild)].End : 0;
    for (const Definition& def : oldDefs)
      if (def.ref.at >= firstTaken) DocAccess::define(*this, Definition{def.key, LinkRef{def.ref.dest, def.ref.title, def.ref.at + delta}});
    // A restart at the rejoining line itself stays as the run left it: the run may have stopped
    // right after an open heading, which a shorter streaming cut would leave open.
    if (oldRestart > firstTaken) {
      restart = oldRestart + delta;
      restartAt = oldRestartAt + f;
    }
    if (IsCell(oldTail)) {
      if (firstCell >= 0 && oldTail - CellIds >= firstCell) tail = oldTail + fc;
    } else if (oldTail >= rb + static_cast<int64_t>(s)) {
      tail = oldTail + f;
    }
    cut = oldCut + delta;
  }
  refsChanged(removed, rb, rOff);
  unheal();
}

// An unchanged block re-created at the same place takes its old inline list back.
bool Document::takeBack(int64_t i) {
  parser::Block& b = blocks[static_cast<size_t>(i)];
  if (oldInl.empty() || b.segA == b.segB || i == tail) return false;
  const auto it = oldAt.find(segs[static_cast<size_t>(b.segA)].start);
  if (it == oldAt.end()) return false;
  detail::OldInline& o = oldInl[it->second];
  if (o.at < 0 || o.cell || o.healed || o.text != DocAccess::contentOf(*this, i).first ||
      !std::equal(o.segs.begin(), o.segs.end(), segs.begin() + b.segA, segs.begin() + b.segB))
    return false;
  b.inl = std::move(o.inl);
  b.inlBytes = std::move(o.bytes);
  b.setLabels(std::move(o.labels));
  b.rev = o.rev;
  o.at = -1;
  return true;
}

bool Document::takeBackCell(int64_t id) {
  detail::Cell& c = cell(id);
  if (oldInl.empty() || c.end == c.start || id == tail) return false;
  const auto it = oldAt.find(c.start);
  if (it == oldAt.end()) return false;
  detail::OldInline& o = oldInl[it->second];
  if (o.at < 0 || !o.cell || o.healed || o.segs.size() != 1 || o.segs[0] != Seg{c.start, c.end, 0} ||
      o.text != DocAccess::contentOf(*this, id).first)
    return false;
  auto [nodes, n] = o.inl.release();
  c.nodes = std::move(nodes);
  c.count = static_cast<uint32_t>(n);
  c.bytes = std::move(o.bytes);
  c.rev = o.rev;
  o.at = -1;
  return true;
}

// ===== readers =============================================================================

std::string Document::Lines(int64_t i) const {
  if (IsCell(i)) {
    const detail::Cell& c = cell(i);
    if (c.end == c.start) return {};
    return std::string(std::string_view(src).substr(static_cast<size_t>(c.start), static_cast<size_t>(c.end - c.start))) + "\n";
  }
  const parser::Block& b = blocks[static_cast<size_t>(i)];
  size_t n = 0;
  for (int32_t k = b.segA; k < b.segB; k++) n += static_cast<size_t>(segs[k].end - segs[k].start + segs[k].pad + 1);
  std::string out;
  out.reserve(n);
  for (int32_t k = b.segA; k < b.segB; k++) {
    const Seg& s = segs[k];
    out.append(static_cast<size_t>(s.pad), ' ');
    out.append(src, static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
    out.push_back('\n');
  }
  return out;
}

int64_t Document::LineCount(int64_t i) const {
  if (IsCell(i)) return cell(i).end > cell(i).start ? 1 : 0;
  const parser::Block& b = blocks[static_cast<size_t>(i)];
  return b.segB - b.segA;
}

std::pair<std::string, int64_t> Document::Line(int64_t i, int64_t k) const {
  if (IsCell(i)) {
    const detail::Cell& c = cell(i);
    return {std::string(std::string_view(src).substr(static_cast<size_t>(c.start), static_cast<size_t>(c.end - c.start))), c.start};
  }
  const Seg& s = segs[static_cast<size_t>(blocks[static_cast<size_t>(i)].segA + k)];
  std::string out(static_cast<size_t>(std::max<int8_t>(s.pad, 0)), ' ');
  out.append(src, static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
  return {out, s.start};
}

Document::RowRange Document::Rows(int64_t t) const {
  // The first row of a table from t on.
  const auto from = [this](int64_t v) {
    size_t lo = 0, hi = rows.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (rows[mid].table < v) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  return {this, from(t), from(t + 1)};
}

size_t Document::rowOfCell(int64_t c) const {
  size_t lo = 0, hi = rows.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (rows[mid].first <= c - CellIds) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;  // rows' first cells are 0 and up: every cell has one
}

TableRow Document::RowOf(int64_t c) const { return HasCell(c) ? row(rowOfCell(c)) : TableRow{}; }

TableRow Document::row(size_t k) const {
  const detail::Row& r = rows[k];
  TableRow t;
  t.Start = r.start;
  t.End = r.end;
  t.First = CellIds + r.first;
  t.Last = CellIds + (k + 1 < rows.size() ? rows[k + 1].first : static_cast<int64_t>(cells.size()));
  t.Header = k == 0 || rows[k - 1].table != r.table;
  return t;
}

bool Document::HasCell(int64_t c) const { return IsCell(c) && c - CellIds < static_cast<int64_t>(cells.size()); }

TableCell Document::Cell(int64_t c) const {
  const detail::Cell& x = cell(c);
  return {x.start, x.end, rows[rowOfCell(c)].table, x.rev, x.healed != 0};
}

namespace {
// The list of plain text over [start, end): one node, or none for no text; false when not even
// the copy could be had, and the list is empty.
size_t plainList(std::string_view text, int64_t start, int64_t end, bool literal, detail::NodeArray& nodes,
                 detail::Bytes& bytes) {
  nodes.reset();
  bytes.reset();
  // As parsed text: no line end, and no trailing blanks but in the literal tail.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || (!literal && (text.back() == ' ' || text.back() == '\t'))))
    text.remove_suffix(1);
  if (text.empty()) return 0;
  try {
    detail::Bytes b = detail::Bytes::make(text.size());
    std::copy_n(text.data(), text.size(), b.data());
    detail::NodeArray a = detail::newNodes(1);
    a[0].Text = std::string_view(b.data(), text.size());
    a[0].Start = start;
    a[0].End = end;
    a[0].Next = 1;
    nodes = std::move(a);
    bytes = std::move(b);
    return 1;
  } catch (const std::bad_alloc&) {
    // Not even the copy: the block shows nothing rather than end the program.
    return 0;
  }
}
}  // namespace

// What a cell's count holds.
constexpr size_t kCellNodes = size_t{1} << 28;

std::span<const Inline> Document::cellInlines(int64_t id) {
  detail::Cell& c = cell(id);
  if (c.ok) return c.list();
  c.ok = 1;
  c.healed = c.plain = c.labels = 0;
  if (takeBackCell(id)) return c.list();
  const auto plain = [&] {
    c.plain = 1;
    c.count = static_cast<uint32_t>(plainList(DocAccess::contentOf(*this, id).first, c.start, c.end, false, c.nodes, c.bytes));
  };
  if (c.end - c.start > InlineTextLimit) {
    plain();
  } else {
    c.healed = streaming && id == tail;
    if (c.healed) healedAt = id;
    try {
      std::vector<std::string> labels;
      detail::InlineList list;
      detail::InlineParser::Of(*this).parse(id, list, c.bytes, labels, c.healed);
      c.labels = !labels.empty();
      auto [nodes, n] = list.release();
      if (n < kCellNodes) {
        c.nodes = std::move(nodes);
        c.count = static_cast<uint32_t>(n);
      } else {
        c.labels = 0;
        plain();
      }
    } catch (const std::bad_alloc&) {
      base::Log("markdown: table cell: no memory to parse its {} bytes of inline content: shown as text", c.end - c.start);
      c.healed = c.labels = 0;
      plain();
    }
  }
  c.rev = ++revs;
  return c.list();
}

std::span<const Inline> Document::Inlines(int64_t i) {
  if (IsCell(i)) return cellInlines(i);
  parser::Block& b = blocks[static_cast<size_t>(i)];
  const auto list = [&b] { return std::span<const Inline>(b.inl.data(), b.inl.size()); };
  if (b.inlOK) return list();
  if (b.Kind != KindParagraph && b.Kind != KindHeading) return {};
  b.inlOK = true;
  b.healed = false;
  b.plain = false;
  if (takeBack(i)) return list();
  if (b.literal) {
    plainInlines(b, std::string_view(src).substr(static_cast<size_t>(b.Start), static_cast<size_t>(b.End - b.Start)));
  } else if (b.End - b.Start > InlineTextLimit) {
    plainInlines(b, DocAccess::contentOf(*this, i).first);
  } else {
    b.healed = streaming && i == tail;
    if (b.healed) healedAt = i;
    try {
      std::vector<std::string> labels;
      detail::InlineParser::Of(*this).parse(i, b.inl, b.inlBytes, labels, b.healed);
      b.setLabels(std::move(labels));
    } catch (const std::bad_alloc&) {
      // The source is untouched: the block is shown as its text, and parsed again once it
      // changes.
      base::Log("markdown: block {}: no memory to parse its {} bytes of inline content: shown as text", i,
                b.End - b.Start);
      b.healed = false;
      b.setLabels({});
      plainInlines(b, DocAccess::contentOf(*this, i).first);
    }
  }
  b.rev = ++revs;
  return list();
}

void Document::plainInlines(parser::Block& b, std::string_view text) {
  b.plain = true;
  detail::NodeArray nodes;
  const size_t n = plainList(text, b.Start, b.End, b.literal, nodes, b.inlBytes);
  b.inl.adopt(std::move(nodes), n);
}

// ===== internal operations =================================================================

namespace detail {

int64_t& offsetLimit() {
  static int64_t limit = INT32_MAX;
  return limit;
}

void DocAccess::appendSeg(Document& d, int64_t i, Seg s) {
  Block& b = d.blocks[static_cast<size_t>(i)];
  auto& segs = d.segs;
  if (b.segB != static_cast<int32_t>(segs.size())) {
    // Other blocks' lines follow this run: move the run to the end so it stays contiguous.
    const auto a = static_cast<size_t>(b.segA), e = static_cast<size_t>(b.segB);
    segs.reserve(segs.size() + (e - a) + 1);
    const auto newA = static_cast<int32_t>(segs.size());
    for (size_t k = a; k < e; k++) segs.push_back(segs[k]);
    b.segA = newA;
    b.segB = static_cast<int32_t>(segs.size());
  }
  segs.push_back(s);
  b.segB++;
  b.dropText();
}

std::pair<std::string_view, int64_t> DocAccess::contentOf(Document& d, int64_t i) {
  const std::string_view src = d.src;
  if (IsCell(i)) {
    // A cell's text is its line, less the backslash of each escaped bar.
    const Cell& c = d.cell(i);
    const std::string_view line = src.substr(static_cast<size_t>(c.start), static_cast<size_t>(c.end - c.start));
    if (line.find("\\|") == std::string_view::npos) return {line, c.start};
    std::string& text = d.cellText;
    text.clear();
    for (size_t k = 0; k < line.size(); k++) {
      if (line[k] == '\\' && k + 1 < line.size() && line[k + 1] == '|') continue;
      text.push_back(line[k]);
    }
    return {text, -1};
  }
  Block& b = d.blocks[static_cast<size_t>(i)];
  if (b.textBuilt) return {b.cold.get()->text, -1};
  if (b.segA == b.segB) return {{}, b.textS};
  const Seg& first = d.segs[static_cast<size_t>(b.segA)];
  bool whole = true;
  for (int32_t k = b.segA; k < b.segB && whole; k++) {
    const Seg& s = d.segs[static_cast<size_t>(k)];
    if (s.pad != 0) whole = false;
    else if (k + 1 < b.segB)
      whole = static_cast<size_t>(s.end) < src.size() && src[static_cast<size_t>(s.end)] == '\n' &&
              d.segs[static_cast<size_t>(k + 1)].start == s.end + 1;
  }
  if (whole) {
    const Seg& lastSeg = d.segs[static_cast<size_t>(b.segB - 1)];
    b.textS = first.start;
    return {src.substr(static_cast<size_t>(first.start), static_cast<size_t>(lastSeg.end - first.start)), b.textS};
  }
  std::string& text = b.cold.make().text;
  text.clear();
  for (int32_t k = b.segA; k < b.segB; k++) {
    const Seg& s = d.segs[static_cast<size_t>(k)];
    if (k > b.segA) text.push_back('\n');
    text.append(static_cast<size_t>(s.pad), ' ');
    text.append(src.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start)));
  }
  b.textBuilt = true;
  b.textS = -1;
  return {text, -1};
}

SourceMap DocAccess::sourceMap(Document& d, int64_t i) {
  const int64_t textS = contentOf(d, i).second;
  SourceMap m{&d, i, textS};
  d.marks.clear();
  if (textS >= 0) return m;
  if (IsCell(i)) {
    const Cell& c = d.cell(i);
    const std::string_view line = std::string_view(d.src).substr(static_cast<size_t>(c.start), static_cast<size_t>(c.end - c.start));
    int64_t removed = 0;
    for (size_t k = 0; k < line.size(); k++) {
      if (line[k] == '\\' && k + 1 < line.size() && line[k + 1] == '|') {
        d.marks.push_back(static_cast<int64_t>(k) - removed);
        removed++;
        k++;
      }
    }
    return m;
  }
  const Block& b = d.blocks[static_cast<size_t>(i)];
  if (b.segA == b.segB) return m;
  int64_t at = 0;
  for (int32_t k = b.segA; k < b.segB; k++) {
    const Seg& s = d.segs[static_cast<size_t>(k)];
    d.marks.push_back(at);
    at += s.end - s.start + s.pad + 1;
  }
  return m;
}

int64_t SourceMap::source(int64_t pos) const {
  if (textS >= 0) return textS + pos;
  const auto& marks = DocAccess::marks(*d);
  if (IsCell(block)) {
    const Cell& c = DocAccess::cell(*d, block);
    const int64_t width = c.end - c.start;
    const auto k = static_cast<int64_t>(marks.size());
    if (pos > width - k) return c.start + std::min(pos, width);
    const auto below = std::lower_bound(marks.begin(), marks.end(), pos) - marks.begin();
    return c.start + pos + below;
  }
  const Block& b = d->Block(block);
  if (b.segA == b.segB) return b.Start;
  const auto& segs = DocAccess::segs(*d);
  // The last line whose mark is at most pos.
  const auto j = std::upper_bound(marks.begin(), marks.end(), pos) - marks.begin() - 1;
  const Seg& s = segs[static_cast<size_t>(b.segA + std::max<int64_t>(j, 0))];
  const int64_t r = std::min<int64_t>(pos - marks[static_cast<size_t>(std::max<int64_t>(j, 0))] - s.pad, s.end - s.start);
  return r < 0 ? s.start : s.start + r;
}

void DocAccess::define(Document& d, Definition def) {
  d.refs.try_emplace(def.key, def.ref);
  d.defs.push_back(std::move(def));
}

// ===== labels ==============================================================================

namespace {
void foldRunes(std::string& folded, std::string_view label) {
  bool space = false;
  for (auto [r, size] : base::Runes(label)) {
    (void)size;
    if (r == ' ' || r == '\t' || r == '\n' || r == '\r') {
      space = true;
      continue;
    }
    if (space) folded.push_back(' ');
    space = false;
    const char32_t lower = base::ToLower(r);
    if (lower == U'\u00DF') {
      folded += "SS";
      continue;
    }
    base::AppendRune(folded, base::ToUpper(lower));
  }
}
}  // namespace

std::string normalizeLabel(std::string_view label) {
  std::string folded;
  folded.reserve(label.size());
  bool space = false;
  for (size_t i = 0; i < label.size(); i++) {
    // ASCII, nearly every label, folds by arithmetic; the rest through the case tables.
    const char c = label[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      if (space) folded.push_back(' ');
      foldRunes(folded, label.substr(i));
      return folded;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !folded.empty();
      continue;
    }
    if (space) folded.push_back(' ');
    space = false;
    folded.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  }
  return folded;
}

}  // namespace detail

std::string NormalizeLabel(std::string_view label) { return detail::normalizeLabel(label); }

}  // namespace vexo::ui::markdown::parser
