// The document model: construction, changes of the source, and the readers of block content.
//
// Stand-in until issue "Live Markdown" (incremental re-parsing and streaming healing): Set,
// Append, Edit and SetStreaming re-parse the whole text. The model's restart fields are kept so
// that the incremental re-parse can take over without changing readers.
#include <algorithm>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser {

using detail::DocAccess;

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

std::string_view Block::Info() const { return Kind == KindCodeBlock ? std::string_view(info) : std::string_view(); }

std::string_view Block::Label() const {
  return Kind == KindFootnoteDefinition ? std::string_view(info) : std::string_view();
}

std::string_view Block::Language() const {
  if (Kind != KindCodeBlock) return {};
  const std::string_view s = info;
  return s.substr(0, std::min(s.find(' '), s.find('\t')));
}

std::unique_ptr<Document> Document::New(parser::Extensions ext) {
  return std::unique_ptr<Document>(new Document(ext));
}

Document::Document(parser::Extensions e) : ext(e), inp(std::make_unique<detail::InlineParser>(*this)) { reset(); }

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
  refs.clear();
  defs.clear();
  notes.clear();
  restart = 0;
  restartAt = 1;
  tail = -1;
  cut = 0;
}

std::optional<int64_t> Document::Footnote(std::string_view label) const {
  const auto it = notes.find(detail::normalizeLabel(label));
  if (it == notes.end()) return std::nullopt;
  return it->second;
}

// ===== changes =============================================================================

void Document::reserve(std::string_view added) {
  if (added.size() < 4096) return;
  const auto n = static_cast<size_t>(std::count(added.begin(), added.end(), '\n'));
  // Capped: a paste of millions of short lines grows the array on demand instead.
  constexpr size_t kMaxAhead = 1 << 16;
  blocks.reserve(blocks.size() + std::min(n + n / 4 + 8, kMaxAhead));
}

void Document::reparse() {
  reset();
  const auto size = static_cast<int64_t>(src.size());
  const int64_t limit = detail::offsetLimit();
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

void Document::SetStreaming(bool on) {
  if (streaming == on) return;
  streaming = on;
  reparse();
}

void Document::Set(std::string_view text) {
  if (text == src) return;
  if (text.size() > src.size() && text.starts_with(src)) reserve(text.substr(src.size()));
  src.assign(text);
  reparse();
}

void Document::Append(std::string_view text) {
  if (text.empty()) return;
  reserve(text);
  src.append(text);
  reparse();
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
  src.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  reparse();
}

// ===== readers =============================================================================

std::string Document::Lines(int64_t i) const {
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
  const parser::Block& b = blocks[static_cast<size_t>(i)];
  return b.segB - b.segA;
}

std::pair<std::string, int64_t> Document::Line(int64_t i, int64_t k) const {
  const Seg& s = segs[static_cast<size_t>(blocks[static_cast<size_t>(i)].segA + k)];
  std::string out(static_cast<size_t>(std::max<int8_t>(s.pad, 0)), ' ');
  out.append(src, static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
  return {out, s.start};
}

const std::vector<Inline>& Document::Inlines(int64_t i) {
  static const std::vector<Inline> none;
  parser::Block& b = blocks[static_cast<size_t>(i)];
  if (b.inlOK) return b.inl;
  if (b.Kind != KindParagraph && b.Kind != KindHeading && b.Kind != KindTableCell) return none;
  b.inlOK = true;
  b.healed = false;
  if (b.literal) {
    Inline text;
    text.Text = src.substr(static_cast<size_t>(b.Start), static_cast<size_t>(b.End - b.Start));
    text.Start = b.Start;
    text.End = b.End;
    text.Next = 1;
    b.inl.assign(1, std::move(text));
  } else {
    inp->parse(i, b.inl, b.labels);
  }
  b.rev = ++revs;
  return b.inl;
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
  b.textBuilt = false;
  b.text.clear();
}

std::pair<std::string_view, int64_t> DocAccess::contentOf(Document& d, int64_t i) {
  Block& b = d.blocks[static_cast<size_t>(i)];
  if (b.textBuilt) return {b.text, -1};
  if (b.segA == b.segB) return {{}, b.textS};
  const std::string_view src = d.src;
  const Seg& first = d.segs[static_cast<size_t>(b.segA)];
  if (first.cell) {
    const std::string_view line = src.substr(static_cast<size_t>(first.start), static_cast<size_t>(first.end - first.start));
    if (line.find("\\|") == std::string_view::npos) {
      b.textS = first.start;
      return {line, b.textS};
    }
    b.text.clear();
    for (size_t k = 0; k < line.size(); k++) {
      if (line[k] == '\\' && k + 1 < line.size() && line[k + 1] == '|') continue;
      b.text.push_back(line[k]);
    }
    b.textBuilt = true;
    b.textS = -1;
    return {b.text, -1};
  }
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
  b.text.clear();
  for (int32_t k = b.segA; k < b.segB; k++) {
    const Seg& s = d.segs[static_cast<size_t>(k)];
    if (k > b.segA) b.text.push_back('\n');
    b.text.append(static_cast<size_t>(s.pad), ' ');
    b.text.append(src.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start)));
  }
  b.textBuilt = true;
  b.textS = -1;
  return {b.text, -1};
}

SourceMap DocAccess::sourceMap(Document& d, int64_t i) {
  const int64_t textS = contentOf(d, i).second;
  SourceMap m{&d, i, textS};
  d.marks.clear();
  if (textS >= 0) return m;
  const Block& b = d.blocks[static_cast<size_t>(i)];
  if (b.segA == b.segB) return m;
  const Seg& first = d.segs[static_cast<size_t>(b.segA)];
  if (first.cell) {
    const std::string_view line = std::string_view(d.src).substr(static_cast<size_t>(first.start), static_cast<size_t>(first.end - first.start));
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
  const Block& b = d->Block(block);
  if (b.segA == b.segB) return b.Start;
  const auto& segs = DocAccess::segs(*d);
  const auto& marks = DocAccess::marks(*d);
  const Seg& first = segs[static_cast<size_t>(b.segA)];
  if (first.cell) {
    const int64_t width = first.end - first.start;
    const auto k = static_cast<int64_t>(marks.size());
    if (pos > width - k) return first.start + std::min(pos, width);
    const auto below = std::lower_bound(marks.begin(), marks.end(), pos) - marks.begin();
    return first.start + pos + below;
  }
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

std::string normalizeLabel(std::string_view label) {
  std::string folded;
  folded.reserve(label.size());
  bool space = false;
  for (auto [r, size] : base::Runes(label)) {
    (void)size;
    if (r == ' ' || r == '\t' || r == '\n' || r == '\r') {
      space = !folded.empty();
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
  return folded;
}

}  // namespace detail

std::string NormalizeLabel(std::string_view label) { return detail::normalizeLabel(label); }

}  // namespace vexo::ui::markdown::parser
