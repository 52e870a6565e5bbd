// The parser: pattern text to a syntax tree, refusing what the engine does not do.
#include <fmt/format.h>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/regex/internal.h"

namespace vexo::regex::detail {

namespace {

// Turns pattern text into a Tree by recursive descent, or returns the first error met. Parse runs
// a one-use parser whose cursor pos_ moves over p_ while rune sets and group names gather in t_.
// Control goes from alternation to concat to atom, and from atom back to alternation through
// group; repeats then wraps what atom gave. Flags go down this path by reference, so (?i) reaches
// the rest of its enclosing group, while group hands its body a copy. A failure leaves at once
// through TRY, so a half-built tree is not returned.
struct flags {
  bool fold = false;       // i
  bool multiLine = false;  // m: ^ and $ at line ends
  bool dotNL = false;      // s: . matches "\n"
  bool ungreedy = false;   // U: * means *? and *? means *
};

// Gives -1 for anything but a hex digit, which the callers test as < 0. 'c' gives 'c' - 'a' + 10 =
// 12.
int hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Perl classes and POSIX classes: ASCII only, as RE2 has them.
bool asciiClass(std::string_view name, RuneSet& s) {
  auto add = [&](std::initializer_list<std::pair<char32_t, char32_t>> rs) {
    for (auto [lo, hi] : rs) s.Add(lo, hi);
  };
  // The one-letter names serve \d, \s and \w, the longer ones [:name:]. "s" and "space" differ on
  // purpose: \s skips the vertical tab between '\n' and '\f', while [:space:] runs from '\t' to
  // '\r' and so has it.
  if (name == "d" || name == "digit") add({{'0', '9'}});
  else if (name == "s") add({{'\t', '\n'}, {'\f', '\r'}, {' ', ' '}});
  else if (name == "w" || name == "word") add({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {'_', '_'}});
  else if (name == "alnum") add({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}});
  else if (name == "alpha") add({{'A', 'Z'}, {'a', 'z'}});
  else if (name == "ascii") add({{0, 0x7F}});
  else if (name == "blank") add({{'\t', '\t'}, {' ', ' '}});
  else if (name == "cntrl") add({{0, 0x1F}, {0x7F, 0x7F}});
  else if (name == "graph") add({{'!', '~'}});
  else if (name == "lower") add({{'a', 'z'}});
  else if (name == "print") add({{' ', '~'}});
  else if (name == "punct") add({{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}});
  else if (name == "space") add({{'\t', '\r'}, {' ', ' '}});
  else if (name == "upper") add({{'A', 'Z'}});
  else if (name == "xdigit") add({{'0', '9'}, {'A', 'F'}, {'a', 'f'}});
  else return false;
  return true;
}

// Good for one run(): the cursor is not rewound and the tree is moved out at the end.
class parser {
 public:
  explicit parser(std::string_view p) : p_(p) {}

  base::Result<Tree> run() {
    // Checked before anything else, as the rest relies on it: in valid UTF-8 no byte of a
    // multi-byte rune equals an ASCII character, so comparing p_[pos_] with '|', ')' or '*' cannot
    // hit the middle of a rune.
    if (!base::ValidUTF8(p_)) return std::unexpected(base::NewError("regex: invalid UTF-8 in pattern"));
    // Entry 0 stands for the whole match, so the first capturing group gets index 1.
    t_.names.emplace_back();
    flags f;
    TRY(alternation(f, 0, t_.root));
    if (pos_ < p_.size()) return fail("unexpected )", p_);  // only a stray ")" stops the top level
    return std::move(t_);
  }

 private:
  // A view of the caller's pattern, which must stay alive until run() returns.
  std::string_view p_;
  size_t pos_ = 0;
  Tree t_;

  std::unexpected<base::Error> fail(std::string_view what, std::string_view where) const {
    return std::unexpected(base::Errorf("regex: {}: {}", what, where));
  }
  std::unexpected<base::Error> fail(std::string_view what) const {
    return std::unexpected(base::Errorf("regex: {}", what));
  }

  bool more() const { return pos_ < p_.size(); }
  char32_t peek() const { return base::DecodeRune(p_.substr(pos_)).rune; }
  // Also usable at the end of the pattern, where the rest is empty and the answer is false;
  // multi-character prefixes need no length check.
  bool peekIs(std::string_view s) const { return p_.substr(pos_).starts_with(s); }
  // Callers make sure that text is left. Moves by the size of the decoded rune, so pos_ stays on a
  // rune boundary.
  char32_t next() {
    auto d = base::DecodeRune(p_.substr(pos_));
    pos_ += static_cast<size_t>(d.size);
    return d.rune;
  }

  // Nodes refer to a set by the index returned here, so t_.sets may grow but must not be reordered
  // or trimmed while nodes hold indexes.
  int addSet(RuneSet s) {
    s.Finish();
    t_.sets.push_back(std::move(s));
    return static_cast<int>(t_.sets.size() - 1);
  }
  Node setNode(RuneSet s) {
    Node n;
    n.kind = Node::Kind::Set;
    n.set = addSet(std::move(s));
    return n;
  }
  // Under i, a rune with case variants becomes a set: 'a' gives a set with 'a' and 'A'. A rune
  // that folds to itself, such as '7', stays a plain Rune node, which the matcher tests with one
  // comparison.
  Node runeNode(char32_t r, const flags& f) {
    if (f.fold && base::SimpleFold(r) != r) {
      RuneSet s;
      s.Add(r, r);
      s.Fold();
      return setNode(std::move(s));
    }
    Node n;
    n.kind = Node::Kind::Rune;
    n.rune = r;
    return n;
  }
  static Node assertNode(AssertKind k) {
    Node n;
    n.kind = Node::Kind::Assert;
    n.assert = k;
    return n;
  }

  // alternation := concat ('|' concat)*; flags set inside one branch carry into the next, as
  // they last to the end of the group.
  base::Result<void> alternation(flags& f, int depth, Node& out) {
    // Groups recurse through here with depth + 1, so this bounds the recursion on input such as a
    // long run of "(".
    if (depth > kMaxNesting) return fail("expression nests too deeply");
    std::vector<Node> branches;
    for (;;) {
      Node c;
      TRY(concat(f, depth, c));
      branches.push_back(std::move(c));
      if (more() && p_[pos_] == '|') {
        ++pos_;
        continue;
      }
      break;
    }
    // A lone branch is passed up as it is, so "ab" gets no Alternate node around it.
    if (branches.size() == 1) {
      out = std::move(branches[0]);
    } else {
      out.kind = Node::Kind::Alternate;
      out.subs = std::move(branches);
    }
    return {};
  }

  base::Result<void> concat(flags& f, int depth, Node& out) {
    std::vector<Node> items;
    // Stops in front of '|' or ')' without consuming it: alternation takes the '|', and group or
    // run() deals with the ')'.
    while (more() && p_[pos_] != '|' && p_[pos_] != ')') {
      size_t start = pos_;
      char c = p_[pos_];
      bool isRepeat = c == '*' || c == '+' || c == '?';
      // A brace is an operator only when it reads as a count; "{x" or "{,5}" goes on to atom as
      // literal text. repeatCount moves pos_ on success, so the cursor is put back and the real
      // parse starts from the operator.
      if (c == '{') {
        int lo, hi;
        isRepeat = repeatCount(lo, hi);
        pos_ = start;
      }
      if (isRepeat) {
        // Only after a flag group, which leaves nothing to repeat: the operator takes the item
        // before the group, as RE2 reads it.
        if (items.empty()) {
          // Reads the operator again just to quote it in the error: "{2}" is quoted whole, "*" as
          // one character.
          size_t save = pos_;
          int lo, hi;
          if (c == '{') repeatCount(lo, hi);
          else ++pos_;
          return fail("missing argument to repetition operator", p_.substr(save, pos_ - save));
        }
        TRY(repeats(f, depth, start, items.back()));
        continue;
      }
      std::optional<Node> atom;
      // Handled here and not in atom because a quote can give many items, or none.
      if (peekIs("\\Q")) {
        // Quoted text is literal runes; a repetition after it takes the last one only.
        pos_ += 2;
        // Without a closing \E the quote runs to the end of the pattern.
        size_t e = p_.find("\\E", pos_);
        std::string_view lit = p_.substr(pos_, e == std::string_view::npos ? std::string_view::npos : e - pos_);
        pos_ = e == std::string_view::npos ? p_.size() : e + 2;
        // Holds back the latest rune and pushes the one before it. For \Qab\E* the 'a' goes into
        // items, 'b' stays in atom, and the star below wraps 'b' alone.
        for (auto [r, size] : base::Runes(lit)) {
          if (atom) items.push_back(std::move(*atom));
          atom = runeNode(r, f);
        }
        start = pos_ - 1;
      } else {
        TRY(this->atom(f, depth, atom));
      }
      // An empty \Q\E also ends up here, so an operator after it takes the item before the quote.
      if (!atom) continue;  // a flag group: nothing to repeat
      TRY(repeats(f, depth, start, *atom));
      items.push_back(std::move(*atom));
    }
    // With no items, as in the second branch of "a|", out stays the default node the caller made.
    if (items.size() == 1) {
      out = std::move(items[0]);
    } else if (!items.empty()) {
      out.kind = Node::Kind::Concat;
      out.subs = std::move(items);
    }
    return {};
  }

  // {n}, {n,} or {n,m} at pos_; moves past it when it is one. Counts beyond kMaxRepeat come
  // back as kMaxRepeat + 1 for the caller to refuse.
  bool repeatCount(int& lo, int& hi) {
    size_t i = pos_ + 1;
    // Reads digits from i and answers whether there was at least one. The value is capped at each
    // digit, so a very long number cannot overflow, yet still ends above kMaxRepeat.
    auto number = [&](int& v) {
      size_t s = i;
      int64_t n = 0;
      while (i < p_.size() && p_[i] >= '0' && p_[i] <= '9') {
        n = std::min<int64_t>(n * 10 + (p_[i] - '0'), kMaxRepeat + 1);
        ++i;
      }
      v = static_cast<int>(n);
      return i > s;
    };
    if (!number(lo)) return false;
    // {3} means exactly three, so hi starts equal to lo. A comma replaces it: {3,5} gives 5, and
    // {3,} gives -1 for no upper bound.
    hi = lo;
    if (i < p_.size() && p_[i] == ',') {
      ++i;
      if (!number(hi)) hi = -1;
    }
    // On failure pos_ has not moved, so the caller can still read the brace as a literal; lo and
    // hi may have been written by then and must not be used.
    if (i >= p_.size() || p_[i] != '}') return false;
    pos_ = i + 1;
    return true;
  }

  // The largest repeat product found inside n. Siblings do not multiply, so the maximum is taken:
  // for (a{3}b{5}) it is 5, and {4} after that group makes 20. A Repeat node already stores its
  // product, which ends the descent there.
  static int64_t nestedProduct(const Node& n) {
    if (n.kind == Node::Kind::Repeat) return n.product;
    int64_t most = 1;
    for (const Node& s : n.subs) most = std::max(most, nestedProduct(s));
    return most;
  }

  // Wraps atom in a Repeat node when an operator follows, and leaves it alone otherwise. start is
  // where the atom's text begins and serves the error message.
  base::Result<void> repeats(const flags& f, int depth, size_t start, Node& atom) {
    bool repeated = false;
    while (more()) {
      char c = p_[pos_];
      size_t opStart = pos_;
      int lo = 0, hi = -1;
      if (c == '*') ++pos_;
      else if (c == '+') lo = 1, ++pos_;
      else if (c == '?') hi = 1, ++pos_;
      else if (c != '{' || !repeatCount(lo, hi)) break;
      // A second operator straight after the first, as in a** or a{2}{3}, is refused. The '?' of
      // a*? does not come this far, since the first pass takes it as the lazy mark.
      if (repeated) return fail("bad repetition operator", p_.substr(start, pos_ - start));
      if (lo > kMaxRepeat || hi > kMaxRepeat || (hi >= 0 && lo > hi)) {
        return fail("invalid repeat count", p_.substr(opStart, pos_ - opStart));
      }
      bool greedy = true;
      if (more() && p_[pos_] == '?') {
        greedy = false;
        ++pos_;
      }
      // Applied after the suffix is read, so under U a plain a* is lazy and a*? is greedy.
      if (f.ungreedy) greedy = !greedy;
      if (++depth > kMaxNesting) return fail("expression nests too deeply");
      // Nested counts multiply: (a{100}){100} would be ten thousand copies.
      int64_t product = std::max(1, hi >= 0 ? hi : lo) * nestedProduct(atom);
      // An open count weighs its minimum and a star weighs 1: a{5,} counts as 5, a* as 1, and
      // (a{5,}){3} as 15.
      if (product > kMaxRepeat) return fail("invalid repetition size", p_.substr(opStart, pos_ - opStart));
      Node r;
      r.kind = Node::Kind::Repeat;
      r.product = product;
      r.min = lo;
      r.max = hi;
      r.greedy = greedy;
      // The atom moves into the new node before the node takes its place; the other order would
      // lose it.
      r.subs.push_back(std::move(atom));
      atom = std::move(r);
      repeated = true;
    }
    return {};
  }

  // Expects at least one rune at pos_. Leaving out empty is how a flag group such as (?i) tells
  // concat that there is no item.
  base::Result<void> atom(flags& f, int depth, std::optional<Node>& out) {
    char32_t c = next();
    switch (c) {
      case '(': return group(f, depth, out);
      case '[': {
        RuneSet s;
        TRY(charClass(f, s));
        out = setNode(std::move(s));
        return {};
      }
      case '.': {
        RuneSet s;
        if (f.dotNL) {
          s.Add(0, base::kMaxRune);
        } else {
          s.Add(0, '\n' - 1);
          s.Add('\n' + 1, base::kMaxRune);
        }
        out = setNode(std::move(s));
        return {};
      }
      case '^': out = assertNode(f.multiLine ? AssertKind::BeginLine : AssertKind::BeginText); return {};
      // Without m this is the same node as \z.
      case '$': out = assertNode(f.multiLine ? AssertKind::EndLine : AssertKind::EndText); return {};
      case '\\': return escapeAtom(f, out);
      // ']' , '}' and a '{' that is no count arrive here as literals. '|' and ')' do not, as
      // concat stops at them.
      default: out = runeNode(c, f); return {};
    }
  }

  base::Result<void> group(flags& f, int depth, std::optional<Node>& out) {
    if (depth + 1 > kMaxNesting) return fail("expression nests too deeply");
    size_t start = pos_ - 1;
    std::string name;
    bool capture = true;
    // Changes made in this group go to the copy. The enclosing flags see them solely in the (?i)
    // form, where the copy is written back.
    flags inner = f;
    if (peekIs("?")) {
      // Must come before the test for "?<" below, which would otherwise take (?<=a) for a group
      // name.
      if (peekIs("?=") || peekIs("?!") || peekIs("?<=") || peekIs("?<!")) {
        return fail("look-around is not supported");
      }
      if (peekIs("?P=") || peekIs("?P>")) return fail("back-references are not supported");
      if (peekIs("?P<") || peekIs("?<")) {
        pos_ += peekIs("?P<") ? 3 : 2;
        size_t e = p_.find('>', pos_);
        if (e == std::string_view::npos) return fail("invalid named capture group", p_.substr(start));
        name = std::string(p_.substr(pos_, e - pos_));
        bool ok = !name.empty();
        for (char ch : name) ok = ok && IsWordRune(static_cast<unsigned char>(ch));
        if (!ok) return fail("invalid named capture group", p_.substr(start, e + 1 - start));
        // Unnamed groups and entry 0 hold empty names; name is known to be non-empty here, so it
        // cannot clash with them.
        for (const auto& n : t_.names) {
          if (n == name) return fail("duplicate capture group name", name);
        }
        pos_ = e + 1;
      } else {
        ++pos_;
        // any records that a flag was given, sawDash that later flags are switched off, and negate
        // that at least one flag followed the dash. So (?i-s) passes, while (?) and (?i-) are
        // refused.
        bool negate = false, any = false, sawDash = false;
        for (;;) {
          if (!more()) return fail("missing closing )", p_.substr(start));
          char ch = p_[pos_++];
          if (ch == ':' || ch == ')') {
            if ((ch == ')' && !any) || (sawDash && !negate)) return fail("invalid or unsupported Perl syntax", p_.substr(start, pos_ - start));
            if (ch == ')') {
              f = inner;  // to the end of the enclosing group
              return {};
            }
            capture = false;
            break;
          }
          // A second dash fails this test and is refused below as an unknown flag.
          if (ch == '-' && !sawDash) {
            sawDash = true;
            negate = false;
            continue;
          }
          bool* flag = ch == 'i' ? &inner.fold : ch == 'm' ? &inner.multiLine : ch == 's' ? &inner.dotNL
                     : ch == 'U' ? &inner.ungreedy : nullptr;
          if (!flag) return fail("invalid or unsupported Perl syntax", p_.substr(start, pos_ - start));
          *flag = !sawDash;
          any = true;
          if (sawDash) negate = true;
        }
      }
    }
    int cap = 0;
    if (capture) {
      // The index is taken before the body is parsed, so groups count by their opening
      // parenthesis: in ((a)b) the outer group is 1 and the inner one 2.
      cap = static_cast<int>(t_.names.size());
      t_.names.push_back(name);
    }
    Node body;
    TRY(alternation(inner, depth + 1, body));
    // alternation stops at ')' or at the end of the pattern, so this fails only when the group is
    // left open.
    if (!more() || p_[pos_] != ')') return fail("missing closing )", p_);
    ++pos_;
    // (?:ab) adds no node of its own, yet (?:ab)* still repeats both letters, as the body comes
    // back as a single node.
    if (!capture) {
      out = std::move(body);
      return {};
    }
    Node n;
    n.kind = Node::Kind::Capture;
    n.cap = cap;
    n.subs.push_back(std::move(body));
    out = std::move(n);
    return {};
  }

  // After a backslash outside a class.
  base::Result<void> escapeAtom(const flags& f, std::optional<Node>& out) {
    if (!more()) return fail("trailing \\");
    // Looks without consuming, because escape below reads this rune itself and expects pos_ right
    // after the backslash.
    char32_t c = peek();
    switch (c) {
      // \A and \z ignore the m flag, unlike ^ and $. These assertions are kept out of escape, so
      // inside a class \b is an invalid escape.
      case 'A': ++pos_; out = assertNode(AssertKind::BeginText); return {};
      case 'z': ++pos_; out = assertNode(AssertKind::EndText); return {};
      case 'b': ++pos_; out = assertNode(AssertKind::WordBoundary); return {};
      case 'B': ++pos_; out = assertNode(AssertKind::NotWordBoundary); return {};
      default: break;
    }
    RuneSet s;
    bool isSet = false;
    char32_t r = 0;
    TRY(escape(f, s, isSet, r));
    // A rune given by its code goes through runeNode too, so (?i)\x41 also matches 'a'.
    out = isSet ? setNode(std::move(s)) : runeNode(r, f);
    return {};
  }

  // An escape that stands for a rune or a class, after the backslash: in a class or out.
  // A class is folded here when the flags ask, before any negation, so that (?i)\P{Lu}
  // refuses upper and lower case alike.
  base::Result<void> escape(const flags& f, RuneSet& s, bool& isSet, char32_t& r) {
    // Includes the backslash, so error messages quote the escape in full.
    size_t start = pos_ - 1;
    if (!more()) return fail("trailing \\");
    char32_t c = next();
    // Builds the class in a set of its own: s may already hold earlier items of a bracket class,
    // and negating s would turn those over as well.
    auto perl = [&](std::string_view name, bool negate) {
      RuneSet one;
      asciiClass(name, one);
      if (f.fold) one.Fold();
      if (negate) one.Negate();
      s.Add(one);
      isSet = true;
    };
    switch (c) {
      case 'd': perl("d", false); return {};
      case 'D': perl("d", true); return {};
      case 's': perl("s", false); return {};
      case 'S': perl("s", true); return {};
      case 'w': perl("w", false); return {};
      case 'W': perl("w", true); return {};
      case 'p':
      case 'P': {
        if (!more()) return fail("invalid character class range", p_.substr(start));
        std::string_view name;
        if (p_[pos_] == '{') {
          size_t e = p_.find('}', pos_);
          if (e == std::string_view::npos) return fail("invalid character class range", p_.substr(start));
          name = p_.substr(pos_ + 1, e - pos_ - 1);
          pos_ = e + 1;
        } else {
          // The one-letter form, as in \pL. next() steps over a whole rune, so the name is never
          // cut inside one.
          size_t before = pos_;
          next();
          name = p_.substr(before, pos_ - before);
        }
        bool negate = c == 'P';
        // The two negations cancel: \P{^Lu} is the same as \p{Lu}.
        if (name.starts_with("^")) {
          negate = !negate;
          name.remove_prefix(1);
        }
        RuneSet one;
        if (!UnicodeSet(name, one)) return fail("invalid character class range", p_.substr(start, pos_ - start));
        if (f.fold) one.Fold();
        if (negate) one.Negate();
        s.Add(one);
        isSet = true;
        return {};
      }
      case 'a': r = 7; return {};
      case 'f': r = '\f'; return {};
      case 't': r = '\t'; return {};
      case 'n': r = '\n'; return {};
      case 'r': r = '\r'; return {};
      case 'v': r = '\v'; return {};
      case '0': {
        r = 0;
        // Takes at most two more octal digits: \012 gives 1 * 8 + 2 = 10, and \08 gives rune 0
        // followed by a literal '8'.
        for (int i = 0; i < 2 && more() && p_[pos_] >= '0' && p_[pos_] <= '7'; ++i) r = r * 8 + (p_[pos_++] - '0');
        return {};
      }
      case 'x': {
        if (more() && p_[pos_] == '{') {
          size_t e = p_.find('}', pos_);
          if (e == std::string_view::npos || e == pos_ + 1) return fail("invalid escape sequence", p_.substr(start));
          uint32_t v = 0;
          for (size_t i = pos_ + 1; i < e; ++i) {
            int h = hexValue(static_cast<unsigned char>(p_[i]));
            // Testing v before it is multiplied keeps it within 32 bits however many digits
            // follow. The last digit is covered by the same test after the loop.
            if (h < 0 || v > base::kMaxRune) return fail("invalid escape sequence", p_.substr(start, e + 1 - start));
            v = v * 16 + static_cast<uint32_t>(h);
          }
          if (v > base::kMaxRune) return fail("invalid escape sequence", p_.substr(start, e + 1 - start));
          pos_ = e + 1;
          r = v;
          return {};
        }
        // Without braces exactly two digits are needed: \x4a gives 4 * 16 + 10 = 74.
        if (pos_ + 2 > p_.size()) return fail("invalid escape sequence", p_.substr(start));
        int h1 = hexValue(static_cast<unsigned char>(p_[pos_])), h2 = hexValue(static_cast<unsigned char>(p_[pos_ + 1]));
        if (h1 < 0 || h2 < 0) return fail("invalid escape sequence", p_.substr(start, pos_ + 2 - start));
        pos_ += 2;
        r = static_cast<char32_t>(h1 * 16 + h2);
        return {};
      }
      default: break;
    }
    // Octal escapes must start with 0, so \1 to \9 can be told apart as back-references and get
    // their own message.
    if (c >= '1' && c <= '9') return fail("back-references are not supported");
    if (c == 'k' && more() && (p_[pos_] == '<' || p_[pos_] == '{' || p_[pos_] == '\'')) {
      return fail("back-references are not supported");
    }
    if (c == 'C') return fail("\\C is not supported");
    // ASCII punctuation stands for itself, as in \. or \[. An unknown letter such as \y is refused
    // instead of being read as 'y'.
    if (c < 0x80 && !IsWordRune(c)) {
      r = c;
      return {};
    }
    return fail("invalid escape sequence", p_.substr(start, pos_ - start));
  }

  // After "[": the items up to "]". Each item is folded on its own; the whole class is
  // negated last.
  base::Result<void> charClass(const flags& f, RuneSet& out) {
    size_t start = pos_ - 1;
    bool negate = false;
    if (more() && p_[pos_] == '^') {
      negate = true;
      ++pos_;
    }
    // A ']' in first place is a literal, after '^' too: []a] and [^]a] both hold ']' and 'a', and
    // [] alone lacks its closing bracket.
    bool first = true;
    for (;;) {
      if (!more()) return fail("missing closing ]", p_.substr(start));
      if (p_[pos_] == ']' && !first) {
        ++pos_;
        break;
      }
      first = false;
      if (peekIs("[:")) {
        size_t e = p_.find(":]", pos_ + 2);
        // With no ":]" further on, the '[' and ':' are read as ordinary items.
        if (e != std::string_view::npos) {
          std::string_view name = p_.substr(pos_ + 2, e - pos_ - 2);
          bool neg = name.starts_with("^");
          if (neg) name.remove_prefix(1);
          RuneSet one;
          // The length test keeps out d, s and w, which asciiClass knows as well: [[:d:]] is an
          // error, [[:digit:]] is not.
          if (!asciiClass(name, one) || name.size() < 3) {
            return fail("invalid character class range", p_.substr(pos_, e + 2 - pos_));
          }
          pos_ = e + 2;
          if (f.fold) one.Fold();
          if (neg) one.Negate();
          out.Add(one);
          continue;
        }
      }
      size_t itemStart = pos_;
      // Set by classRune only when isSet stays false, hence the continue before lo is read.
      char32_t lo;
      bool isSet = false;
      TRY(classRune(f, out, isSet, lo));
      if (isSet) continue;
      char32_t hi = lo;
      // A dash right before ']' is a literal, as in [a-]. After a class there is no range either:
      // [\d-z] holds the digits, '-' and 'z'.
      if (peekIs("-") && pos_ + 1 < p_.size() && p_[pos_ + 1] != ']') {
        ++pos_;
        bool hiSet = false;
        TRY(classRune(f, out, hiSet, hi));
        // A range needs two runes in order, so [a-\d] and [z-a] are refused; [a-a] is fine and
        // holds one rune.
        if (hiSet || hi < lo) return fail("invalid character class range", p_.substr(itemStart, pos_ - itemStart));
      }
      RuneSet one;
      one.Add(lo, hi);
      if (f.fold) one.Fold();
      out.Add(one);
    }
    // Has to follow the folding: (?i)[^a] folds to 'a' and 'A' first and then excludes both.
    // Negated first, the set would hold 'A', and folding would bring 'a' back.
    if (negate) out.Negate();
    return {};
  }

  // Reads one item of a class: either r is set, or the escape's class is added straight to s and
  // isSet becomes true. Characters special elsewhere, such as '.' or '(', are plain runes here.
  base::Result<void> classRune(const flags& f, RuneSet& s, bool& isSet, char32_t& r) {
    char32_t c = next();
    if (c != '\\') {
      r = c;
      return {};
    }
    return escape(f, s, isSet, r);
  }
};

}  // namespace

// Makes a new parser for each call, so no state passes from one pattern to the next.
base::Result<Tree> Parse(std::string_view pattern) { return parser(pattern).run(); }

}  // namespace vexo::regex::detail
