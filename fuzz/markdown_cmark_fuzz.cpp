// Differential: our HTML against cmark's (libcmark 0.30, raw HTML kept) with no extension bits.
// Inputs that reach the known differences between cmark 0.30 and the 0.31 rules are skipped:
//   - "<!": 0.31 accepts "<!-->", "<!--->" and "--" inside a comment, and a declaration that
//     starts with a lower-case letter;
//   - non-ASCII symbols: 0.31 counts Unicode category S as punctuation next to delimiters;
//   - the "search" tag, added to the HTML block tags in 0.31;
//   - which delimiter runs pair up when a closer matches twice: for "__-*_-*d___" the 0.31
//     procedure gives <strong>-*<em>-*d</em></strong> (as here), cmark 0.30 leaves the "__"
//     unpaired; emphasis tags and the "*" and "_" bytes are therefore left out of the
//     comparison, which still checks every other byte of both outputs;
//   - a tab before a line ending (spaces may follow it) stays in the text here (only spaces are stripped before a
//     break), cmark strips it;
//   - blanks after a hard break on a lazy continuation line: dropped here, as after every hard
//     break, kept by cmark; they are left out of the comparison;
//   - a definition whose title is followed by more text on its closing line keeps no title here
//     (the rules), while cmark keeps the title for its links: titles are left out;
//   - more than 99 container starts on one line: the rest is text here (a bound on nesting per
//     line), cmark opens them all; lines with 99 bytes that may start a container are skipped;
//   - blanks at the start of a paragraph whose leading definitions were taken off: cmark keeps
//     those of the next line, the rules drop them; they are left out;
//   - "<?": cmark 0.30 leaves some complete processing instructions as text after several
//     earlier ones on the same paragraph;
//   - a backslash before a title's closing quote: it escapes the quote here (as in the reference
//     implementation), cmark may end the title there;
//   - references inside an angle-bracket autolink: kept as written here (destination and text
//     are the bytes between the brackets), decoded by cmark; inputs with "<" and "&" are skipped;
//   - "<pre/>" and the other three raw-text tags closed by "/>" on a line of their own: no HTML
//     block by the rules, a block of kind 7 in cmark;
//   - ASCII control characters and DEL: a link destination ends at them by the rules, cmark
//     reads on;
//     and a code block's language ends at a space or tab here, at any white space in cmark.
#include <cmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/ui/markdown/parser/document.h"

namespace md = vexo::ui::markdown::parser;

namespace {

bool knownDifference(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }))
    return true;
  for (std::string_view known : {"<!", "<?", "\\\"", "\\'", "\\)"})
    if (text.find(known) != std::string_view::npos) return true;
  if (text.find('<') != std::string_view::npos && text.find('&') != std::string_view::npos) return true;
  int starts = 0;
  for (char c : text) {
    if (c == '\n') starts = 0;
    else if ((c == '>' || c == '-' || c == '*' || c == '+' || c == '.' || c == ')') && ++starts >= 99) return true;
  }
  for (size_t t = text.find('\t'); t != std::string_view::npos; t = text.find('\t', t + 1)) {
    const size_t e = text.find_first_not_of(' ', t + 1);
    if (e == std::string_view::npos || text[e] == '\n' || text[e] == '\r') return true;
  }
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return true;
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (std::string_view known : {"search", "<pre", "<script", "<style", "<textarea"})
    if (lower.find(known) != std::string::npos) return true;
  return false;
}

// The HTML without emphasis tags, delimiter bytes, link titles and blanks after a hard break
// or at the start of a paragraph.
std::string withoutEmphasis(std::string_view html) {
  std::string out;
  for (size_t i = 0; i < html.size();) {
    if (html.substr(i).starts_with(" title=\"")) {
      const size_t close = html.find('"', i + 8);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    if ((out.ends_with("<br />\n") || out.ends_with("<p>") || out.ends_with("<li>")) && (html[i] == ' ' || html[i] == '\t')) {
      i++;
      continue;
    }
    bool tag = false;
    for (std::string_view t : {"<em>", "</em>", "<strong>", "</strong>"}) {
      if (html.substr(i).starts_with(t)) {
        i += t.size();
        tag = true;
        break;
      }
    }
    if (tag) continue;
    if (html[i] != '*' && html[i] != '_') out.push_back(html[i]);
    i++;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (knownDifference(text)) return 0;
  auto d = md::Document::New(0);
  d->Set(text);
  const std::string ours = d->HTML();
  char* theirs = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_UNSAFE);
  const bool same = withoutEmphasis(ours) == withoutEmphasis(theirs);
  if (!same) {
    std::fprintf(stderr, "markdown_cmark_fuzz: differs\n--- ours\n%s--- cmark\n%s", ours.c_str(), theirs);
    std::abort();
  }
  std::free(theirs);
  return 0;
}
