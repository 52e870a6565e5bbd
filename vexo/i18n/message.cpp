/*
 * Turns message text into a tree of nodes in one left-to-right pass, and answers questions about
 * that tree. Text and arguments are parsed by mutual recursion: each opening brace goes to the
 * argument parser, which parses the body of each case as a message one level deeper. Both advance
 * one shared byte position, and the first failure ends the parse with an error that records a
 * position. The collectors later walk the finished tree in source order without changing it.
 */
#include "vexo/i18n/message.h"

#include <algorithm>
#include <memory>

#include "vexo/base/format.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace vexo::i18n {
namespace {

// The outermost message is level 0, so 32 nested cases parse and a 33rd fails. This bounds the
// parser's recursion and with it that of the walks over its tree.
constexpr int kMaxDepth = 32;

std::string_view kindName(nodeKind k) {
  switch (k) {
    case nodeKind::Number: return "number";
    case nodeKind::Date: return "date";
    case nodeKind::Time: return "time";
    case nodeKind::Plural: return "plural";
    case nodeKind::SelectOrdinal: return "selectordinal";
    case nodeKind::Select: return "select";
    // An untyped argument gets the empty name, which collectArgs() takes as a kind still to be
    // filled in.
    default: return "";
  }
}

bool isArgument(nodeKind k) { return k != nodeKind::Text && k != nodeKind::Pound; }

bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// A name is either all digits without a leading zero, so "0" and "10" pass but "01" does not, or
// begins with a letter or underscore. The second form checks only the first rune, because word()
// has already stopped at white space and syntax characters.
bool validArgName(std::string_view name) {
  if (name.empty()) return false;
  if (isASCIIDigit(name[0])) {
    for (char c : name) {
      if (!isASCIIDigit(c)) return false;
    }
    return name.size() == 1 || name[0] != '0';
  }
  char32_t first = base::DecodeRune(name).rune;
  return first == U'_' || base::IsLetter(first);
}

std::string trimPatternSpace(std::string_view s) {
  while (!s.empty()) {
    auto r = base::DecodeRune(s);
    if (!base::IsPatternWhiteSpace(r.rune)) break;
    s.remove_prefix(r.size);
  }
  while (!s.empty()) {
    auto r = base::DecodeLastRune(s);
    if (!base::IsPatternWhiteSpace(r.rune)) break;
    s.remove_suffix(r.size);
  }
  return std::string(s);
}

class msgParser {
 public:
  explicit msgParser(std::string_view src) : s_(src) {}

  base::Result<std::vector<node>> parse() {
    auto nodes = TRY(message(0, false));
    // message() leaves input behind only at a closing brace it did not open. In "a {b} }" that is
    // the brace at offset 6.
    if (pos_ < s_.size()) return fail("unmatched }");
    return nodes;
  }

 private:
  std::unexpected<base::Error> fail(std::string reason) const { return failAt(pos_, std::move(reason)); }
  std::unexpected<base::Error> failAt(size_t at, std::string reason) const {
    auto detail = std::make_shared<SyntaxError>();
    detail->Message = std::string(s_);
    detail->Offset = static_cast<int>(at);
    detail->Err = std::move(reason);
    // Rendered in its own statement because the next one moves the pointer away, and the order in
    // which arguments are evaluated is not fixed.
    std::string text = detail->Error();
    return base::Fail(base::WithDetail(std::move(text), std::move(detail)));
  }

  bool atEnd() const { return pos_ >= s_.size(); }
  // Gives NUL at the end so that single comparisons need no bounds check. A NUL byte in the text
  // looks the same, so loops also ask atEnd().
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }

  void skipSpace() {
    while (!atEnd()) {
      auto r = base::DecodeRune(s_.substr(pos_));
      if (!base::IsPatternWhiteSpace(r.rune)) return;
      pos_ += r.size;
    }
  }

  // May return an empty string, which each caller turns into its own error. A hyphen is a syntax
  // character, so "zh-Hans" yields "zh".
  std::string word() {
    size_t start = pos_;
    while (!atEnd()) {
      auto r = base::DecodeRune(s_.substr(pos_));
      if (base::IsPatternWhiteSpace(r.rune) || base::IsPatternSyntax(r.rune)) break;
      pos_ += r.size;
    }
    return std::string(s_.substr(start, pos_ - start));
  }

  // Empty text adds no node. The clear() matters because a moved-from string has no specified
  // content.
  static void endText(std::vector<node>& nodes, std::string& text) {
    if (text.empty()) return;
    nodes.push_back(node{nodeKind::Text, std::move(text), {}, 0, {}});
    text.clear();
  }

  // Stops before a closing brace without consuming it, leaving the caller to decide whether it
  // belongs there. The flag describes only the directly enclosing case, so # in a select inside a
  // plural is plain text.
  base::Result<std::vector<node>> message(int depth, bool inPlural) {
    if (depth > kMaxDepth) return fail("arguments nest too deep");
    std::vector<node> nodes;
    std::string text;
    while (!atEnd()) {
      char c = s_[pos_];
      if (c == '\'') {
        quote(text, inPlural);
      } else if (c == '{') {
        endText(nodes, text);
        nodes.push_back(TRY(argument(depth)));
      } else if (c == '}') {
        break;
      } else if (c == '#' && inPlural) {
        endText(nodes, text);
        nodes.push_back(node{nodeKind::Pound, {}, {}, 0, {}});
        ++pos_;
      } else {
        // Copying byte by byte keeps UTF-8 intact, since the special characters are ASCII and
        // never occur inside a multi-byte sequence.
        text += c;
        ++pos_;
      }
    }
    endText(nodes, text);
    return nodes;
  }

  // An apostrophe opens quoted text only before a brace, or before # in a plural case. A doubled
  // one gives one apostrophe, and any other stands for itself, as in "Don't".
  void quote(std::string& text, bool inPlural) {
    char next = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
    if (next == '\'') {
      text += '\'';
      pos_ += 2;
      return;
    }
    if (!(next == '{' || next == '}' || (next == '#' && inPlural))) {
      text += '\'';
      ++pos_;
      return;
    }
    // Both delimiters are dropped. The end of the input also closes the quote, so "a '{b" gives "a
    // {b".
    ++pos_;
    while (!atEnd()) {
      char c = s_[pos_];
      if (c == '\'') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
          text += '\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        return;
      }
      text += c;
      ++pos_;
    }
  }

  // Entered at the opening brace; on success the position is just past the matching closing one.
  base::Result<node> argument(int depth) {
    ++pos_;
    skipSpace();
    std::string name = word();
    if (name.empty()) return fail("an argument has no name");
    if (!validArgName(name)) return fail(fmt::format("{} is not an argument name", base::Quote(name)));
    skipSpace();
    if (atEnd()) return fail(fmt::format("unclosed argument {{{}", name));
    if (peek() == '}') {
      ++pos_;
      return node{nodeKind::Simple, std::move(name), {}, 0, {}};
    }
    if (peek() != ',') {
      return fail(fmt::format("expected , or }} after the argument name {}", base::Quote(name)));
    }
    ++pos_;
    skipSpace();
    std::string type = word();
    if (type.empty()) return fail(fmt::format("the argument {} has no type", base::Quote(name)));
    nodeKind kind;
    if (type == "number") kind = nodeKind::Number;
    else if (type == "date") kind = nodeKind::Date;
    else if (type == "time") kind = nodeKind::Time;
    else if (type == "plural") kind = nodeKind::Plural;
    else if (type == "selectordinal") kind = nodeKind::SelectOrdinal;
    else if (type == "select") kind = nodeKind::Select;
    else {
      return fail(fmt::format(
          "unknown argument type {} (want number, date, time, plural, selectordinal or select)",
          base::Quote(type)));
    }
    skipSpace();
    // The name moves into the node here, so the messages below read n.text.
    node n{kind, std::move(name), {}, 0, {}};
    if (kind == nodeKind::Number || kind == nodeKind::Date || kind == nodeKind::Time) {
      if (peek() == ',') {
        ++pos_;
        n.style = TRY(style());
        if (n.style.empty()) {
          return fail(fmt::format("the {} argument {} has an empty style", type, base::Quote(n.text)));
        }
      }
      if (peek() != '}') return fail(fmt::format("unclosed argument {{{}, {}", n.text, type));
      ++pos_;
      return n;
    }
    if (peek() != ',') return fail(fmt::format("expected , after {}", type));
    ++pos_;
    skipSpace();
    bool plural = kind != nodeKind::Select;
    // Recognized only before the first case; later on the word would be read as a case key.
    if (plural && s_.substr(pos_).starts_with("offset:")) {
      pos_ += 7;
      skipSpace();
      size_t start = pos_;
      while (!atEnd() && isASCIIDigit(peek())) ++pos_;
      size_t count = pos_ - start;
      // Fifteen digits always fit an int64, so stoll cannot go out of range.
      if (count == 0 || count > 15) return fail("offset: needs a number");
      n.offset = std::stoll(std::string(s_.substr(start, count)));
    }
    bool hasOther = false;
    while (true) {
      skipSpace();
      if (atEnd()) return fail(fmt::format("unclosed {} argument {}", type, base::Quote(n.text)));
      if (peek() == '}') {
        ++pos_;
        // Checked once the brace is consumed, so the offset is just past the argument: 20 for "{n,
        // plural, one {x}}".
        if (!hasOther) {
          return fail(fmt::format("the {} argument {} has no other case", type, base::Quote(n.text)));
        }
        return n;
      }
      msgCase c;
      if (plural && peek() == '=') {
        ++pos_;
        size_t start = pos_;
        while (!atEnd() && (isASCIIDigit(peek()) || peek() == '.')) ++pos_;
        std::string_view run = s_.substr(start, pos_ - start);
        auto ops = parseOperands(run);
        // The dot checks catch "1." and ".5"; a run such as "1.2.3" is left to parseOperands().
        if (run.empty() || run.front() == '.' || run.back() == '.' || !ops) {
          return fail(fmt::format("={} is not a number", run));
        }
        c.key = "=" + std::string(run);
        c.exact = *ops;
      } else {
        c.key = word();
        if (c.key.empty()) {
          return fail(fmt::format("expected a case of the {} argument {}", type, base::Quote(n.text)));
        }
        if (plural && !ParsePlural(c.key).second) {
          return fail(fmt::format("{} is not a plural category (zero, one, two, few, many, other)",
                                  base::Quote(c.key)));
        }
      }
      // Keys are compared as written, so =1 and =1.0 are two different cases.
      for (const msgCase& earlier : n.cases) {
        if (earlier.key == c.key) {
          return fail(fmt::format("the {} argument {} has the case {} twice", type,
                                  base::Quote(n.text), c.key));
        }
      }
      skipSpace();
      if (peek() != '{') return fail(fmt::format("expected {{ after the case {}", c.key));
      ++pos_;
      c.nodes = TRY(message(depth + 1, plural));
      if (peek() != '}') return fail(fmt::format("unclosed case {}", c.key));
      ++pos_;
      if (c.key == "other") hasOther = true;
      n.cases.push_back(std::move(c));
    }
  }

  // Returns the style as written, with its quotes and inner braces, trimmed at both ends. The
  // brace that closes the argument stays unread for the caller.
  base::Result<std::string> style() {
    size_t start = pos_;
    int depth = 0;
    while (true) {
      if (atEnd()) return fail("unclosed style");
      char c = s_[pos_];
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (depth == 0) break;
        --depth;
      } else if (c == '\'') {
        // Jumps to the closing quote so that braces in between do not count. A doubled apostrophe
        // passes as an empty quoted run.
        size_t close = s_.find('\'', pos_ + 1);
        if (close == std::string_view::npos) return failAt(pos_, "unclosed quote in a style");
        pos_ = close;
      }
      ++pos_;
    }
    return trimPatternSpace(s_.substr(start, pos_ - start));
  }

  // A view of the caller's text, which must outlive the parser; what goes into the tree is copied.
  std::string_view s_;
  size_t pos_ = 0;
};

// Lists names in order of first appearance, an argument before those inside its cases. A name
// first used untyped takes the kind of its first typed use, so "{a} {a, number}" gives one number
// argument.
void collectArgs(const std::vector<node>& nodes, std::vector<Arg>& out) {
  for (const node& n : nodes) {
    if (!isArgument(n.kind)) continue;
    std::string_view kind = kindName(n.kind);
    bool seen = false;
    for (Arg& a : out) {
      if (a.Name == n.text) {
        seen = true;
        if (a.Kind.empty()) a.Kind = kind;
        break;
      }
    }
    if (!seen) out.push_back(Arg{n.text, std::string(kind)});
    for (const msgCase& c : n.cases) collectArgs(c.nodes, out);
  }
}

// Merges the keys of all arguments of that name at any depth, each key once, in source order.
void collectCases(const std::vector<node>& nodes, std::string_view name,
                  std::vector<std::string>& out) {
  for (const node& n : nodes) {
    for (const msgCase& c : n.cases) {
      if (n.text == name && std::find(out.begin(), out.end(), c.key) == out.end()) {
        out.push_back(c.key);
      }
      collectCases(c.nodes, name, out);
    }
  }
}

}  // namespace

std::string SyntaxError::Error() const {
  return fmt::format("i18n: {} at offset {} of {}", Err, Offset, base::Quote(Message));
}

std::vector<Arg> Message::Args() const {
  std::vector<Arg> out;
  collectArgs(nodes, out);
  return out;
}

std::vector<std::string> Message::Cases(std::string_view name) const {
  std::vector<std::string> out;
  collectCases(nodes, name, out);
  return out;
}

base::Result<Message> parseMessage(std::string_view text) {
  msgParser p(text);
  Message m;
  m.nodes = TRY(p.parse());
  m.source = std::string(text);
  return m;
}

}  // namespace vexo::i18n
