// Links, images and references: brackets and their closing, destinations and titles, footnote
// references, and the link reference definitions the block parser takes off paragraphs.
#include "vexo/base/scope.h"
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {

namespace {
// Counted in bytes between the brackets, backslashes included: 999 pass, 1000 do not.
constexpr int64_t kMaxLabel = 999;
// A 33rd parenthesis open at once makes a bare destination fail; closed ones no longer count.
constexpr int kMaxParens = 32;
}  // namespace

// The open brackets form a stack threaded through br by prev, with lastB at its top. The bracket
// below is marked as having another after it, and the mark stays when the inner one is popped, so
// closeBracket won't use its text as a label. index is the offset of the first byte inside the
// bracket.
void InlineParser::addBracket(int32_t node, int64_t index, bool image) {
  if (lastB != -1) br[static_cast<size_t>(lastB)].bracketAfter = true;
  br.push_back(Bracket{node, lastB, static_cast<int32_t>(index), image, false});
  lastB = static_cast<int32_t>(br.size() - 1);
}

// Only the top moves down; the entry stays in br, so indices keep growing in text order, which the
// comparison with linked in closeBracket relies on.
void InlineParser::popBracket() { lastB = br[static_cast<size_t>(lastB)].prev; }

// Only a repeat of the last label is left out: a set of every label a long paragraph asks for
// was most of its cost once it outgrew the cache, and a repeat elsewhere costs only a look-up
// when definitions change.
void InlineParser::noteLabel(std::string label) {
  if (labels.empty() || labels.back() != label) labels.push_back(std::move(label));
}

// Crosses one line ending at most, so a blank line stops it and whatever the caller expects next
// isn't found.
void InlineParser::spnl() {
  const int64_t n = len(s);
  while (pos < n && isSpaceOrTab(s[static_cast<size_t>(pos)])) pos++;
  if (pos < n && s[static_cast<size_t>(pos)] == '\n') {
    pos++;
    while (pos < n && isSpaceOrTab(s[static_cast<size_t>(pos)])) pos++;
  }
}

// Gives the length with both brackets and moves pos past them, or gives 0 and leaves pos alone. An
// empty [] gives 2, which closeBracket tells apart from no label at all.
int64_t InlineParser::parseLinkLabel() {
  const int64_t n = len(s);
  if (pos >= n || s[static_cast<size_t>(pos)] != '[') return 0;
  int64_t q = pos + 1;
  while (q < n) {
    const char c = s[static_cast<size_t>(q)];
    if (c == '\\') {
      // This can step beyond the end when the backslash is the last byte; the q >= n test below
      // covers that.
      q += 2;
      continue;
    }
    if (c == '[') return 0;
    if (c == ']') break;
    q++;
  }
  if (q >= n || q - (pos + 1) > kMaxLabel) return 0;
  const int64_t l = q + 1 - pos;
  pos = q + 1;
  return l;
}

// On failure neither pos nor dest changes. The <...> form may be empty and may hold spaces; the
// bare form ends at a space or control byte.
bool InlineParser::parseLinkDestination(std::string& dest) {
  const int64_t n = len(s);
  if (pos < n && s[static_cast<size_t>(pos)] == '<') {
    int64_t q = pos + 1;
    while (q < n) {
      const char c = s[static_cast<size_t>(q)];
      if (c == '\n' || c == '<') return false;
      if (c == '>') break;
      q += c == '\\' && q + 1 < n && isEscapable(s[static_cast<size_t>(q + 1)]) ? 2 : 1;
    }
    if (q >= n) return false;
    dest = unescapeString(s.substr(static_cast<size_t>(pos + 1), static_cast<size_t>(q - pos - 1)));
    pos = q + 1;
    return true;
  }
  int64_t q = pos;
  int depth = 0;
  while (q < n) {
    const auto c = static_cast<unsigned char>(s[static_cast<size_t>(q)]);
    if (c <= 0x20 || c == 0x7F) break;
    if (c == '\\' && q + 1 < n && isEscapable(s[static_cast<size_t>(q + 1)])) {
      q += 2;
      continue;
    }
    if (c == '(') {
      if (++depth > kMaxParens) return false;
    } else if (c == ')') {
      // An unmatched closing parenthesis belongs to the link around it: in [x](a(b)c) the
      // destination is a(b)c and the last parenthesis is left for closeBracket.
      if (depth == 0) break;
      depth--;
    }
    q++;
  }
  if (depth != 0) return false;
  // An empty bare destination counts only right before a closing parenthesis, as in [a](). A
  // definition with nothing after its colon therefore fails here.
  if (q == pos && !(q < n && s[static_cast<size_t>(q)] == ')')) return false;
  dest = unescapeString(s.substr(static_cast<size_t>(pos), static_cast<size_t>(q - pos)));
  pos = q;
  return true;
}

bool InlineParser::parseLinkTitle(std::string& title) {
  const int64_t n = len(s);
  if (pos >= n) return false;
  const char open = s[static_cast<size_t>(pos)];
  const char close = open == '"' ? '"' : open == '\'' ? '\'' : open == '(' ? ')' : 0;
  if (close == 0) return false;
  int64_t q = pos + 1;
  while (q < n) {
    const char c = s[static_cast<size_t>(q)];
    if (c == '\\') {
      q += 2;
      continue;
    }
    if (c == close) break;
    // The parenthesised form doesn't nest: an inner opening parenthesis needs a backslash.
    if (open == '(' && c == '(') return false;
    q++;
  }
  if (q >= n) return false;
  title = unescapeString(s.substr(static_cast<size_t>(pos + 1), static_cast<size_t>(q - pos - 1)));
  pos = q + 1;
  return true;
}

// Tries an inline destination, then a reference, then a footnote; if all fail the bracket becomes
// text. Each failed attempt must put pos back to m, or the text after the bracket would be
// skipped.
void InlineParser::closeBracket() {
  const int64_t p = pos, m = p + 1;
  pos = m;
  if (lastB == -1) {
    addText(p, m);
    return;
  }
  const int32_t bi = lastB;
  const Bracket b = br[static_cast<size_t>(bi)];
  // A link can't contain a link, so a bracket opened before the last finished link is plain text.
  // Images are exempt.
  if (!b.image && bi < linked) {
    addText(p, m);
    popBracket();
    return;
  }
  bool ok = false;
  std::string dest, title;
  const int64_t n = len(s);
  if (m < n && s[static_cast<size_t>(m)] == '(') {
    pos = m + 1;
    spnl();
    if (parseLinkDestination(dest)) {
      const int64_t save = pos;
      spnl();
      // A title needs white space before it, hence the test that spnl moved.
      if (pos != save && !parseLinkTitle(title)) {
        pos = save;
        spnl();
      }
      spnl();
      if (pos < n && s[static_cast<size_t>(pos)] == ')') {
        pos++;
        ok = true;
      }
    }
    if (!ok) {
      pos = m;
      dest.clear();
      title.clear();
    }
  }
  if (!ok) {
    std::string_view label;
    bool have = false;
    const int64_t l = parseLinkLabel();
    // Above 2 there is a label of its own, as in [text][key]. With [key][] the length is 2 and pos
    // stays past the empty pair, while the label comes from the first brackets.
    if (l > 2) {
      label = s.substr(static_cast<size_t>(m + 1), static_cast<size_t>(l - 2));
      have = true;
    } else {
      if (l == 0) pos = m;
      if (!b.bracketAfter) {
        label = s.substr(static_cast<size_t>(b.index), static_cast<size_t>(p - b.index));
        have = true;
      }
    }
    if (have) {
      std::string key = normalizeLabel(label);
      if (!key.empty()) {
        const auto& refs = DocAccess::refs(*d);
        const auto it = refs.find(key);
        // Noted even when nothing was found, since a later definition can turn this text into a
        // link. The look-up comes first because the key is moved away here.
        noteLabel(std::move(key));
        if (it != refs.end()) {
          dest = it->second.dest;
          title = it->second.title;
          ok = true;
        }
      }
    }
  }
  if (ok) {
    const int32_t link = newNode(b.image ? InlineKindImage : InlineKindLink, nodes[static_cast<size_t>(b.node)].start, pos);
    setDest(link, dest);
    setTitle(link, title);
    moveBetween(b.node, -1, link);
    appendChild(0, link);
    processEmphasis(b.index, false);
    popBracket();
    unlink(b.node);
    // For [a [b](x) c](y) the outer bracket is entry 0 and the inner 1, so linked becomes 2 and
    // the outer one closes as text.
    if (!b.image) linked = static_cast<int32_t>(br.size());
    return;
  }
  if ((ext & ExtFootnotes) && !b.image && !b.bracketAfter) {
    const std::string_view inner = s.substr(static_cast<size_t>(b.index), static_cast<size_t>(p - b.index));
    if (inner.size() >= 2 && inner[0] == '^' && len(inner) - 1 <= kMaxLabel) {
      const std::string key = normalizeLabel(inner.substr(1));
      noteLabel("^" + key);
      if (!key.empty() && DocAccess::notes(*d).contains(key)) {
        // The label attempt may have consumed a following [b] that has no definition; going back
        // lets it be parsed on its own.
        pos = m;
        const int32_t f = newNode(InlineKindFootnoteReference, nodes[static_cast<size_t>(b.node)].start, m);
        setText(f, inner.substr(1));
        processEmphasis(b.index, false);
        // The footnote node carries the label itself, so the nodes made for the inner text are
        // dropped. next is read before unlink changes the node.
        for (int32_t k = nodes[static_cast<size_t>(b.node)].next; k != -1;) {
          const int32_t next = nodes[static_cast<size_t>(k)].next;
          unlink(k);
          k = next;
        }
        // The bracket's node marks the place, so it is unlinked only after the insertion.
        insertAfter(f, b.node);
        unlink(b.node);
        popBracket();
        return;
      }
    }
  }
  popBracket();
  pos = m;
  addText(p, m);
}

// Gives the bytes the definition takes, or 0 if text doesn't start with one. It borrows s and pos
// for the shared scanners; the guard restores them on every return, after the result has been
// copied.
int64_t InlineParser::parseReference(std::string_view text, int64_t offset) {
  const std::string_view savedS = s;
  const int64_t savedPos = pos;
  const base::ScopeExit restore([&] {
    s = savedS;
    pos = savedPos;
  });
  s = text;
  pos = 0;
  const int64_t n = len(s);
  const int64_t l = parseLinkLabel();
  if (l == 0 || pos >= n || s[static_cast<size_t>(pos)] != ':') return 0;
  const std::string_view label = s.substr(1, static_cast<size_t>(l - 2));
  pos++;
  spnl();
  std::string dest, title;
  if (!parseLinkDestination(dest)) return 0;
  const int64_t afterDest = pos;
  spnl();
  bool hasTitle = false;
  if (pos != afterDest) {
    if (parseLinkTitle(title)) hasTitle = true;
    else pos = afterDest;
  }
  auto atLineEnd = [&] {
    while (pos < n && isSpaceOrTab(s[static_cast<size_t>(pos)])) pos++;
    if (pos == n) return true;
    if (s[static_cast<size_t>(pos)] == '\n') {
      pos++;
      return true;
    }
    return false;
  };
  if (!atLineEnd()) {
    if (!hasTitle) return 0;
    // A bad title on the next line doesn't spoil the definition: for [a]: /u followed by a line
    // "t" x, the title is dropped and 8 bytes are taken, up to and including the line ending. With
    // both on one line the second test fails and nothing is defined.
    pos = afterDest;
    title.clear();
    if (!atLineEnd()) return 0;
  }
  std::string key = normalizeLabel(label);
  if (key.empty()) return 0;
  DocAccess::define(*d, Definition{std::move(key), LinkRef{std::move(dest), std::move(title), offset}});
  return pos;
}

}  // namespace vexo::ui::markdown::parser::detail
