/*
 * Turns SVG text into a tree of elements with their style declarations gathered. parseXML pulls
 * tokens from xmlReader::next, builds the tree with a stack of open elements, and then runs
 * cascade over the finished tree. cascade parses the text of the style elements into rules and
 * lists for each element the declarations that apply, lowest priority first. Those lists hold
 * pointers into the element's own vector and into rule declarations kept alive by the root's
 * sheets, so neither may be changed while props is in use. Fixed limits on depth, elements, rules
 * and matching work bound the cost of a large document.
 */
#include "vexo/internal/svg/dom.h"

#include <algorithm>
#include <unordered_map>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/svg/geom.h"
#include "vexo/internal/svg/style.h"

namespace vexo::svg::detail {

// An absent attribute reads the same as an empty one. The view points into attrs, so it lasts only
// as long as that entry stays unchanged.
std::string_view elem::attr(std::string_view key) const {
  auto it = attrs.find(key);
  return it == attrs.end() ? std::string_view() : std::string_view(it->second);
}

// ---- XML tokenizer ----

namespace {

// Bytes from 128 up are accepted without decoding, so names in multi-byte UTF-8 stay whole. The
// colon counts as a name character; next splits the prefix off afterwards.
bool nameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 128;
}
bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The encoding label of an XML declaration at the start of s, or empty.
std::string encodingLabel(std::string_view s) {
  if (s.substr(0, 5) != "<?xml") return {};
  size_t end = s.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = s.substr(0, end);
  size_t k = decl.find("encoding");
  if (k == std::string_view::npos) return {};
  size_t q = decl.find_first_of("\"'", k);
  if (q == std::string_view::npos) return {};
  // The closing quote has to be the same character as the opening one.
  size_t q2 = decl.find(decl[q], q + 1);
  if (q2 == std::string_view::npos) return {};
  return std::string(decl.substr(q + 1, q2 - q - 1));
}

}  // namespace

xmlReader::xmlReader(std::string_view data) : s_(data) {
  // The byte order mark has to go first, as encodingLabel looks for the declaration at the very
  // start.
  if (s_.substr(0, 3) == "\xEF\xBB\xBF") s_.remove_prefix(3);
  std::string label = base::ToLower(encodingLabel(s_));
  // Latin-1 documents (and the Windows labels, read the same way) become UTF-8; any other
  // label is read as UTF-8.
  if (label == "cp1252" || label == "latin1" || label == "latin-1" || label == "iso-8859-1" ||
      label == "windows-1252") {
    // Each byte becomes the code point of the same number: 0xE9 turns into U+00E9, two bytes in
    // UTF-8. The result lives in a member because s_ is a view of it from here on.
    for (char c : s_) base::AppendRune(converted_, char32_t(static_cast<unsigned char>(c)));
    s_ = converted_;
  }
}

// Resolves the five named entities and numeric references. It returns no error of its own: what it
// can't resolve is kept as text.
base::Result<std::string> xmlReader::decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    char c = raw[i];
    if (c != '&') {
      out += c;
      i++;
      continue;
    }
    size_t semi = raw.find(';', i);
    // Without a semicolon the name is empty, matches nothing below, and the ampersand is kept.
    std::string_view name = semi == std::string_view::npos ? std::string_view() : raw.substr(i + 1, semi - i - 1);
    std::string rep;
    bool ok = true;
    if (name == "lt") rep = "<";
    else if (name == "gt") rep = ">";
    else if (name == "amp") rep = "&";
    else if (name == "apos") rep = "'";
    else if (name == "quot") rep = "\"";
    else if (name.size() >= 2 && name[0] == '#' && name.size() <= 10) {
      // The length limit of 10 leaves at most 9 decimal or 8 hex digits, so v cannot overflow 32
      // bits. For example "#x41" gives 4 * 16 + 1 = 65, the letter A.
      uint32_t v = 0;
      bool hex = name[1] == 'x';
      std::string_view digits = name.substr(hex ? 2 : 1);
      ok = !digits.empty();
      for (char d : digits) {
        int k;
        if (d >= '0' && d <= '9') k = d - '0';
        else if (hex && d >= 'a' && d <= 'f') k = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') k = d - 'A' + 10;
        else {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + uint32_t(k);
      }
      if (ok && (v == 0 || !base::ValidRune(char32_t(v)))) ok = false;
      if (ok) base::AppendRune(rep, char32_t(v));
    } else {
      ok = false;
    }
    if (!ok) {
      // Unknown entities stay as written.
      out += '&';
      // Just the ampersand is consumed, so a reference further on is still found: "a&b&lt;" first
      // tries the name "b&lt", keeps the "&", and ends as "a&b<".
      i++;
      continue;
    }
    out += rep;
    i = semi + 1;
  }
  return out;
}

// Returns the next start tag, end tag or piece of text, passing over processing instructions,
// comments and declarations. At the end of the input it returns a default token, and does so again
// on further calls. Before failing inside a tag, the code sets pos_ to where it stopped, because
// fail counts the newlines before pos_ for its message.
base::Result<xmlToken> xmlReader::next() {
  auto fail = [&](std::string_view what) -> base::Result<xmlToken> {
    int64_t line = 1 + std::count(s_.begin(), s_.begin() + std::ptrdiff_t(std::min(pos_, s_.size())), '\n');
    return base::Fail(base::Errorf("xml syntax error on line {}: {}", line, what));
  };
  // The whole input is checked once, on the first call, so the later steps can work on bytes.
  if (!started_) {
    started_ = true;
    if (!base::ValidUTF8(s_)) return fail("invalid UTF-8");
  }
  // The second half of a self-closing tag: its end token is handed out before any more input is
  // read, so callers see a start and an end for both forms of element.
  if (pendingEnd_) {
    pendingEnd_ = false;
    xmlToken t;
    t.kind = xmlToken::End;
    t.prefix = std::move(pendingPrefix_);
    t.local = std::move(pendingLocal_);
    return t;
  }
  for (;;) {
    if (pos_ >= s_.size()) return xmlToken{};
    if (s_[pos_] != '<') {
      size_t lt = s_.find('<', pos_);
      if (lt == std::string_view::npos) lt = s_.size();
      xmlToken t;
      t.kind = xmlToken::Text;
      t.text = TRY(decode(s_.substr(pos_, lt - pos_)));
      pos_ = lt;
      return t;
    }
    std::string_view rest = s_.substr(pos_);
    if (rest.substr(0, 2) == "<?") {
      size_t e = s_.find("?>", pos_ + 2);
      if (e == std::string_view::npos) return fail("unterminated processing instruction");
      pos_ = e + 2;
      continue;
    }
    if (rest.substr(0, 4) == "<!--") {
      // The search begins after the four opening characters, so their dashes can't also serve as
      // part of the closing mark.
      size_t e = s_.find("-->", pos_ + 4);
      if (e == std::string_view::npos) return fail("unterminated comment");
      pos_ = e + 3;
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      size_t e = s_.find("]]>", pos_ + 9);
      if (e == std::string_view::npos) return fail("unterminated CDATA section");
      xmlToken t;
      t.kind = xmlToken::Text;
      // CDATA is copied without decode: an "&lt;" in it stays four characters.
      t.text = std::string(s_.substr(pos_ + 9, e - pos_ - 9));
      pos_ = e + 3;
      return t;
    }
    // Comments and CDATA sections also begin with these two characters, so they have to be tested
    // first.
    if (rest.substr(0, 2) == "<!") {
      // A declaration such as DOCTYPE, with an optional internal subset in brackets.
      size_t i = pos_ + 2;
      // A ">" within quotes or brackets does not end the declaration. In a DOCTYPE with an
      // internal subset, an entity declared there closes at depth 1 and the scan goes on to the
      // ">" after the "]". The subset is skipped unread, so references to its entities stay as
      // written.
      int depth = 0;
      char quote = 0;
      for (; i < s_.size(); i++) {
        char c = s_[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          depth++;
        } else if (c == ']') {
          depth--;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      if (i >= s_.size()) return fail("unterminated declaration");
      pos_ = i + 1;
      continue;
    }
    size_t i = pos_ + 1;
    bool end = i < s_.size() && s_[i] == '/';
    if (end) i++;
    // Reads a name at i and moves i past it; on failure i stays put. "xlink:href" splits into
    // "xlink" and "href", while a colon at either end, as in ":a" or "a:", leaves the name whole
    // with an empty prefix.
    auto readName = [&](std::string& prefix, std::string& local) {
      if (i >= s_.size() || !nameStart(s_[i])) return false;
      size_t b = i;
      while (i < s_.size() && nameChar(s_[i])) i++;
      std::string_view n = s_.substr(b, i - b);
      size_t colon = n.find(':');
      if (colon != std::string_view::npos && colon > 0 && colon + 1 < n.size()) {
        prefix = std::string(n.substr(0, colon));
        local = std::string(n.substr(colon + 1));
      } else {
        prefix.clear();
        local = std::string(n);
      }
      return true;
    };
    auto skipWs = [&] {
      while (i < s_.size() && isSpace(s_[i])) i++;
    };
    xmlToken t;
    if (!readName(t.prefix, t.local)) {
      pos_ = i;
      return fail("expected an element name after <");
    }
    if (end) {
      skipWs();
      if (i >= s_.size() || s_[i] != '>') {
        pos_ = i;
        return fail("expected > after an end tag's name");
      }
      pos_ = i + 1;
      t.kind = xmlToken::End;
      return t;
    }
    t.kind = xmlToken::Start;
    for (;;) {
      // Remembered to tell whether skipWs moved, which is how a missing space between attributes
      // is noticed below.
      size_t before = i;
      skipWs();
      if (i >= s_.size()) {
        pos_ = i;
        return fail("unexpected end of file in a start tag");
      }
      if (s_[i] == '>') {
        i++;
        break;
      }
      if (s_[i] == '/') {
        if (i + 1 >= s_.size() || s_[i + 1] != '>') {
          pos_ = i;
          return fail("expected /> to end an empty element");
        }
        i += 2;
        t.selfClosing = true;
        break;
      }
      // The end of the tag has been ruled out above, so an attribute must follow, and it needs
      // white space before it: a="1"b="2" fails at b.
      if (i == before) {
        pos_ = i;
        return fail("expected a space before an attribute");
      }
      xmlAttr a;
      if (!readName(a.prefix, a.local)) {
        pos_ = i;
        return fail("invalid attribute name");
      }
      skipWs();
      if (i < s_.size() && s_[i] == '=') {
        i++;
        skipWs();
        if (i >= s_.size()) {
          pos_ = i;
          return fail("unexpected end of file in an attribute");
        }
        char q = s_[i];
        std::string_view raw;
        if (q == '"' || q == '\'') {
          size_t e = s_.find(q, i + 1);
          if (e == std::string_view::npos) {
            pos_ = i;
            return fail("unterminated attribute value");
          }
          raw = s_.substr(i + 1, e - i - 1);
          i = e + 1;
        } else {
          // Without quotes the value runs to white space or the end of the tag.
          size_t b = i;
          while (i < s_.size() && !isSpace(s_[i]) && s_[i] != '>') i++;
          raw = s_.substr(b, i - b);
        }
        // Tested on the raw text, before decoding, so that "&lt;" remains a valid way to write the
        // character.
        if (raw.find('<') != std::string_view::npos) {
          pos_ = i;
          return fail("< in an attribute value");
        }
        a.value = TRY(decode(raw));
      } else {
        // An attribute without a value takes its own name.
        a.value = a.local;
      }
      // Repeated attributes are all passed on in order; parseXML decides which one counts.
      t.attrs.push_back(std::move(a));
    }
    pos_ = i;
    if (t.selfClosing) {
      pendingEnd_ = true;
      pendingPrefix_ = t.prefix;
      pendingLocal_ = t.local;
    }
    return t;
  }
}

// ---- tree ----

base::Result<std::unique_ptr<elem>> parseXML(std::string_view data) {
  // Builds the tree without recursion, so nesting in the input does not use up the call stack. A
  // syntax error, too many elements, an early end of input or a root other than svg fails the
  // whole parse; nesting that is too deep merely drops the inner elements.
  xmlReader rd(data);
  std::unique_ptr<elem> root;
  std::vector<elem*> stack;
  int64_t kept = 0, skip = 0;
  for (;;) {
    auto tok = rd.next();
    if (!tok) return base::Fail(base::WrapWhole(tok.error(), "svg: " + tok.error().Message()));
    xmlToken& t = *tok;
    if (t.kind == xmlToken::Eof) {
      if (!stack.empty()) return base::Fail(base::NewError("svg: xml syntax error: unexpected end of file"));
      break;
    }
    if (t.kind == xmlToken::Start) {
      // At the depth limit an element is dropped with everything inside it. skip counts the
      // dropped elements still open, so that their end tags don't close a kept one: two nested
      // elements there take it through 1, 2, 1, 0, and the stack is the same as before.
      if (skip > 0 || int64_t(stack.size()) >= kMaxOpen) {
        skip++;
        continue;
      }
      if (++kept > kMaxElements) return base::Fail(base::NewError("svg: too many elements"));
      auto e = std::make_unique<elem>();
      e->name = std::move(t.local);
      for (auto& a : t.attrs) {
        // Among plain attributes the last of a name wins. Of the prefixed ones just href is kept,
        // and try_emplace lets it fill a gap but not replace a value, so a plain href wins
        // whichever order the two come in.
        if (a.prefix.empty()) {
          e->attrs[a.local] = std::move(a.value);
        } else if (a.local == "href") {
          e->attrs.try_emplace(a.local, std::move(a.value));
        }
      }
      // The stack needs a plain pointer, as e is moved into its owner next. It stays valid when
      // kids grows, since the vector moves the owning pointers and not the elements.
      elem* raw = e.get();
      // Happens once at most: the loop ends as soon as the root closes.
      if (stack.empty()) {
        root = std::move(e);
      } else {
        raw->parent = stack.back();
        stack.back()->kids.push_back(std::move(e));
      }
      stack.push_back(raw);
    } else if (t.kind == xmlToken::End) {
      if (skip > 0) {
        skip--;
        continue;
      }
      // An end tag before the root is ignored. Names are not compared, so an end tag closes the
      // innermost open element; after an svg and a g are opened, a lone svg end tag closes the g,
      // and the input then ends with svg still open, which is an error.
      if (stack.empty()) continue;
      stack.pop_back();
      if (stack.empty()) break;  // the root has closed: nothing after it is read
    } else if (t.kind == xmlToken::Text) {
      // Text is kept for style elements alone. It may arrive in several tokens, for example around
      // a comment or a CDATA section, and is joined here.
      if (skip == 0 && !stack.empty() && stack.back()->name == "style") stack.back()->text += t.text;
    }
  }
  if (!root || root->name != "svg") return base::Fail(base::NewError("svg: no svg element"));
  // Needs the finished tree, because a style element near the end also applies to elements before
  // it.
  cascade(*root);
  return root;
}

// ---- style sheets ----

bool selector::match(const elem& e) const {
  // An empty part sets no condition, so a selector with none matches every element. Comparisons
  // are case-sensitive.
  if (!tag.empty() && tag != e.name) return false;
  if (!id.empty() && id != e.attr("id")) return false;
  if (!classes.empty()) {
    std::string_view cls = e.attr("class");
    for (const auto& c : classes) {
      bool found = false;
      size_t i = 0;
      while (i < cls.size() && !found) {
        while (i < cls.size() && isSpace(cls[i])) i++;
        size_t b = i;
        while (i < cls.size() && !isSpace(cls[i])) i++;
        // Compares whole words: the selector class "icon" does not match class="icons". Every
        // class of the selector has to be found, in any order.
        found = i > b && cls.substr(b, i - b) == c;
      }
      if (!found) return false;
    }
  }
  return true;
}

namespace {
// Dots, colons and spaces are left out, so they end a run in parseSelector, which accepts just "."
// and "#" as the start of another part.
bool cssName(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || u >= 128;
}

// The index just past the "}" matching the "{" at open, or the end of the text.
size_t matchBrace(std::string_view s, size_t open, size_t& close) {
  // In "@media x{a{b:c}}d" with open = 8, depth goes 1, 2, 1, 0, so close is 15 and the result 16.
  // When the brace is never closed both are the text's length, and the caller takes the rest as
  // the block.
  int depth = 0;
  for (size_t i = open; i < s.size(); i++) {
    if (s[i] == '{') depth++;
    else if (s[i] == '}' && --depth == 0) {
      close = i;
      return i + 1;
    }
  }
  close = s.size();
  return s.size();
}
}  // namespace

// Accepts one compound selector: an optional tag or "*", then classes and ids. Combinators,
// pseudo-classes and attribute conditions give false, with out unchanged. The weight is 1 for a
// tag, 100 for a class and 10000 for an id, so "rect.a.b#c" gets 1 + 200 + 10000 = 10201, and "*"
// adds nothing.
bool parseSelector(std::string_view t, selector& out) {
  if (t.empty()) return false;
  selector s;
  size_t i = 0;
  auto run = [&] {
    size_t b = i;
    while (i < t.size() && cssName(t[i])) i++;
    return t.substr(b, i - b);
  };
  if (t[0] == '*') {
    i = 1;
  } else {
    auto n = run();
    if (!n.empty()) {
      s.tag = std::string(n);
      s.spec = 1;
    }
  }
  while (i < t.size()) {
    char c = t[i++];
    if (c != '.' && c != '#') return false;
    auto n = run();
    if (n.empty()) return false;
    if (c == '.') {
      s.classes.emplace_back(n);
      s.spec += 100;
    } else {
      s.id = std::string(n);
      s.spec += 10000;
    }
  }
  out = std::move(s);
  return true;
}

std::string stripComments(std::string_view text) {
  std::string s(text);
  for (;;) {
    size_t b = s.find("/*");
    if (b == std::string::npos) return s;
    size_t e = s.find("*/", b + 2);
    if (e == std::string::npos) {
      s.resize(b);
      return s;
    }
    // The blank keeps the words on either side of the comment from running together.
    s.replace(b, e + 2 - b, " ");
  }
}

std::vector<decl> parseDecls(std::string_view text) {
  std::vector<decl> out;
  size_t i = 0;
  while (i <= text.size()) {
    size_t semi = text.find(';', i);
    if (semi == std::string_view::npos) semi = text.size();
    std::string_view part = text.substr(i, semi - i);
    i = semi + 1;
    size_t colon = part.find(':');
    // The empty part after a final semicolon ends up here, as does an empty text. The loop stops
    // on the next pass, when i is one past the size.
    if (colon == std::string_view::npos) continue;
    std::string name = base::ToLower(trim(part.substr(0, colon)));
    std::string_view value = trim(part.substr(colon + 1));
    // ASCII-only folding keeps byte positions of the value.
    std::string lv(value);
    for (char& c : lv)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    size_t imp = lv.find("!important");
    // The mark is cut off and not recorded: "red !important" is kept as "red", with the priority
    // its place in the cascade gives it.
    if (imp != std::string::npos) value = trim(value.substr(0, imp));
    if (!isProperty(name) || value.empty()) continue;
    out.push_back({std::move(name), std::string(value)});
  }
  return out;
}

// Reads the rules in order, one for each selector of a comma list. Each pass takes something off
// the front of s or ends the loop, so it terminates on malformed text, keeping the rules found so
// far.
std::vector<rule> parseCSS(std::string_view text) {
  std::vector<rule> out;
  std::string_view s = text;
  for (;;) {
    s = trim(s);
    if (s.empty()) break;
    if (s.substr(0, 2) == "/*") {
      size_t e = s.find("*/", 2);
      if (e == std::string_view::npos) break;
      s.remove_prefix(e + 2);
      continue;
    }
    // HTML comment marks are dropped on their own; what lies between them is read as ordinary
    // rules.
    if (s.substr(0, 4) == "<!--") {
      s.remove_prefix(4);
      continue;
    }
    if (s.substr(0, 3) == "-->") {
      s.remove_prefix(3);
      continue;
    }
    if (s[0] == '@') {
      // At-rules are skipped whole, up to the semicolon or through the matching brace, so rules
      // nested in an @media block do not apply.
      size_t k = s.find_first_of(";{");
      if (k == std::string_view::npos) break;
      if (s[k] == ';') {
        s.remove_prefix(k + 1);
      } else {
        size_t close;
        s.remove_prefix(matchBrace(s, k, close));
      }
      continue;
    }
    size_t open = s.find('{');
    if (open == std::string_view::npos) break;
    size_t close;
    size_t after = matchBrace(s, open, close);
    // Shared, since every selector of the list leads to the same declarations.
    auto decls = std::make_shared<const std::vector<decl>>(
        parseDecls(stripComments(s.substr(open + 1, close - open - 1))));
    std::string sels = stripComments(s.substr(0, open));
    size_t i = 0;
    while (i <= sels.size()) {
      size_t comma = sels.find(',', i);
      if (comma == std::string::npos) comma = sels.size();
      selector sel;
      // A selector that can't be read drops out alone: "a, b>c, .d" yields rules for "a" and ".d".
      if (parseSelector(trim(std::string_view(sels).substr(i, comma - i)), sel)) out.push_back({std::move(sel), decls});
      i = comma + 1;
    }
    s.remove_prefix(after);
  }
  return out;
}

// Fills props for each element in ascending priority: presentation attributes, matching rules by
// specificity and then by position, and last the style attribute.
void cascade(elem& root) {
  std::vector<elem*> order;
  {
    std::vector<elem*> st{&root};
    while (!st.empty()) {
      elem* e = st.back();
      st.pop_back();
      order.push_back(e);
      // Pushed in reverse, so elements come off the stack in document order. The order matters: a
      // rule's index breaks ties of specificity.
      for (auto it = e->kids.rbegin(); it != e->kids.rend(); ++it) st.push_back(it->get());
    }
  }
  std::vector<rule> rules;
  for (elem* e : order) {
    if (e->name != "style") continue;
    if (rules.size() >= kMaxRules) break;
    std::string_view type = e->attr("type");
    if (!type.empty() && type != "text/css") continue;
    for (auto& r : parseCSS(e->text)) {
      if (rules.size() >= kMaxRules) break;
      rules.push_back(std::move(r));
    }
  }
  // Each rule is filed under one key, its id, else its first class, else its tag, and match tests
  // the rest: "rect.a#b" is filed under "b". The keys are views into the selectors in rules, so
  // rules must not change from here on.
  std::unordered_map<std::string_view, std::vector<size_t>> byID, byClass, byTag;
  std::vector<size_t> universal;
  for (size_t i = 0; i < rules.size(); i++) {
    const selector& s = rules[i].sel;
    if (!s.id.empty()) byID[s.id].push_back(i);
    else if (!s.classes.empty()) byClass[s.classes[0]].push_back(i);
    else if (!s.tag.empty()) byTag[s.tag].push_back(i);
    else universal.push_back(i);
    // Holds the declarations after rules is destroyed, as props points into them.
    root.sheets.push_back(rules[i].decls);
  }
  // One allowance for the whole document: every rule tested and every declaration added costs 1.
  // Once it is spent, the remaining elements get their attributes and style attribute alone.
  int64_t work = kCascadeWork;
  std::vector<size_t> cand;
  for (elem* e : order) {
    e->own.clear();
    e->props.clear();
    for (auto& [k, v] : e->attrs)
      if (isProperty(k)) e->own.push_back({k, std::string(trim(v))});
    // Marks where presentation attributes end and the style attribute's declarations begin in own;
    // rules go between the two in props.
    size_t nattr = e->own.size();
    if (e->has("style")) {
      for (auto& d : parseDecls(e->attr("style"))) e->own.push_back(std::move(d));
    }
    // Pointers are taken only after own is complete, because another push_back could move its
    // elements and leave them dangling.
    for (size_t i = 0; i < nattr; i++) e->props.push_back(&e->own[i]);
    if (!rules.empty() && work > 0) {
      cand.clear();
      auto take = [&](const std::vector<size_t>& list) {
        for (size_t r : list) {
          if (--work < 0) return;
          if (rules[r].sel.match(*e)) cand.push_back(r);
        }
      };
      take(universal);
      if (auto it = byTag.find(e->name); it != byTag.end()) take(it->second);
      if (std::string_view id = e->attr("id"); !id.empty())
        if (auto it = byID.find(id); it != byID.end()) take(it->second);
      std::string_view cls = e->attr("class");
      size_t i = 0;
      while (i < cls.size()) {
        while (i < cls.size() && isSpace(cls[i])) i++;
        size_t b = i;
        while (i < cls.size() && !isSpace(cls[i])) i++;
        if (i > b)
          if (auto it = byClass.find(cls.substr(b, i - b)); it != byClass.end()) take(it->second);
      }
      std::sort(cand.begin(), cand.end(), [&](size_t a, size_t b) {
        if (rules[a].sel.spec != rules[b].sel.spec) return rules[a].sel.spec < rules[b].sel.spec;
        return a < b;
      });
      // A repeated class, as in class="a a", takes the same rules twice. Sorting by specificity
      // and index puts equal indices side by side, so unique removes the repeats.
      cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
      for (size_t r : cand) {
        for (const decl& d : *rules[r].decls) {
          if (--work < 0) break;
          e->props.push_back(&d);
        }
      }
    }
    for (size_t i = nattr; i < e->own.size(); i++) e->props.push_back(&e->own[i]);
    // Drops from the front, where the lowest priorities are: with ten too many, the first ten go
    // and the style attribute's entries go last.
    if (e->props.size() > kMaxProps) e->props.erase(e->props.begin(), e->props.end() - std::ptrdiff_t(kMaxProps));
  }
}

}  // namespace vexo::svg::detail
