#include "vexo/plugins/updater/markdown/markdown.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "vexo/base/strings.h"

namespace vexo::updater::markdown {
namespace {

using base::TrimSpace;

bool isPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool isAlnum(char c) { return (c >= '0' && c <= '9') || base::IsASCIILetter(c); }
// An ASCII letter or digit or a byte of a non-ASCII character: where "_" and bare links stay text.
bool wordByte(char c) { return isAlnum(c) || static_cast<unsigned char>(c) >= 0x80; }

// ---- Blocks ----

bool isRule(std::string_view t) {
  if (t.size() < 3) return false;
  char c = t[0];
  if (c != '-' && c != '*' && c != '_') return false;
  int n = 0;
  for (char x : t) {
    if (x == c) ++n;
    else if (x != ' ') return false;
  }
  return n >= 3;
}

bool isFence(std::string_view t) { return t.starts_with("```") || t.starts_with("~~~"); }

// The level of an ATX heading line, or 0.
int headingLevel(std::string_view t) {
  size_t n = 0;
  while (n < t.size() && t[n] == '#') ++n;
  if (n < 1 || n > 6) return 0;
  if (n < t.size() && t[n] != ' ') return 0;
  return static_cast<int>(n);
}

bool isBlockStart(std::string_view t) {
  return headingLevel(t) > 0 || isFence(t) || isRule(t) || t.starts_with('>');
}

struct marker {
  bool ok = false;
  size_t indent = 0;
  bool ordered = false;
  bool startsList = false;  // may interrupt a paragraph
  size_t end = 0;           // just past the marker
};

marker listMarker(std::string_view line) {
  marker m;
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  m.indent = i;
  std::string_view rest = line.substr(i);
  if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ') {
    if (isRule(TrimSpace(rest))) return m;
    m.ok = m.startsList = true;
    m.end = i + 1;
    return m;
  }
  size_t d = 0;
  while (d < rest.size() && d < 10 && rest[d] >= '0' && rest[d] <= '9') ++d;
  if (d < 1 || d > 9 || d + 1 >= rest.size()) return m;
  if ((rest[d] != '.' && rest[d] != ')') || rest[d + 1] != ' ') return m;
  m.ok = m.ordered = true;
  m.startsList = rest[0] == '1';
  m.end = i + d + 1;
  return m;
}

size_t leadingSpaces(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

std::vector<Inline> parseInlines(std::string_view s, int depth);

class blockParser {
 public:
  explicit blockParser(int depth) : depth_(depth) {}

  std::vector<Block> parse(const std::vector<std::string_view>& lines) {
    size_t i = 0;
    while (i < lines.size()) i = line(lines, i);
    closeParagraph();
    return std::move(out_);
  }

 private:
  void closeParagraph() {
    if (para_.empty()) return;
    std::string text;
    for (size_t k = 0; k < para_.size(); ++k) {
      if (k) text += '\n';
      text += para_[k];
    }
    para_.clear();
    out_.push_back(Block{.Kind = BlockKind::Paragraph, .Inlines = parseInlines(text, 0)});
  }

  // Reads the block that begins at lines[i]; the index of the first line after it.
  size_t line(const std::vector<std::string_view>& lines, size_t i) {
    std::string_view raw = lines[i], t = TrimSpace(raw);
    if (t.empty()) {
      closeParagraph();
      return i + 1;
    }
    if (isFence(t)) {
      closeParagraph();
      std::string_view open = t.substr(0, 3);
      Block b{.Kind = BlockKind::Code};
      size_t j = i + 1;
      bool first = true;
      for (; j < lines.size(); ++j) {
        std::string_view c = TrimSpace(lines[j]);
        if (c.size() >= 3 && c.substr(0, 3) == open) {
          ++j;
          break;
        }
        if (!first) b.Text += '\n';
        b.Text += lines[j];
        first = false;
      }
      out_.push_back(std::move(b));
      return j;
    }
    if (int level = headingLevel(t)) {
      closeParagraph();
      std::string_view h = TrimSpace(t.substr(static_cast<size_t>(level)));
      while (!h.empty() && h.back() == '#') h.remove_suffix(1);
      out_.push_back(Block{.Kind = BlockKind::Heading, .Level = level, .Inlines = parseInlines(TrimSpace(h), 0)});
      return i + 1;
    }
    if (isRule(t)) {
      closeParagraph();
      out_.push_back(Block{.Kind = BlockKind::Rule});
      return i + 1;
    }
    if (t.starts_with('>') && depth_ < kMaxDepth) {
      closeParagraph();
      std::vector<std::string_view> inner;
      size_t j = i;
      for (; j < lines.size(); ++j) {
        std::string_view q = TrimSpace(lines[j]);
        if (!q.starts_with('>')) break;
        q.remove_prefix(1);
        if (q.starts_with(' ')) q.remove_prefix(1);
        inner.push_back(q);
      }
      out_.push_back(Block{.Kind = BlockKind::Quote, .Blocks = blockParser(depth_ + 1).parse(inner)});
      return j;
    }
    if (depth_ < kMaxDepth) {
      marker m = listMarker(raw);
      if (m.ok && (para_.empty() || m.startsList)) {
        closeParagraph();
        return list(lines, i, m);
      }
    }
    para_.push_back(t);
    return i + 1;
  }

  size_t list(const std::vector<std::string_view>& lines, size_t i, const marker& first) {
    Block b{.Kind = BlockKind::List, .Ordered = first.ordered};
    for (;;) {
      marker m = i < lines.size() ? listMarker(lines[i]) : marker{};
      if (!m.ok || m.indent != first.indent || m.ordered != first.ordered) break;
      std::string_view head = lines[i];
      size_t col = m.end + std::min<size_t>(leadingSpaces(head.substr(m.end)), 4);
      std::vector<std::string_view> item{col < head.size() ? head.substr(col) : std::string_view{}};
      bool blank = false;
      size_t j = i + 1;
      for (; j < lines.size(); ++j) {
        std::string_view l = lines[j], t = TrimSpace(l);
        if (t.empty()) {
          item.push_back({});
          blank = true;
          continue;
        }
        size_t lead = leadingSpaces(l);
        if (lead >= col) {
          item.push_back(l.substr(col));
        } else if (marker n = listMarker(l); n.ok && n.indent > first.indent) {
          item.push_back(l.substr(lead));
        } else if (!blank && !n.ok && !isBlockStart(t)) {
          item.push_back(t);
        } else {
          break;
        }
        blank = false;
      }
      while (!item.empty() && TrimSpace(item.back()).empty()) item.pop_back();
      b.Items.push_back(blockParser(depth_ + 1).parse(item));
      i = j;
    }
    out_.push_back(std::move(b));
    return i;
  }

  int depth_;
  std::vector<std::string_view> para_;
  std::vector<Block> out_;
};

// ---- Inlines ----

void appendText(std::vector<Inline>& out, std::string_view s) {
  if (s.empty()) return;
  if (!out.empty() && out.back().Kind == InlineKind::Text) {
    out.back().Text += s;
  } else {
    out.push_back(Inline{.Kind = InlineKind::Text, .Text = std::string(s)});
  }
}

void appendInline(std::vector<Inline>& out, Inline in) {
  if (in.Kind == InlineKind::Text) return appendText(out, in.Text);
  out.push_back(std::move(in));
}

std::string spacedNewlines(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// One string's inline parse. Every forward search is answered in amortised linear time, so
// hostile notes (a megabyte of unmatched brackets or delimiters) stay linear at each depth.
class inlineParser {
 public:
  inlineParser(std::string_view s, int depth) : s_(s), depth_(depth) {
    // Backtick runs by length, each list in order of position.
    for (size_t i = 0; i < s.size();) {
      if (s[i] == '\\') {
        i += 2;
        continue;
      }
      if (s[i] != '`') {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < s.size() && s[j] == '`') ++j;
      runs_[j - i].push_back(i);
      i = j;
    }
    // The "]" matching each "[", found in one pass with a stack.
    std::vector<size_t> open;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\') {
        ++i;
      } else if (s[i] == '[') {
        open.push_back(i);
      } else if (s[i] == ']' && !open.empty()) {
        match_[open.back()] = i;
        open.pop_back();
      }
    }
  }

  std::vector<Inline> parse() {
    std::vector<Inline> out;
    size_t i = 0;
    while (i < s_.size()) i = step(out, i);
    return out;
  }

 private:
  // The next run of exactly n backticks that begins at or after from.
  std::optional<size_t> nextRun(size_t n, size_t from) const {
    auto it = runs_.find(n);
    if (it == runs_.end()) return std::nullopt;
    auto p = std::lower_bound(it->second.begin(), it->second.end(), from);
    if (p == it->second.end()) return std::nullopt;
    return *p;
  }

  size_t runLength(size_t i, char c) const {
    size_t j = i;
    while (j < s_.size() && s_[j] == c) ++j;
    return j - i;
  }

  std::optional<size_t> nextCloseParen(size_t from) {
    if (parenFrom_ != std::string_view::npos && from >= parenFrom_ && (paren_ == std::string_view::npos || from <= paren_)) {
      return paren_ == std::string_view::npos ? std::nullopt : std::optional(paren_);
    }
    parenFrom_ = from;
    paren_ = s_.find(')', from);
    return paren_ == std::string_view::npos ? std::nullopt : std::optional(paren_);
  }

  size_t step(std::vector<Inline>& out, size_t i) {
    char c = s_[i];
    switch (c) {
      case '\\':
        if (i + 1 < s_.size() && isPunct(s_[i + 1])) {
          appendText(out, s_.substr(i + 1, 1));
          return i + 2;
        }
        appendText(out, "\\");
        return i + 1;
      case '\n':
        appendText(out, " ");
        return i + 1;
      case '`': {
        size_t n = runLength(i, '`');
        if (auto j = nextRun(n, i + n)) {
          appendInline(out, Inline{.Kind = InlineKind::Code,
                                   .Text = std::string(TrimSpace(spacedNewlines(s_.substr(i + n, *j - i - n))))});
          return *j + n;
        }
        appendText(out, s_.substr(i, n));
        return i + n;
      }
      case '!':
        if (i + 1 < s_.size() && s_[i + 1] == '[') {
          if (size_t end = link(out, i + 1, true)) return end;
        }
        appendText(out, "!");
        return i + 1;
      case '[':
        if (size_t end = link(out, i, false)) return end;
        appendText(out, "[");
        return i + 1;
      case '*':
      case '_':
        return emphasis(out, i);
      case '<':
        return autolink(out, i);
      case 'h':
        if (size_t end = bareLink(out, i)) return end;
        appendText(out, "h");
        return i + 1;
      default: {
        size_t j = i + 1;
        while (j < s_.size() && !std::string_view("\\\n`![*_<h").contains(s_[j])) ++j;
        appendText(out, s_.substr(i, j - i));
        return j;
      }
    }
  }

  // A link or image whose "[" is at i; 0 when there is none.
  size_t link(std::vector<Inline>& out, size_t i, bool image) {
    auto m = match_.find(i);
    if (m == match_.end()) return 0;
    size_t close = m->second;
    if (close + 1 >= s_.size() || s_[close + 1] != '(') return 0;
    auto paren = nextCloseParen(close + 2);
    if (!paren) return 0;
    std::string_view target = TrimSpace(s_.substr(close + 2, *paren - close - 2));
    if (size_t cut = target.find_first_of(" \n"); cut != std::string_view::npos) target = target.substr(0, cut);
    if (target.starts_with('<')) target.remove_prefix(1);
    if (target.ends_with('>')) target.remove_suffix(1);
    std::string_view label = s_.substr(i + 1, close - i - 1);
    std::vector<Inline> children;
    if (image || depth_ + 1 >= kMaxDepth) {
      appendText(children, label);
    } else {
      children = inlineParser(label, depth_ + 1).parse();
    }
    if (SafeURL(target)) {
      out.push_back(Inline{.Kind = InlineKind::Link, .Children = std::move(children), .URL = std::string(target)});
    } else {
      for (Inline& ch : children) appendInline(out, std::move(ch));
    }
    return *paren + 1;
  }

  size_t emphasis(std::vector<Inline>& out, size_t i) {
    char c = s_[i];
    if (c == '_' && i > 0 && wordByte(s_[i - 1])) {
      appendText(out, "_");
      return i + 1;
    }
    size_t n = std::min<size_t>(runLength(i, c), 2);
    size_t from = i + n;
    if (from >= s_.size() || s_[from] == ' ' || s_[from] == '\n' || depth_ + 1 >= kMaxDepth) {
      appendText(out, s_.substr(i, n));
      return from;
    }
    auto k = closing(from, c, n);
    if (!k) {
      appendText(out, s_.substr(i, n));
      return from;
    }
    out.push_back(Inline{.Kind = n == 1 ? InlineKind::Emphasis : InlineKind::Strong,
                         .Children = inlineParser(s_.substr(from, *k - from), depth_ + 1).parse()});
    return *k + n;
  }

  // The position of the delimiter that closes a run of n c's whose content begins at from.
  std::optional<size_t> closing(size_t from, char c, size_t n) {
    size_t& failed = failedFrom_[(c == '_' ? 2 : 0) + n - 1];
    // A search that found nothing from an earlier place finds nothing from a later one.
    if (failed != std::string_view::npos && from >= failed) return std::nullopt;
    for (size_t k = from + 1; k < s_.size();) {
      char x = s_[k];
      if (x == '`') {
        size_t m = runLength(k, '`');
        if (auto j = nextRun(m, k + m)) {
          k = *j + m;
        } else {
          k += m;
        }
        continue;
      }
      if (x == '\\') {
        k += 2;
        continue;
      }
      if (x != c) {
        ++k;
        continue;
      }
      bool twice = k + 1 < s_.size() && s_[k + 1] == c;
      if (n == 1 && twice) {
        k += 2;
        continue;
      }
      bool counts = (n == 1 || twice) && s_[k - 1] != ' ' && s_[k - 1] != '\n';
      if (counts && c == '_' && k + n < s_.size() && wordByte(s_[k + n])) counts = false;
      if (counts) return k;
      ++k;
    }
    failed = from;
    return std::nullopt;
  }

  size_t autolink(std::vector<Inline>& out, size_t i) {
    size_t j = i + 1;
    while (j < s_.size() && s_[j] != '>' && s_[j] != '<' && static_cast<unsigned char>(s_[j]) > ' ') ++j;
    if (j < s_.size() && s_[j] == '>' && j > i + 1) {
      std::string_view url = s_.substr(i + 1, j - i - 1);
      if (SafeURL(url)) {
        out.push_back(Inline{.Kind = InlineKind::Link,
                             .Children = {Inline{.Kind = InlineKind::Text, .Text = std::string(url)}},
                             .URL = std::string(url)});
        return j + 1;
      }
    }
    appendText(out, "<");
    return i + 1;
  }

  size_t bareLink(std::vector<Inline>& out, size_t i) {
    if (i > 0 && wordByte(s_[i - 1])) return 0;
    std::string_view rest = s_.substr(i);
    if (!rest.starts_with("https://") && !rest.starts_with("http://")) return 0;
    size_t end = 0;
    while (end < rest.size() && static_cast<unsigned char>(rest[end]) >= '!' && rest[end] != '<') ++end;
    std::string_view url = rest.substr(0, end);
    while (!url.empty() && std::string_view(".,:;!?\"')").contains(url.back())) url.remove_suffix(1);
    if (std::count(url.begin(), url.end(), '(') > std::count(url.begin(), url.end(), ')') &&
        url.size() < rest.size() && rest[url.size()] == ')') {
      url = rest.substr(0, url.size() + 1);
    }
    out.push_back(Inline{.Kind = InlineKind::Link,
                         .Children = {Inline{.Kind = InlineKind::Text, .Text = std::string(url)}},
                         .URL = std::string(url)});
    return i + url.size();
  }

  std::string_view s_;
  int depth_;
  std::map<size_t, std::vector<size_t>> runs_;
  std::unordered_map<size_t, size_t> match_;
  size_t parenFrom_ = std::string_view::npos, paren_ = std::string_view::npos;
  size_t failedFrom_[4] = {std::string_view::npos, std::string_view::npos, std::string_view::npos,
                           std::string_view::npos};
};

std::vector<Inline> parseInlines(std::string_view s, int depth) { return inlineParser(s, depth).parse(); }

// ---- HTML ----

void escape(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

}  // namespace

std::vector<Block> Parse(std::string_view text) {
  std::string norm;
  norm.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\t') {
      norm += "    ";
    } else {
      norm += text[i];
    }
  }
  std::vector<std::string_view> lines;
  std::string_view rest = norm;
  for (;;) {
    size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return blockParser(0).parse(lines);
}

void EscapeHTML(std::string& out, std::string_view s) { escape(out, s); }

bool SafeURL(std::string_view url) {
  std::string l = base::ASCIILower(url.substr(0, 8));
  return l.starts_with("https://") || l.starts_with("http://") || l.starts_with("mailto:");
}

void writeInlines(std::string& out, const std::vector<Inline>& inlines) {
  for (const Inline& in : inlines) {
    switch (in.Kind) {
      case InlineKind::Text: escape(out, in.Text); break;
      case InlineKind::Code:
        out += "<code>";
        escape(out, in.Text);
        out += "</code>";
        break;
      case InlineKind::Emphasis:
      case InlineKind::Strong: {
        std::string_view tag = in.Kind == InlineKind::Emphasis ? "em" : "strong";
        out += fmt::format("<{}>", tag);
        writeInlines(out, in.Children);
        out += fmt::format("</{}>", tag);
        break;
      }
      case InlineKind::Link:
        // The tree may be built by hand, so the scheme is checked again here.
        if (!SafeURL(in.URL)) {
          writeInlines(out, in.Children);
          break;
        }
        out += "<a href=\"";
        escape(out, in.URL);
        out += "\">";
        writeInlines(out, in.Children);
        out += "</a>";
        break;
    }
  }
}

void writeBlocks(std::string& out, const std::vector<Block>& blocks, bool inItem) {
  bool paragraphBefore = false;
  for (const Block& b : blocks) {
    switch (b.Kind) {
      case BlockKind::Paragraph:
        if (inItem) {
          if (paragraphBefore) out += "<br>";
          writeInlines(out, b.Inlines);
        } else {
          out += "<p>";
          writeInlines(out, b.Inlines);
          out += "</p>";
        }
        paragraphBefore = true;
        break;
      case BlockKind::Heading: {
        int level = std::clamp(b.Level, 1, 6);
        out += fmt::format("<h{}>", level);
        writeInlines(out, b.Inlines);
        out += fmt::format("</h{}>", level);
        break;
      }
      case BlockKind::List:
        out += b.Ordered ? "<ol>" : "<ul>";
        for (const auto& item : b.Items) {
          out += "<li>";
          writeBlocks(out, item, true);
          out += "</li>";
        }
        out += b.Ordered ? "</ol>" : "</ul>";
        break;
      case BlockKind::Quote:
        out += "<blockquote>";
        writeBlocks(out, b.Blocks, false);
        out += "</blockquote>";
        break;
      case BlockKind::Code:
        out += "<pre><code>";
        escape(out, b.Text);
        out += "</code></pre>";
        break;
      case BlockKind::Rule: out += "<hr>"; break;
    }
  }
}

}  // namespace vexo::updater::markdown
