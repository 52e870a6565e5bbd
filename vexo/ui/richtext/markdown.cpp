// Text::Markdown: blocks with their markers, and each paragraph's inline text written with
// emphasis delimiters, read back, and rewritten with HTML tags for the pairs that Markdown
// cannot carry there.
//
//   blocks ............ separators, list counters, fenced code, headings
//   inline text ....... renderRuns, the mark stack and the delimiters it wrote
//   verification ...... readsAs, markKey, flanking
//   escaping .......... escapeMarkdown, escapeBlockStart, codeSpan, markdownURL
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/richtext/markdown.h"

namespace vexo::ui::richtext {
namespace {

// ---- escaping ----

bool isLatin1Letter(unsigned char b) {
  return std::isalpha(b) || b == 0xAA || b == 0xB5 || b == 0xBA || (b >= 0xC0 && b != 0xD7 && b != 0xF7);
}

bool entityFollows(std::string_view s, size_t amp) {
  return amp + 1 < s.size() && (s[amp + 1] == '#' || isLatin1Letter(static_cast<unsigned char>(s[amp + 1])));
}

std::string escapeMarkdown(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    switch (c) {
      case '*': case '<': case '[': case '\\': case ']': case '_': case '`': case '~':
        out += '\\';
        break;
      case '&':
        if (entityFollows(s, i)) out += '\\';
        break;
      default: break;
    }
    out += c;
  }
  return out;
}

// Names may hold line breaks and control characters, which would end the paragraph or start a
// block in the middle of "![…]": they are written as character references.
std::string escapeName(std::string_view s) {
  std::string out, cur;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      cur += c;
      continue;
    }
    out += escapeMarkdown(cur);
    cur.clear();
    char buf[8];
    std::snprintf(buf, sizeof buf, "&#%u;", b);
    out += buf;
  }
  return out + escapeMarkdown(cur);
}

std::string escapeBlockStart(std::string s) {
  if (s.empty()) return s;
  if (s[0] == '#' || s[0] == '>' || s[0] == '-' || s[0] == '+' || s[0] == '=') return "\\" + s;
  size_t d = 0;
  while (d < s.size() && s[d] >= '0' && s[d] <= '9') d++;
  if (d > 0 && d < s.size() && (s[d] == '.' || s[d] == ')')) s.insert(d, "\\");
  return s;
}

std::string codeSpan(std::string_view core) {
  size_t longest = 0, run = 0;
  for (char c : core) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(longest + 1, '`');
  // A reader strips one space from each side of a span that has one on both and is not all
  // spaces, so such a core gets a pad of its own to lose.
  const bool spaced = core.size() >= 2 && core.front() == ' ' && core.back() == ' ' &&
                      core.find_first_not_of(' ') != std::string_view::npos;
  const bool pad = !core.empty() && (core.front() == '`' || core.back() == '`' || spaced);
  std::string out = fence;
  if (pad) out += ' ';
  out += core;
  if (pad) out += ' ';
  return out + fence;
}

// Line breaks and control characters are percent-encoded first: written raw they would end the
// destination and let a pasted address start blocks of its own.
std::string markdownURL(std::string_view url) {
  std::string u;
  u.reserve(url.size());
  bool wrap = false;
  for (size_t i = 0; i < url.size(); i++) {
    const char c = url[i];
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", b);
      u += buf;
      continue;
    }
    if (c == ' ' || c == '(' || c == ')' || c == '<' || c == '>') wrap = true;
    // A destination reads backslash escapes and references: written raw, "\*" would come
    // back as "*" and "\)" would end the destination early.
    if (c == '\\' || (c == '&' && entityFollows(url, i)))
      u += '\\';
    u += c;
  }
  if (!wrap) return u;
  std::string out = "<";
  for (char c : u) {
    if (c == '<') out += "%3C";
    else if (c == '>') out += "%3E";
    else out += c;
  }
  return out + ">";
}

bool isMarkdownPunct(char32_t r) { return base::IsPunct(r) || base::IsSymbol(r); }

// Whether the delimiter of len bytes of ch at start can open (left) or close (!left) there.
bool canFlank(std::string_view text, size_t start, size_t len, char ch, bool left) {
  size_t s = start, e = start + len;
  while (s > 0 && text[s - 1] == ch) s--;
  while (e < text.size() && text[e] == ch) e++;
  const char32_t before = s == 0 ? U' ' : base::DecodeLastRune(text.substr(0, s)).rune;
  const char32_t after = e >= text.size() ? U' ' : base::DecodeRune(text.substr(e)).rune;
  if (left) {
    if (base::IsSpace(after)) return false;
    return !isMarkdownPunct(after) || base::IsSpace(before) || isMarkdownPunct(before);
  }
  if (base::IsSpace(before)) return false;
  return !isMarkdownPunct(before) || base::IsSpace(after) || isMarkdownPunct(after);
}

// ---- inline text ----

struct mark {
  char kind = 0;  // 'a' link, 'b' bold, 'i' italic, 's' strikethrough, 'u' underline
  std::string url;
  bool operator==(const mark&) const = default;

  std::string open(bool html) const {
    switch (kind) {
      case 'a': return "[";
      case 'b': return html ? "<strong>" : "**";
      case 'i': return html ? "<em>" : "*";
      case 's': return html ? "<del>" : "~~";
      default: return "<u>";
    }
  }
  std::string close(bool html) const {
    switch (kind) {
      case 'a': return "](" + markdownURL(url) + ")";
      case 'b': return html ? "</strong>" : "**";
      case 'i': return html ? "</em>" : "*";
      case 's': return html ? "</del>" : "~~";
      default: return "</u>";
    }
  }
};

struct delimKey {
  size_t run = 0;
  char kind = 0;
  auto operator<=>(const delimKey&) const = default;
};

struct opened {
  mark m;
  delimKey key;
  size_t at = 0;
};

struct delim {
  delimKey key;
  char ch = 0;
  size_t open = 0, close = 0, length = 0;

  bool flanks(std::string_view text) const {
    return canFlank(text, open, length, ch, true) && canFlank(text, close, length, ch, false);
  }
};

using htmlSet = std::map<delimKey, bool>;

struct rendered {
  std::string text;
  std::vector<delim> delims;
};

std::vector<mark> marksOf(const Attributes& a) {
  std::vector<mark> m;
  if (!a.Link.empty()) m.push_back({'a', a.Link});
  if (a.Bold()) m.push_back({'b', {}});
  if (a.Italic) m.push_back({'i', {}});
  if (a.Strikethrough) m.push_back({'s', {}});
  if (a.Underline) m.push_back({'u', {}});
  return m;
}

// Spaces and tabs as references, which a reader keeps where it would trim the characters.
std::string leadingBlanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ') out += "&#32;";
    else if (c == '\t') out += "&#9;";
    else out += c;
  }
  return out;
}

// The byte offsets of s without its leading and trailing white space.
std::pair<size_t, size_t> coreOf(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b) {
    const auto r = base::DecodeRune(s.substr(a));
    if (!base::IsSpace(r.rune)) break;
    a += static_cast<size_t>(r.size);
  }
  while (b > a) {
    const auto r = base::DecodeLastRune(s.substr(0, b));
    if (!base::IsSpace(r.rune)) break;
    b -= static_cast<size_t>(r.size);
  }
  return {a, b};
}

rendered renderRuns(const std::vector<Run>& runs, const htmlSet& html) {
  rendered r;
  std::string& out = r.text;
  std::vector<opened> stack;
  std::string pending;
  bool atStart = true;
  auto closeTop = [&] {
    const opened& o = stack.back();
    const auto it = html.find(o.key);
    const bool asHTML = it != html.end() && it->second;
    const std::string closer = o.m.close(asHTML);
    if (!asHTML && (o.m.kind == 'b' || o.m.kind == 'i' || o.m.kind == 's'))
      r.delims.push_back(delim{o.key, closer[0], o.at, out.size(), closer.size()});
    out += closer;
    stack.pop_back();
  };
  auto flushPending = [&](std::string_view lead) {
    std::string ws = pending + std::string(lead);
    out += atStart ? leadingBlanks(ws) : ws;
    pending.clear();
  };
  for (size_t i = 0; i < runs.size(); i++) {
    const Run& run = runs[i];
    const Attributes& a = run.Attributes;
    if (a.Attachment) {
      while (!stack.empty()) closeTop();
      flushPending({});
      out += "![" + escapeName(a.Attachment->Name) + "](" + markdownURL(a.Attachment->URL) + ")";
      atStart = false;
      continue;
    }
    // Blanks inside code are code: only other runs give theirs to the neighbours.
    const auto [cs, ce] = a.Code ? std::pair<size_t, size_t>{0, run.Text.size()} : coreOf(run.Text);
    if (cs == ce) {
      pending += run.Text;
      continue;
    }
    const std::string_view text = run.Text;
    const std::vector<mark> want = marksOf(a);
    size_t j = 0;
    while (j < stack.size() && j < want.size() && stack[j].m == want[j]) j++;
    while (stack.size() > j) closeTop();
    flushPending(text.substr(0, cs));
    for (size_t k = j; k < want.size(); k++) {
      const bool asHTML = [&] {
        const auto it = html.find(delimKey{i, want[k].kind});
        return it != html.end() && it->second;
      }();
      stack.push_back(opened{want[k], delimKey{i, want[k].kind}, out.size()});
      out += want[k].open(asHTML);
    }
    const std::string_view core = text.substr(cs, ce - cs);
    if (a.Code) {
      out += codeSpan(core);
    } else {
      std::string c = escapeMarkdown(core);
      if (atStart) c = escapeBlockStart(std::move(c));
      if (!c.empty() && c.back() == '!') c.insert(c.size() - 1, "\\");
      out += c;
    }
    pending = std::string(text.substr(ce));
    atStart = false;
  }
  while (!stack.empty()) closeTop();
  // A reader drops blanks at the end of a paragraph as it drops them at the start.
  out += leadingBlanks(pending);
  return r;
}

// ---- verification ----

// The strings point into the runs the key is made of, which outlive it.
struct charMarks {
  char32_t ch = 0;
  uint8_t flags = 0;  // bold, italic, strike, under, code
  const std::string *link = nullptr, *name = nullptr, *url = nullptr;
  static bool same(const std::string* a, const std::string* b) {
    if (a == b) return true;
    return (a ? std::string_view(*a) : std::string_view()) ==
           (b ? std::string_view(*b) : std::string_view());
  }
  bool operator==(const charMarks& o) const {
    return ch == o.ch && flags == o.flags && same(link, o.link) && same(name, o.name) &&
           same(url, o.url);
  }
};

std::vector<charMarks> markKey(const std::vector<Run>& runs) {
  std::vector<charMarks> out;
  size_t bytes = 0;
  for (const Run& r : runs) bytes += r.Text.size();
  out.reserve(bytes);
  for (const Run& r : runs) {
    const Attributes& a = r.Attributes;
    charMarks m;
    m.flags = static_cast<uint8_t>((a.Bold() ? 1 : 0) | (a.Italic ? 2 : 0) | (a.Strikethrough ? 4 : 0) |
                                   (a.Underline ? 8 : 0) | (a.Code ? 16 : 0));
    m.link = &a.Link;
    if (a.Attachment) {
      m.name = &a.Attachment->Name;
      m.url = &a.Attachment->URL;
    }
    for (const auto d : base::Runes(r.Text)) {
      if (base::IsSpace(d.rune) && !a.Code) {
        out.push_back(charMarks{.ch = d.rune});
      } else {
        charMarks c = m;
        c.ch = d.rune;
        out.push_back(c);
      }
    }
  }
  while (!out.empty() && out.back().ch == U' ' && !(out.back().flags & 16)) out.pop_back();
  return out;
}

bool readsAs(const std::string& text, const std::vector<Run>& runs) {
  const Text t = ParseMarkdown(text);
  if (t.ParagraphCount() > 1) return false;
  std::vector<Run> got;
  t.Paragraphs([&](int64_t, const Paragraph& p) {
    got = p.Runs;
    return false;
  });
  return markKey(got) == markKey(runs);
}

std::string writeMarkdownRuns(const std::vector<Run>& runs) {
  const rendered first = renderRuns(runs, {});
  if (first.delims.empty() || readsAs(first.text, runs)) return first.text;
  htmlSet html;
  for (const delim& d : first.delims)
    if (!d.flanks(first.text)) html[d.key] = true;
  if (!html.empty()) {
    rendered second = renderRuns(runs, html);
    if (readsAs(second.text, runs)) return std::move(second.text);
  }
  for (const delim& d : first.delims) html[d.key] = true;
  return renderRuns(runs, html).text;
}

// ---- blocks ----

std::string plainOf(const std::vector<Run>& runs) {
  std::string s;
  for (const Run& r : runs) s += r.Text;
  return s;
}

}  // namespace

std::string Text::Markdown() const {
  std::vector<Paragraph> ps;
  Paragraphs([&](int64_t, const Paragraph& p) {
    ps.push_back(p);
    return true;
  });
  std::string out;
  std::vector<int64_t> counters;
  // Per level of the list being written: the column its item's content starts at.
  std::vector<size_t> columns;
  bool prevList = false, prevQuote = false;
  // The level of the item written last when it had text, else -1.
  int64_t prevFull = -1;
  for (size_t i = 0; i < ps.size();) {
    const ParagraphStyle& st = ps[i].Style;
    // Headings and code blocks are written without a list marker, so they join no list.
    const bool list = st.List != ListNone && st.Heading == 0 && !st.CodeBlock;
    // A code block with an indent belongs to the item before it: its fences stand at that
    // item's content column, and the list goes on after it.
    const bool inItem =
        st.CodeBlock && st.Indent > 0 && prevList && st.Quote == prevQuote && !columns.empty();
    // A list continues only within the same quoting; across it the items start a new list.
    const bool continues = list && prevList && st.Quote == prevQuote;
    // Counted from the levels of the list this item continues; a new list starts at 0.
    const size_t level =
        continues ? std::min(static_cast<size_t>(std::max<int64_t>(st.Indent, 0)), counters.size()) : 0;
    // An empty item cannot interrupt a paragraph: the first of a deeper list after an item
    // with text would be read as that text's setext underline, or as its text. A blank line
    // (within the quote) ends the paragraph first.
    const bool empty = list && plainOf(ps[i].Runs).empty();
    if (i > 0) {
      if (continues && empty && prevFull >= 0 && static_cast<int64_t>(level) > prevFull) {
        out += st.Quote ? "\n>\n" : "\n\n";
      } else {
        // A fence may interrupt the item's paragraph: no blank line, which would end a quote.
        out += continues || inItem ? "\n" : "\n\n";
      }
    }
    prevList = list || inItem;
    prevQuote = st.Quote;
    prevFull = -1;
    if (!continues && !inItem) counters.clear(), columns.clear();
    const std::string prefix = st.Quote ? "> " : "";
    if (st.CodeBlock) {
      size_t end = i;
      while (end < ps.size() && ps[end].Style.CodeBlock) end++;
      std::vector<std::string> lines;
      for (size_t k = i; k < end; k++) lines.push_back(plainOf(ps[k].Runs));
      std::string fence = "```";
      while (std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(fence) != std::string::npos; }))
        fence += '`';
      std::string lead = prefix;
      if (inItem) {
        lead.append(columns[std::min(static_cast<size_t>(st.Indent), columns.size()) - 1], ' ');
      }
      out += lead + fence + "\n";
      for (const std::string& l : lines) out += lead + l + "\n";
      out += lead + fence;
      i = end;
      continue;
    }
    out += prefix;
    if (st.Heading > 0) {
      out += std::string(static_cast<size_t>(std::min<int64_t>(st.Heading, 6)), '#') + " ";
      std::string body = writeMarkdownRuns(ps[i].Runs);
      size_t h = body.size();
      while (h > 0 && body[h - 1] == '#') h--;
      // A '#' that the block-start escape already escaped needs no second backslash.
      size_t slashes = 0;
      while (slashes < h && body[h - 1 - slashes] == '\\') slashes++;
      if (h < body.size() && slashes % 2 == 0) body.insert(h, "\\");
      out += body;
      i++;
      continue;
    }
    if (list) {
      // An item at most one level below the one before (level): deeper, its indentation
      // would make an indented code block of it.
      if (counters.size() < level + 1) counters.resize(level + 1, 0);
      counters.resize(level + 1);
      out += std::string(4 * level, ' ');
      size_t marker = 2;
      if (st.List == ListNumber) {
        std::string n = std::to_string(++counters[level]) + ". ";
        marker = n.size();
        out += n;
      } else {
        counters[level] = 0;
        out += st.List == ListTask ? (st.Checked ? "- [x] " : "- [ ] ") : "- ";
      }
      columns.resize(level + 1);
      columns[level] = 4 * level + marker;
      if (!empty) prevFull = static_cast<int64_t>(level);
    }
    out += writeMarkdownRuns(ps[i].Runs);
    i++;
  }
  return out;
}

}  // namespace vexo::ui::richtext
