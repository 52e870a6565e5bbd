// The inline parser: one block's content text into a flat, pre-order list of inline nodes.
// Every forward search for a closer is made at most once per starting condition, so a block
// parses in time linear in its length.
//
// Sections: parse and flatten · the tree · dispatch · code spans and math · delimiter runs
// and emphasis · joining texts.
#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo/base/scope.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// An angle-bracket autolink at i ("<" there): its length and destination, or 0.
int64_t scanAutolink(std::string_view s, int64_t i, std::string& dest) {
  // Tries the URI form first and falls through to the e-mail form, which starts again at i + 1.
  // dest is written only on success, so a caller must go by the returned length, which counts both
  // brackets.
  const int64_t n = len(s);
  // URI: a scheme of 2 to 32 bytes, ":", then no control, space, "<" or ">".
  int64_t j = i + 1;
  if (j < n && isASCIILetter(s[static_cast<size_t>(j)])) {
    // k can get as far as j + 33, one past the longest scheme, so an overlong scheme fails the
    // length test below instead of being cut to 32 bytes.
    int64_t k = j + 1;
    while (k < n && k - j < 33) {
      const char c = s[static_cast<size_t>(k)];
      if (!isASCIIAlnum(c) && c != '+' && c != '.' && c != '-') break;
      k++;
    }
    // For "<ab:c>" at 0, j is 1, k stops at the colon at 3, e at the ">" at 5: dest is "ab:c" and
    // the result 6.
    if (k - j >= 2 && k - j <= 32 && k < n && s[static_cast<size_t>(k)] == ':') {
      int64_t e = k + 1;
      while (e < n) {
        // Unsigned, so that the bytes of multi-byte UTF-8 characters do not compare as negative
        // and pass for control characters where char is signed.
        const auto c = static_cast<unsigned char>(s[static_cast<size_t>(e)]);
        if (c <= 0x20 || c == '<' || c == '>') break;
        e++;
      }
      if (e < n && s[static_cast<size_t>(e)] == '>') {
        dest.assign(s.substr(static_cast<size_t>(i + 1), static_cast<size_t>(e - i - 1)));
        return e - i + 1;
      }
    }
  }
  // E-mail address.
  static constexpr std::string_view local = ".!#$%&'*+/=?^_`{|}~-";
  int64_t k = i + 1;
  while (k < n && (isASCIIAlnum(s[static_cast<size_t>(k)]) || local.find(s[static_cast<size_t>(k)]) != std::string_view::npos)) k++;
  if (k == i + 1 || k >= n || s[static_cast<size_t>(k)] != '@') return 0;
  int64_t p = k + 1;
  while (true) {
    // Reading up to 64 bytes, one more than a label may have, lets the test below tell an overlong
    // label from one of exactly 63.
    const int64_t labelStart = p;
    while (p < n && p - labelStart < 64 && (isASCIIAlnum(s[static_cast<size_t>(p)]) || s[static_cast<size_t>(p)] == '-')) p++;
    const int64_t l = p - labelStart;
    // The length has to be tested first: an empty label can start at the end of s, where the two
    // index accesses after it would be out of range.
    if (l < 1 || l > 63 || s[static_cast<size_t>(labelStart)] == '-' || s[static_cast<size_t>(p - 1)] == '-') return 0;
    if (p < n && s[static_cast<size_t>(p)] == '.') {
      p++;
      continue;
    }
    break;
  }
  if (p >= n || s[static_cast<size_t>(p)] != '>') return 0;
  dest = "mailto:";
  dest.append(s.substr(static_cast<size_t>(i + 1), static_cast<size_t>(p - i - 1)));
  return p - i + 1;
}
}  // namespace

// ===== parse and flatten ===================================================================

InlineParser& InlineParser::Of(Document& doc) {
  // One parser per thread, so its scratch is reused from block to block and document to document.
  // Since all of its state is shared, a parse must be finished before the same thread asks for the
  // parser for another document.
  thread_local InlineParser p;
  p.d = &doc;
  p.ext = doc.Extensions();
  return p;
}

// Cuts the blanks at both ends, runs the text as it stands or healed, and flattens the tree into
// out. The texts of out are laid down in bytes, so the two belong together; outLabels is replaced
// by the labels collected during the run.
void InlineParser::parse(int64_t block, InlineList& out, Bytes& bytes,
                         std::vector<std::string>& outLabels, bool healed) {
  auto [text, textS] = DocAccess::contentOf(*d, block);
  (void)textS;
  // Offsets in the run count from the first byte that is not blank; flatten adds lead back before
  // it maps them to the source.
  int64_t lead = 0, e = len(text);
  while (lead < e && isBlank(text[static_cast<size_t>(lead)])) lead++;
  while (e > lead && isBlank(text[static_cast<size_t>(e - 1)])) e--;
  // A long block's scratch goes with it, also when memory ran out, rather than stay for the
  // document's life.
  const base::ScopeExit trim([this] {
    nodes.trim(4);
    links.trim(4);
    // Swapping with an empty temporary gives the memory back, which clear() would not do.
    if (buf.capacity() > kKeepScratch) std::string().swap(buf);
    if (br.capacity() * sizeof(Bracket) > kKeepScratch) std::vector<Bracket>().swap(br);
  });
  // -1 matches no position, so no bracket is hidden. This is reset here and not in run, which
  // would otherwise wipe a value set for the healed text it is about to parse.
  hide = -1;
  labels.clear();
  const std::string_view t = text.substr(static_cast<size_t>(lead), static_cast<size_t>(e - lead));
  // The length of the text that is really there. Healed text may go on past it, and flatten needs
  // the limit to clamp offsets and to mark links as pending.
  int64_t real = len(t);
  if (healed) {
    const Healed h = heal(t);
    // With h.done set there is no run here, so the tree of the text to show must already stand
    // when heal returns.
    if (!h.done) run(healText);
    real = h.real;
  } else {
    run(t);
  }
  flatten(block, lead, real, out, bytes);
  outLabels = std::move(labels);
  labels.clear();
}

void InlineParser::run(std::string_view text) {
  s = text;
  pos = 0;
  // used and freed must be reset before the root is made, so that it gets index 0: appendChild,
  // unlink and flatten recognise the root by that number.
  used = 0;
  freed = rootLast = -1;
  buf.clear();
  links.clear();
  newNode(InlineKindText, 0, len(s));  // the root
  at(0).box = true;
  at(0).u = at(0).v = -1;
  br.clear();
  leftover.clear();
  last = lastB = -1;
  linked = 0;
  // Only the entries the last run wrote are reset, which spares a short block a sweep over all run
  // lengths up to 1000.
  for (int64_t k : touchedBackticks) backticks[static_cast<size_t>(k)] = -1;
  touchedBackticks.clear();
  scannedBackticks = false;
  html.reset();
  // The first four hold an offset from which a search for that closer is known to fail, so a start
  // at or past it needs no search. openMath and openDollar keep the first opener left without a
  // closer.
  noMath = noDollar = noParen = noBracket = openMath = openDollar = -1;
  const int64_t n = len(s);
  std::string dec;
  while (pos < n) {
    const char c = s[static_cast<size_t>(pos)];
    switch (c) {
      case '\n': lineBreak(); break;
      case '!':
        if (pos + 1 < n && s[static_cast<size_t>(pos + 1)] == '[') {
          // At hide the node gets an empty text but still serves as a bracket; flatten writes no
          // entry for an empty text, so nothing shows if it stays unmatched.
          const int32_t lit = addLiteral(pos == hide ? "" : "![", pos, pos + 2);
          addBracket(lit, pos + 2, true);
          pos += 2;
        } else {
          addText(pos, pos + 1);
          pos++;
        }
        break;
      case '$':
        if (!(ext & ExtMath) || !dollarMath()) {
          addText(pos, pos + 1);
          pos++;
        }
        break;
      case '&': {
        const int64_t m = scanEntity(s, pos, &dec);
        if (m > 0) {
          // The range covers the entity as written, the text is the decoded form: "&amp;" spans
          // five bytes and holds one.
          addLiteral(dec, pos, pos + m);
          pos += m;
        } else {
          addText(pos, pos + 1);
          pos++;
        }
        break;
      }
      case '*':
      case '_': handleDelim(c); break;
      case ':':
        if (!(ext & ExtAutolinks) || !urlLink()) {
          addText(pos, pos + 1);
          pos++;
        }
        break;
      case '<': angle(); break;
      case '[': {
        const int32_t lit = addLiteral(pos == hide ? "" : "[", pos, pos + 1);
        addBracket(lit, pos + 1, false);
        pos++;
        break;
      }
      case '\\': backslash(); break;
      case ']': closeBracket(); break;
      case '`': codeSpan(); break;
      case 'w':
        // The fallback takes the "w" itself, because plainRun starts looking at pos + 1; without
        // that the loop would meet the same byte again.
        if (!(ext & ExtAutolinks) || !wwwLink()) plainRun();
        break;
      case '~':
        if (ext & ExtStrikethrough) {
          handleDelim(c);
        } else {
          addText(pos, pos + 1);
          pos++;
        }
        break;
      default: plainRun();
    }
  }
  processEmphasis(0, true);
  joinTexts();
  if ((ext & ExtAutolinks) && s.find('@') != std::string_view::npos) emailLinks(0);
}

// Walks the tree without recursion, each box before its contents. Next is the index just past an
// entry and everything inside it, so a reader skips a box by jumping there: "*a*b" gives the
// emphasis with Next 2, "a" with Next 2 and "b" with Next 3.
void InlineParser::flatten(int64_t block, int64_t lead, int64_t L, InlineList& out,
                           Bytes& bytes) {
  out.clear();
  bytes.reset();
  if (firstOf(at(0)) < 0) return;
  // Every node's texts go into one allocation, sized first so that the views stay put.
  // The list is sized for the nodes still in the tree (joined texts and spent delimiters are
  // not): smaller lists are cheaper to make and to free.
  size_t total = 0, live = 0;
  // Goes over all records, in the tree or not, so total may come out too large but not too small.
  // live leaves out the root, unlinked nodes and empty texts, which the walk below does not write
  // either.
  for (size_t i = 0; i < used; i++) {
    const INode& x = nodes[i];
    const size_t t = textOf(x).size();
    total += t + destOf(x).size() + titleOf(x).size();
    live += i > 0 && x.parent != -1 && !(x.kind == InlineKindText && t == 0);
  }
  // Small lists of closed blocks take their bytes from a shared piece that many lists use in
  // turn: one allocation per list was much of freeing a long text. A piece lives while any list
  // in it does, so pieces stay small, and an open block, parsed again as text arrives, keeps
  // allocating its own: its old lists would pin pieces.
  Bytes store;
  char* w = nullptr;
  if (total > kPieceList || (!IsCell(block) && d->Block(block).Open)) {
    store = Bytes::make(total);
    w = store.data();
  } else if (total > 0) {
    Pieces& pc = DocAccess::pieces(*d);
    if (pc.size - pc.used < total) {
      // Doubles the last size, with kPieceMin and total as lower limits. The cap leaves room for
      // total only as long as kPieceList is not above kPieceMax.
      pc.size = std::min(kPieceMax, std::max({pc.size * 2, kPieceMin, total}));
      pc.piece = Bytes::make(pc.size);
      pc.used = 0;
    }
    w = pc.piece.data() + pc.used;
    pc.used += total;
    store = pc.piece;
  }
  auto keep = [&w](std::string_view t) {
    if (t.empty()) return std::string_view();
    std::copy_n(t.data(), t.size(), w);
    const std::string_view v(w, t.size());
    w += t.size();
    return v;
  };
  // Sized for the nodes counted above; grown should the count fall short.
  NodeArray list = newNodes(live);
  size_t room = live, m = 0;
  auto add = [&]() -> Inline& {
    if (m == room) {
      room = std::max<size_t>(2 * room, 8);
      NodeArray more = newNodes(room);
      std::copy_n(list.get(), m, more.get());
      list = std::move(more);
    }
    return list[m++];
  };
  const SourceMap map = DocAccess::sourceMap(*d, block);
  // Nodes reaching into healed text are clamped to L, so they end where the real text ends.
  auto source = [&](int64_t off) { return map.source(std::min(off, L) + lead); };
  // The entries of the boxes still open are linked through their Next until they close: a
  // stack as deep as the nesting would cost as much as the nodes in it.
  int64_t top = -1;
  int32_t n = firstOf(at(0));
  while (n != -1) {
    const INode& x = at(n);
    if (!(x.kind == InlineKindText && textOf(x).empty())) {
      Inline& in = add();
      in.Kind = x.kind;
      // Taken before the three copies. They are made in the order of declaration and so lie back
      // to back, which is why one pointer and three lengths describe them all.
      const char* from = w;
      const std::string_view t = keep(textOf(x)), dest = keep(destOf(x)), title = keep(titleOf(x));
      in.SetTexts(std::string_view(from, t.size()), dest.size(), title.size());
      in.Start = source(x.start);
      in.End = source(x.end);
      in.Auto = x.autoLink;
      in.Display = x.display;
      // An end past the real text means that the closing part came from healing.
      in.Pending = (x.kind == InlineKindLink || x.kind == InlineKindImage) && x.end > L;
      if (firstOf(x) != -1) {
        in.Next = static_cast<int32_t>(top);
        top = static_cast<int64_t>(m - 1);
        n = firstOf(x);
        continue;
      }
      in.Next = static_cast<int32_t>(m);
    }
    // Leaves every box that ends with this node. m is then the index after the box's last
    // descendant, the Next it was waiting for. Each box on the way up has a child and was
    // therefore put on the chain, so each climb pops exactly one entry; the root never was.
    while (n != -1 && at(n).next == -1) {
      const int32_t p = at(n).parent;
      if (p <= 0) {
        n = -1;
        break;
      }
      const int64_t k = top;
      top = list[static_cast<size_t>(k)].Next;
      list[static_cast<size_t>(k)].Next = static_cast<int32_t>(m);
      n = p;
    }
    if (n != -1) n = at(n).next;
  }
  out.adopt(std::move(list), m);
  bytes = std::move(store);
}

// ===== the tree ============================================================================

int32_t InlineParser::newNode(InlineKind k, int64_t start, int64_t end) {
  // Prefers a freed record to a new one. emphasisStep holds references to two records across this
  // call, so nodes must not move its records when it grows.
  int32_t i = freed;
  if (i != -1) {
    freed = at(i).next;
    at(i) = INode{};
  } else {
    // Records are reused from block to block.
    if (used == nodes.size()) nodes.emplace_back();
    else nodes[used] = INode{};
    i = static_cast<int32_t>(used++);
  }
  INode& x = at(i);
  x.kind = k;
  x.start = static_cast<int32_t>(start);
  x.end = static_cast<int32_t>(end);
  // u and v change meaning with the node. In a box u is the first child, and in a link or image v
  // is the index of its entry in links. In a text they are the bounds of a slice, and in a
  // delimiter run the previous and next run.
  if (k == InlineKindEmphasis || k == InlineKindStrong || k == InlineKindStrikethrough || k == InlineKindLink ||
      k == InlineKindImage) {
    x.box = true;
    x.u = x.v = -1;
    if (k == InlineKindLink || k == InlineKindImage) {
      x.v = static_cast<int32_t>(links.size());
      links.emplace_back();
    }
  }
  return i;
}

// Threads the record onto the free list through next. The node must already be out of the tree and
// off the delimiter chain: the reset wipes its links without mending the neighbours'.
void InlineParser::freeNode(int32_t n) {
  at(n) = INode{};
  at(n).next = freed;
  freed = n;
}

// child must not be in the tree yet, since its old links are overwritten and its former neighbours
// would still point to it.
void InlineParser::appendChild(int32_t parent, int32_t child) {
  INode& c = at(child);
  c.parent = parent;
  c.next = -1;
  int32_t l = -1;
  // The dispatch loop appends to the root, so its last child is remembered; walking the siblings
  // for each append would take quadratic time in a long block.
  if (parent == 0) {
    l = rootLast;
    rootLast = child;
  } else {
    // Other boxes are filled as they are made: a child or two, or a run moved in at once.
    for (l = at(parent).u; l != -1 && at(l).next != -1;) l = at(l).next;
  }
  c.prev = l;
  if (l != -1) at(l).next = child;
  else at(parent).u = child;
}

// Takes n out together with its contents: u and v stay, so a box keeps its children and a run its
// place in the delimiter chain. A node just made has no links and comes through unchanged, which
// insertAfter relies on.
void InlineParser::unlink(int32_t n) {
  INode& x = at(n);
  if (x.prev != -1) at(x.prev).next = x.next;
  else if (x.parent != -1) at(x.parent).u = x.next;
  if (x.next != -1) at(x.next).prev = x.prev;
  else if (x.parent == 0) rootLast = x.prev;
  x.parent = x.prev = x.next = -1;
}

void InlineParser::insertAfter(int32_t n, int32_t after) {
  unlink(n);
  INode& a = at(after);
  INode& x = at(n);
  x.parent = a.parent;
  x.prev = after;
  x.next = a.next;
  // rootLast must follow a new last child, or the next append would overwrite the link to it and
  // drop it from the tree.
  if (a.next != -1) at(a.next).prev = n;
  else if (a.parent == 0) rootLast = n;
  a.next = n;
}

// Extends the last node when it is plain text ending exactly at a, and makes a node otherwise. In
// "a&b" the pieces 0 to 1, 1 to 2 and 2 to 3 thus end up as one node from 0 to 3.
void InlineParser::addText(int64_t a, int64_t b) {
  if (a >= b) return;
  if (rootLast != -1) {
    INode& x = at(rootLast);
    if (x.kind == InlineKindText && x.plain && x.end == a && x.run && x.v == a) {
      x.v = x.end = static_cast<int32_t>(b);
      return;
    }
  }
  // Plain text stays a slice of the run until it is changed or copied out.
  const int32_t n = newNode(InlineKindText, a, b);
  INode& x = at(n);
  x.run = x.plain = true;
  x.u = static_cast<int32_t>(a);
  x.v = static_cast<int32_t>(b);
  appendChild(0, n);
}

// For text that may differ from its source range a to b, such as an escape or a decoded entity. It
// is not marked plain, so addText does not extend it.
int32_t InlineParser::addLiteral(std::string_view text, int64_t a, int64_t b) {
  const int32_t n = newNode(InlineKindText, a, b);
  setText(n, text);
  appendChild(0, n);
  return n;
}

// ===== dispatch ============================================================================

namespace {
// The first offset from e on whose byte may start something (a superset of the inline starts),
// or one within 16 bytes of the end; e itself without SSE2.
int64_t skipPlain(std::string_view s, int64_t e, bool autolinks) {
#if defined(__SSE2__)
  const int64_t n = len(s);
  const __m128i lf = _mm_set1_epi8('\n'), bs = _mm_set1_epi8('\\'), tick = _mm_set1_epi8('`'),
                star = _mm_set1_epi8('*'), under = _mm_set1_epi8('_'), open = _mm_set1_epi8('['),
                close = _mm_set1_epi8(']'), bang = _mm_set1_epi8('!'), lt = _mm_set1_epi8('<'),
                amp = _mm_set1_epi8('&'), tilde = _mm_set1_epi8('~'), dollar = _mm_set1_epi8('$'),
                w = _mm_set1_epi8('w'), colon = _mm_set1_epi8(':');
  // Only full windows of 16 bytes are loaded, so nothing past the end of s is read; a shorter rest
  // is left to the byte loop in plainRun.
  for (; n - e >= 16; e += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + e));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, bs)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, tick), _mm_cmpeq_epi8(v, star))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, under), _mm_cmpeq_epi8(v, open)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, bang))));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, tilde), _mm_cmpeq_epi8(v, dollar))));
    if (autolinks) hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, w), _mm_cmpeq_epi8(v, colon)));
    // Bit k stands for the byte at e + k, so the lowest set bit is the first hit: with "abc*" at e
    // = 32 bit 3 is set and the result is 35.
    if (const int mask = _mm_movemask_epi8(hit); mask != 0) return e + std::countr_zero(static_cast<unsigned>(mask));
  }
#else
  (void)s;
  (void)autolinks;
#endif
  return e;
}
}  // namespace

// Takes the byte at pos whatever it is, then goes on to the next one that may start something.
// Callers count on this to get past a byte whose special reading has failed.
void InlineParser::plainRun() {
  const ByteTable& starts = inlineStarts();
  const int64_t n = len(s);
  const bool autolinks = (ext & ExtAutolinks) != 0;
  int64_t e = pos + 1;
  for (; e < n; e++) {
    // Plain text is most of a block: it is passed over sixteen bytes at a time.
    e = skipPlain(s, e, autolinks);
    // skipPlain returns n when the rest was made of full windows without a hit, and n is no valid
    // index.
    if (e >= n) break;
    const char c = s[static_cast<size_t>(e)];
    if (!starts[c]) continue;
    bool stop = true;
    if (c == 'w') stop = (ext & ExtAutolinks) && s.substr(static_cast<size_t>(e)).starts_with("www.");
    else if (c == ':') stop = (ext & ExtAutolinks) && s.substr(static_cast<size_t>(e)).starts_with("://");
    else if (c == '$') stop = (ext & ExtMath) != 0;
    else if (c == '~') stop = (ext & ExtStrikethrough) != 0;
    if (stop) break;
  }
  addText(pos, e);
  pos = e;
}

// The spaces before the newline choose the kind of break: "a  \nb" loses two and gets a hard
// break, "a \nb" loses one and stays soft.
void InlineParser::lineBreak() {
  pos++;
  InlineKind k = InlineKindSoftBreak;
  if (rootLast != -1) {
    INode& x = at(rootLast);
    const std::string_view t = textOf(x);
    // A delimiter run must be left out, since its v is a link to another run and not the end of a
    // text.
    if (x.kind == InlineKindText && !x.delim && !t.empty() && t.back() == ' ') {
      size_t e = t.size();
      while (e > 0 && t[e - 1] == ' ') e--;
      const auto stripped = static_cast<int64_t>(t.size() - e);
      x.v -= static_cast<int32_t>(stripped);
      // Other texts keep their end, because their range is the source as written and need not be
      // as long as the text.
      if (x.plain) x.end -= static_cast<int32_t>(stripped);
      if (stripped >= 2) k = InlineKindLineBreak;
    }
  }
  appendChild(0, newNode(k, pos - 1, pos));
  while (pos < len(s) && isSpaceOrTab(s[static_cast<size_t>(pos)])) pos++;
}

void InlineParser::backslash() {
  const int64_t p = pos++;
  const int64_t n = len(s);
  if (pos < n && s[static_cast<size_t>(pos)] == '\n') {
    appendChild(0, newNode(InlineKindLineBreak, p, pos + 1));
    pos++;
    while (pos < n && isSpaceOrTab(s[static_cast<size_t>(pos)])) pos++;
    return;
  }
  // Math has to be tried before the escape, as both brackets can be escaped too. Without a closer
  // the code falls through, and "\(" becomes a plain "(".
  if (pos < n && (ext & ExtMath) && (s[static_cast<size_t>(pos)] == '(' || s[static_cast<size_t>(pos)] == '[')) {
    const bool display = s[static_cast<size_t>(pos)] == '[';
    int64_t& none = display ? noBracket : noParen;
    size_t f = std::string_view::npos;
    // The search only looks forward, so once it has failed from some offset, a later start cannot
    // succeed either.
    if (!(none != -1 && none <= pos)) {
      f = s.find(display ? "\\]" : "\\)", static_cast<size_t>(pos + 1));
      if (f == std::string_view::npos) none = pos;
    }
    // A closer right at pos + 1 means empty math, which is left to the escapes below.
    if (f != std::string_view::npos && static_cast<int64_t>(f) > pos + 1) {
      const int32_t m = newNode(InlineKindMath, p, static_cast<int64_t>(f) + 2);
      setText(m, s.substr(static_cast<size_t>(pos + 1), f - static_cast<size_t>(pos + 1)));
      nodes[static_cast<size_t>(m)].display = display;
      appendChild(0, m);
      pos = static_cast<int64_t>(f) + 2;
      return;
    }
  }
  if (pos < n && isEscapable(s[static_cast<size_t>(pos)])) {
    addLiteral(s.substr(static_cast<size_t>(pos), 1), p, pos + 1);
    pos++;
    return;
  }
  addText(p, p + 1);
}

void InlineParser::angle() {
  std::string dest;
  // The same "<" is read as an autolink, then as an HTML tag and at last as text.
  int64_t n = scanAutolink(s, pos, dest);
  if (n > 0) {
    const int32_t link = newNode(InlineKindLink, pos, pos + n);
    setDest(link, dest);
    nodes[static_cast<size_t>(link)].autoLink = true;
    appendChild(0, link);
    // The visible text comes from the source and lacks the prefix dest may have: "<a@b>" shows
    // "a@b" and leads to "mailto:a@b".
    const int32_t t = newNode(InlineKindText, pos + 1, pos + n - 1);
    setText(t, s.substr(static_cast<size_t>(pos + 1), static_cast<size_t>(n - 2)));
    appendChild(link, t);
    pos += n;
    return;
  }
  n = scanHTMLTag(s, pos, html);
  if (n > 0) {
    const int32_t h = newNode(InlineKindHTML, pos, pos + n);
    setText(h, s.substr(static_cast<size_t>(pos), static_cast<size_t>(n)));
    appendChild(0, h);
    pos += n;
    return;
  }
  addText(pos, pos + 1);
  pos++;
}

// ===== code spans and math =================================================================

void InlineParser::codeSpan() {
  const int64_t start = pos, n = len(s);
  int64_t after = pos;
  while (after < n && s[static_cast<size_t>(after)] == '`') after++;
  const int64_t want = after - start;
  int64_t closer = -1;
  // backticks holds the start of the last run seen of each length. After one search has reached
  // the end, a start at or past that offset, or a length still at -1, has no closer. In "``a`b`"
  // the failed search for two notes a single backtick at 5, so the one at 3 still searches and
  // closes there. Testing want first keeps the index inside the table.
  if (want <= 1000 && !(scannedBackticks && start >= backticks[static_cast<size_t>(want)])) {
    int64_t q = after;
    while (q < n) {
      const size_t f = s.find('`', static_cast<size_t>(q));
      if (f == std::string_view::npos) break;
      int64_t e = static_cast<int64_t>(f);
      while (e < n && s[static_cast<size_t>(e)] == '`') e++;
      const int64_t m = e - static_cast<int64_t>(f);
      if (m <= 1000) {
        if (backticks[static_cast<size_t>(m)] == -1) touchedBackticks.push_back(m);
        backticks[static_cast<size_t>(m)] = static_cast<int64_t>(f);
      }
      if (m == want) {
        closer = static_cast<int64_t>(f);
        break;
      }
      q = e;
    }
    if (closer < 0) scannedBackticks = true;
  }
  // The whole run becomes text at once; otherwise its tail would be tried as a shorter opener.
  if (closer < 0) {
    addText(start, after);
    pos = after;
    return;
  }
  std::string content(s.substr(static_cast<size_t>(after), static_cast<size_t>(closer - after)));
  // Newlines turn into spaces first, so that one at either edge counts for the stripping below.
  // That takes one space from each side only if both are there and something else is between them:
  // " a " gives "a", two spaces stay.
  std::replace(content.begin(), content.end(), '\n', ' ');
  if (content.size() > 1 && content.front() == ' ' && content.back() == ' ' &&
      content.find_first_not_of(' ') != std::string::npos)
    content = content.substr(1, content.size() - 2);
  const int32_t c = newNode(InlineKindCode, start, closer + want);
  setText(c, content);
  appendChild(0, c);
  pos = closer + want;
}

// True means that pos has moved, past a formula or past a single "$" added as text. False leaves
// pos alone, and the caller adds the "$".
bool InlineParser::dollarMath() {
  const int64_t n = len(s);
  if (pos + 1 < n && s[static_cast<size_t>(pos + 1)] == '$') {
    if (!(noMath != -1 && noMath <= pos)) {
      const size_t f = s.find("$$", static_cast<size_t>(pos + 2));
      if (f == std::string_view::npos) {
        noMath = pos;
        if (openMath == -1) openMath = pos;
      } else {
        const std::string_view content = s.substr(static_cast<size_t>(pos + 2), f - static_cast<size_t>(pos + 2));
        if (content.find_first_not_of(" \t\n") != std::string_view::npos) {
          const int32_t m = newNode(InlineKindMath, pos, static_cast<int64_t>(f) + 2);
          setText(m, content);
          nodes[static_cast<size_t>(m)].display = true;
          appendChild(0, m);
          pos = static_cast<int64_t>(f) + 2;
          return true;
        }
      }
    }
    // Only one "$" is used up, so the second gets its own turn: with ExtDollarMath, "$$a$" gives a
    // "$" followed by the formula "a".
    addText(pos, pos + 1);
    pos++;
    return true;
  }
  if (!(ext & ExtDollarMath)) return false;
  if (pos + 1 >= n) return false;
  const char next = s[static_cast<size_t>(pos + 1)];
  // A blank or a digit after the "$" rules math out, so "$5 or $6" stays text.
  if (isBlank(next) || isASCIIDigit(next)) return false;
  if (noDollar != -1 && noDollar <= pos) return false;
  for (int64_t q = pos + 1; q < n; q++) {
    const char c = s[static_cast<size_t>(q)];
    // The escaped character is skipped with its backslash, so "\$" cannot close the formula.
    if (c == '\\') {
      q++;
      continue;
    }
    if (c == '\n' && q + 1 < n && s[static_cast<size_t>(q + 1)] == '\n') break;
    // The byte after the opener is no "$" here, as that case was handled above, so the formula is
    // never empty.
    if (c == '$' && !isBlank(s[static_cast<size_t>(q - 1)]) && (q + 1 >= n || !isASCIIDigit(s[static_cast<size_t>(q + 1)]))) {
      const int32_t m = newNode(InlineKindMath, pos, q + 1);
      setText(m, s.substr(static_cast<size_t>(pos + 1), static_cast<size_t>(q - pos - 1)));
      appendChild(0, m);
      pos = q + 1;
      return true;
    }
    // Set when the scan gets to the last byte without a closer, and not when a blank line stopped
    // it earlier.
    if (q + 1 >= n && openDollar == -1) openDollar = pos;
  }
  noDollar = pos;
  return false;
}

// ===== delimiter runs and emphasis =========================================================

void InlineParser::handleDelim(char c) {
  const int64_t start = pos, n = len(s);
  while (pos < n && s[static_cast<size_t>(pos)] == c) pos++;
  const int64_t count = pos - start;
  // Either end of the text counts as a newline, and so as white space.
  const char32_t before = start == 0 ? U'\n' : base::DecodeLastRune(s.substr(0, static_cast<size_t>(start))).rune;
  const char32_t after = pos >= n ? U'\n' : base::DecodeRune(s.substr(static_cast<size_t>(pos))).rune;
  const bool spaceBefore = isUnicodeSpace(before), spaceAfter = isUnicodeSpace(after);
  const bool punctBefore = isPunct(before), punctAfter = isPunct(after);
  // A left-flanking run may open and a right-flanking one may close: the "*" in "a*b" does both,
  // in " *b" it only opens, and between two spaces it does neither and becomes a literal.
  const bool left = !spaceAfter && (!punctAfter || spaceBefore || punctBefore);
  const bool right = !spaceBefore && (!punctBefore || spaceAfter || punctAfter);
  bool canOpen = left, canClose = right;
  if (c == '_') {
    // Underscores are stricter inside words: in "a_b" the run flanks on both sides with no
    // punctuation around it, so it can neither open nor close.
    canOpen = left && (!right || punctBefore);
    canClose = right && (!left || punctAfter);
  }
  if (c == '~' && count == 1 && isAlnum(before) && isAlnum(after)) canOpen = canClose = false;
  if (!(canOpen || canClose) || (c == '~' && count > 2)) {
    addLiteral(s.substr(static_cast<size_t>(start), static_cast<size_t>(count)), start, pos);
    return;
  }
  const int32_t node = newNode(InlineKindText, start, pos);
  INode& x = at(node);
  x.delim = true;
  x.c = c;
  // The written length has to be kept, since start and end move as the run is used up while the
  // rule of three goes by the original.
  x.orig3 = static_cast<uint8_t>(count % 3);
  x.canOpen = canOpen;
  x.canClose = canClose;
  x.u = last;
  x.v = -1;
  appendChild(0, node);
  if (last != -1) at(last).v = node;
  last = node;
}

// Only takes the run off the chain; the node stays in the tree and shows what is left of it as
// text. Both links are cleared, so a caller that goes on from here must have read them before.
void InlineParser::removeDelim(int32_t i) {
  INode& x = at(i);
  if (x.u != -1) at(x.u).v = x.v;
  if (x.v != -1) at(x.v).u = x.u;
  if (last == i) last = x.u;
  x.u = x.v = -1;
}

// A run's place and length as written: what is left of it has lost characters at either end
// (an escaped delimiter character just before it is not part of it).
Leftover InlineParser::leftoverOf(const INode& x) const {
  // Widens what is left back to the run as written. In "***a*" the opener has shrunk to 0 to 2,
  // and the result has start 0, written length 3 and 2 characters left.
  int64_t a = x.start, e = x.end;
  auto escaped = [this](int64_t k) {
    int64_t j = k;
    while (j > 0 && s[static_cast<size_t>(j - 1)] == '\\') j--;
    // An odd number of backslashes escapes the character at k; an even number is only escaped
    // backslashes.
    return (k - j) % 2 == 1;
  };
  while (a > 0 && s[static_cast<size_t>(a - 1)] == x.c && !escaped(a - 1)) a--;
  while (e < len(s) && s[static_cast<size_t>(e)] == x.c) e++;
  return Leftover{x.c, static_cast<int32_t>(a), static_cast<int32_t>(e - a), x.end - x.start};
}

// A run's place is its node's start: a closer's start moves on as it is used, but never past a
// run after it, so the order of runs, and what lies above a bottom, stays as written.
void InlineParser::processEmphasis(int64_t bottom, bool keepLeftovers) {
  // Pairs each closer, first to last, with the nearest fitting opener before it. bottoms notes for
  // each class of closer (length modulo 3, character, whether it can open) the offset below which
  // no opener fits, so a failed search is not repeated over the same runs.
  int64_t bottoms[3][6];
  for (auto& row : bottoms)
    for (int64_t& b : row) b = bottom;
  int32_t closer = -1;
  for (int32_t k = last; k != -1 && at(k).start >= bottom; k = at(k).u) closer = k;
  while (closer != -1) {
    // A copy on purpose: removeDelim below clears the links in the record, and c.v is needed after
    // it.
    const INode c = at(closer);
    if (!c.canClose) {
      closer = c.v;
      continue;
    }
    const size_t m = c.orig3;
    const auto cls = static_cast<size_t>((c.c == '*' ? 0 : c.c == '_' ? 2 : 4) + (c.canOpen ? 1 : 0));
    int32_t opener = c.u;
    bool found = false;
    while (opener != -1 && at(opener).start >= bottoms[m][cls]) {
      const INode& o = at(opener);
      if (o.c == c.c && o.canOpen) {
        // The rule of three. In "*a**b*" the middle run can open and close, and 1 + 2 is a
        // multiple of 3, so it pairs with neither neighbour; the outer two pair and "**" stays
        // text.
        const bool barred = (c.canOpen || o.canClose) && c.orig3 != 0 && (o.orig3 + c.orig3) % 3 == 0;
        if (!barred) {
          found = true;
          break;
        }
      }
      opener = o.u;
    }
    if (found) {
      closer = c.c == '~' ? strikeStep(opener, closer) : emphasisStep(opener, closer);
      continue;
    }
    // Later closers of this class need not look below this one. If the run can open too, it stays
    // on the chain as an opener for them.
    bottoms[m][cls] = c.start;
    if (!c.canOpen) removeDelim(closer);
    closer = c.v;
  }
  // Clears the chain from its end down to bottom and leaves the runs below for whoever handles
  // them. leftover therefore lists the unmatched openers from last to first.
  while (last != -1 && at(last).start >= bottom) {
    const int32_t k = last;
    const INode& x = at(k);
    if (keepLeftovers && x.canOpen && x.end > x.start) leftover.push_back(leftoverOf(x));
    removeDelim(k);
  }
}

// Moves the siblings after from and before to (-1: to the last) into a box just made.
void InlineParser::moveBetween(int32_t from, int32_t to, int32_t into) {
  const int32_t k = at(from).next;
  if (k == -1 || k == to) return;
  int32_t z = k;
  for (int32_t j = k; j != -1 && j != to; j = at(j).next) {
    at(j).parent = into;
    z = j;
  }
  at(from).next = to;
  if (to != -1) at(to).prev = from;
  else if (at(from).parent == 0) rootLast = from;
  at(k).prev = -1;
  at(z).next = -1;
  at(into).u = k;
}

int32_t InlineParser::emphasisStep(int32_t opener, int32_t closer) {
  INode& o = at(opener);
  INode& c = at(closer);
  // Two characters from each side make strong, one makes emphasis. "***a***" first takes two for a
  // strong from 1 to 6; the same closer then comes round again and takes one for an emphasis from
  // 0 to 7.
  const int32_t use = o.end - o.start >= 2 && c.end - c.start >= 2 ? 2 : 1;
  o.end -= use;
  c.start += use;
  const int32_t e = newNode(use == 2 ? InlineKindStrong : InlineKindEmphasis, o.end, c.start);
  // The contents must move before the new box is put behind the opener, or the box would be among
  // the siblings moved into itself.
  moveBetween(opener, closer, e);
  insertAfter(e, opener);
  // Runs left between the two are now inside the new box and must not pair with anything outside
  // it.
  for (int32_t k = at(closer).u; k != -1 && k != opener;) {
    const int32_t p = at(k).u;
    removeDelim(k);
    k = p;
  }
  // Used up runs go back for the nodes the next steps make.
  if (o.end == o.start) {
    unlink(opener);
    removeDelim(opener);
    freeNode(opener);
  }
  if (c.end == c.start) {
    // Read first, because removeDelim clears it.
    const int32_t next = c.v;
    unlink(closer);
    removeDelim(closer);
    freeNode(closer);
    return next;
  }
  return closer;
}

// Tildes pair only as whole runs of equal length. For "~~a~" no node is made, yet both runs leave
// the chain and remain as text.
int32_t InlineParser::strikeStep(int32_t opener, int32_t closer) {
  const int32_t next = at(closer).v;
  const bool made = at(opener).end - at(opener).start == at(closer).end - at(closer).start;
  if (made) {
    const int32_t e = newNode(InlineKindStrikethrough, at(opener).start, at(closer).end);
    moveBetween(opener, closer, e);
    insertAfter(e, opener);
    unlink(opener);
    unlink(closer);
  }
  for (int32_t k = at(closer).u; k != -1 && k != opener;) {
    const int32_t p = at(k).u;
    removeDelim(k);
    k = p;
  }
  removeDelim(opener);
  removeDelim(closer);
  // If nothing was made, both nodes are still in the tree as text and must not be freed.
  if (made) {
    freeNode(opener);
    freeNode(closer);
  }
  return next;
}

// ===== joining texts =======================================================================

void InlineParser::joinTexts() {
  // Whether a text is its source as written.
  auto exact = [&](const INode& x) {
    // This test comes first because u and v of a delimiter run are no text range.
    if (x.delim) return true;
    if (x.run) return x.u == x.start && x.v == x.end;
    return static_cast<int64_t>(x.v - x.u) == x.end - x.start &&
           s.substr(static_cast<size_t>(x.start), static_cast<size_t>(x.end - x.start)) == textOf(x);
  };
  for (size_t p = 0; p < used; p++) {
    for (int32_t a = firstOf(nodes[p]); a != -1; a = at(a).next) {
      if (at(a).kind != InlineKindText) continue;
      int32_t z = a;
      bool sourceSlices = exact(at(a));
      while (at(z).next != -1 && at(at(z).next).kind == InlineKindText) {
        const int32_t nx = at(z).next;
        if (sourceSlices) sourceSlices = exact(at(nx)) && at(nx).start == at(z).end;
        z = nx;
      }
      if (z == a) continue;
      INode& first = at(a);
      const int64_t end = at(z).end;
      // Pieces that are their own source and touch each other become one slice without copying:
      // "a_b" is simply 0 to 3. In "a&amp;b" the decoded piece differs from its source, so "a&b"
      // is put together in buf.
      if (sourceSlices) {
        first.run = true;
        first.delim = false;
        first.u = first.start;
        first.v = static_cast<int32_t>(end);
      } else {
        setText(a, textOf(first));
      }
      for (int32_t k = at(a).next; k != -1;) {
        // Read before unlink clears it.
        const int32_t next = at(k).next;
        // The joined text grows at the buffer's end: nothing else is put there meanwhile.
        if (!sourceSlices) {
          buf.append(textOf(at(k)));
          at(a).v = static_cast<int32_t>(buf.size());
        }
        // Not counted again when the texts are kept.
        INode& x = at(k);
        x.run = x.delim = false;
        x.u = x.v = 0;
        const bool lastOne = k == z;
        unlink(k);
        if (lastOne) break;
        k = next;
      }
      at(a).end = static_cast<int32_t>(end);
      at(a).plain = false;
    }
  }
}

}  // namespace vexo::ui::markdown::parser::detail
