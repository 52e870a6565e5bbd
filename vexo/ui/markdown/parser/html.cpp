// The HTML writer and plain text. The output is an external format (the "text/html" form of a
// copied selection): every tag, attribute and line break here is part of it. Raw HTML passes
// through unchanged; the writer renders, it does not sanitise. Nesting is walked with explicit
// stacks, so deep input costs heap, not call stack.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser {

namespace {

using namespace std::string_view_literals;

// Declared early because the writer needs it for the alt text of images. The definition near the
// end of the file reopens the same unnamed namespace, so both name one function.
std::string plainText(const Inline* from, const Inline* to);

// The escaped form of a special byte at w, written as 8 bytes; the position after it.
char* putEscape(char* w, char c) {
  // Each case stores a fixed 8 bytes, which is cheaper than a copy of variable length, but
  // advances only by the length of the escape; the next write covers the padding. The caller must
  // have 8 writable bytes at w.
  switch (c) {
    case '"': std::memcpy(w, "&quot;\0\0", 8); return w + 6;
    case '&': std::memcpy(w, "&amp;\0\0\0", 8); return w + 5;
    case '<': std::memcpy(w, "&lt;\0\0\0\0", 8); return w + 4;
    case '>': std::memcpy(w, "&gt;\0\0\0\0", 8); return w + 4;
    // The callers pass only bytes marked special, so what arrives here is a NUL. It becomes
    // U+FFFD, three bytes in UTF-8.
    default: std::memcpy(w, "\xEF\xBF\xBD\0\0\0\0\0", 8); return w + 3;
  }
}

void escapeHTML(std::string& out, std::string_view text) {
  static constexpr std::array<bool, 256> special = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'"', '&', '<', '>', '\0'}) t[c] = true;
    return t;
  }();
  // Written in place, a piece at a time with room for its worst case ("&quot;" for every byte)
  // and 16 bytes more for whole stores: appending each run and each escape was the writer's
  // largest cost.
  constexpr size_t kPiece = 4096;
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kPiece);
    text.remove_prefix(piece.size());
    const size_t at = out.size();
    // The callback returns the final length, so the generous size is cut back to what was written.
    // A full piece of 4096 bytes asks for 24,592 bytes of room, and the text already before at is
    // kept.
    out.resize_and_overwrite(at + piece.size() * 6 + 16, [&](char* buf, size_t) {
      char* w = buf + at;
      const char* p = piece.data();
      const char* const e = p + piece.size();
#if defined(__SSE2__)
      // 16, 8 or 4 bytes at a time, never read past the text.
      const __m128i quote = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'),
                    gt = _mm_set1_epi8('>'), nul = _mm_setzero_si128();
      while (e - p >= 4) {
        const auto left = e - p;
        // The widest load that still fits in the rest of the piece. Fewer than 4 remaining bytes
        // go to the scalar loop below.
        const int width = left >= 16 ? 16 : left >= 8 ? 8 : 4;
        __m128i v;
        if (width == 16) {
          v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        } else if (width == 8) {
          v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        } else {
          int32_t x;
          std::memcpy(&x, p, 4);
          v = _mm_cvtsi32_si128(x);
        }
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, amp)),
                                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                                                      _mm_cmpeq_epi8(v, nul)));
        // Stored before the mask is looked at: the bytes ahead of the first hit are then already
        // in place, and the escape overwrites the rest. The store is 16 bytes wide even for a load
        // of 4, which is one reason for the slack at the end of the buffer.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
        // Narrow loads fill the upper lanes with zeros, which compare equal to nul. Cutting the
        // mask to width bits keeps them from counting as NUL bytes of the text.
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) & ((1u << width) - 1);
        if (mask == 0) {
          p += width;
          w += width;
          continue;
        }
        // The lowest set bit is the first special byte. For "ab&c" k is 2: two bytes stay as
        // copied, the escape lands at w + 2, and p moves on by 3, past the ampersand.
        const int k = std::countr_zero(mask);
        w = putEscape(w + k, p[k]);
        p += k + 1;
      }
#endif
      // Takes the last 0 to 3 bytes of a piece, or the whole piece where SSE2 is not available.
      for (; p < e; p++) {
        if (special[static_cast<unsigned char>(*p)]) w = putEscape(w, *p);
        else *w++ = *p;
      }
      return static_cast<size_t>(w - buf);
    });
  }
}

// Percent-encodes byte by byte, so a character of several bytes becomes several escapes. The
// ampersand and the apostrophe get HTML entities instead, because the result stands inside an
// attribute.
void escapeHref(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const auto& safe = detail::hrefSafe();
  for (char c : text) {
    if (safe[c]) {
      out.push_back(c);
    } else if (c == '&') {
      out += "&amp;"sv;
    } else if (c == '\'') {
      out += "&#x27;"sv;
    } else {
      // Without the unsigned conversion a byte above 127 could be negative, and the shift would
      // index outside hex. A space, 0x20, gives "%20".
      const auto u = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    }
  }
}

// Writes one document once. Blocks and inlines are both flat lists in which children follow their
// parent and Next is the index after the whole subtree, so each walk is a loop with a stack of
// pending closers.
class HTMLWriter {
 public:
  explicit HTMLWriter(Document& doc) : d(doc) {}

  std::string write() {
    out.reserve(d.Source().size() + d.Source().size() / 4);
    // Block 0 is the root. The body has to be written before the footnotes, because the references
    // met on the way decide which notes appear and in what order.
    blocks(0);
    footnotes();
    // out is a member, so a plain return would copy the whole text. The move leaves the writer
    // spent.
    return std::move(out);
  }

 private:
  // Starts a new line unless the output is empty or already at one, so calling it twice adds
  // nothing.
  void cr() {
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
  }

  // True for a paragraph directly inside an item of a tight list; leaf then writes its text
  // without paragraph tags. A paragraph under the root, or deeper inside a quote, is not affected.
  bool tight(int64_t i) {
    const int64_t p = d.Block(i).Parent;
    if (p <= 0 || d.Block(p).Kind != KindItem) return false;
    const int64_t l = d.Block(p).Parent;
    return l >= 0 && d.Block(l).Tight;
  }

  // The children of block parent, nested containers through a stack of closers.
  void blocks(int64_t parent) {
    // end is the index of the first block after the container, and block is the container to close
    // there.
    struct Closer {
      int64_t end;
      int64_t block;
    };
    std::vector<Closer> open;
    const int64_t stop = d.Block(parent).Next;
    // Reaching stop is not enough to leave the loop: containers that end exactly there still have
    // to be closed, which the check at the top of the body does.
    for (int64_t j = parent + 1; j < stop || !open.empty();) {
      // Several containers can end at the same index. If a quote, its list and the last item all
      // have Next 7, reaching 7 closes the item, then the list, then the quote.
      while (!open.empty() && j >= open.back().end) {
        close(open.back().block);
        open.pop_back();
      }
      if (j >= stop) break;
      const Block& b = d.Block(j);
      switch (b.Kind) {
        case KindQuote:
          cr();
          out += "<blockquote>\n"sv;
          break;
        case KindList:
          cr();
          // The start attribute is written only when an ordered list does not begin at 1, so a
          // list that begins at 0 has it too.
          if (!b.Ordered) out += "<ul>\n"sv;
          else if (b.Number == 1) out += "<ol>\n"sv;
          else out += "<ol start=\"" + std::to_string(b.Number) + "\">\n";
          break;
        case KindItem:
          cr();
          out += "<li>"sv;
          if (b.Task == TaskUnchecked) out += "<input type=\"checkbox\" disabled=\"\" /> "sv;
          else if (b.Task == TaskChecked) out += "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> "sv;
          break;
        default:
          // A leaf is written whole, and the jump to its Next skips any blocks below it. That
          // keeps the rows and cells of a table from being visited a second time.
          leaf(j);
          j = b.Next;
          continue;
      }
      // The closer is recorded before stepping to the first child. An empty container has Next
      // equal to j + 1, so the following pass closes it at once.
      open.push_back({b.Next, j});
      j++;
    }
  }

  void close(int64_t i) {
    const Block& b = d.Block(i);
    switch (b.Kind) {
      case KindQuote:
        cr();
        out += "</blockquote>\n"sv;
        break;
      case KindList:
        cr();
        out += b.Ordered ? "</ol>\n"sv : "</ul>\n"sv;
        break;
      // There is no line break before the closing tag, so the text of a tight item stays on one
      // line with its tags.
      case KindItem: out += "</li>\n"sv; break;
      default: break;
    }
  }

  void leaf(int64_t i) {
    const Block& b = d.Block(i);
    switch (b.Kind) {
      case KindParagraph:
        if (tight(i)) {
          inlines(i);
        } else {
          cr();
          out += "<p>"sv;
          inlines(i);
          out += "</p>\n"sv;
        }
        break;
      case KindHeading: {
        const char level = static_cast<char>('0' + b.Level);  // 1 to 6
        cr();
        out += "<h"sv;
        out += level;
        out += '>';
        inlines(i);
        out += "</h"sv;
        out += level;
        out += ">\n"sv;
        break;
      }
      case KindThematicBreak:
        cr();
        out += "<hr />\n"sv;
        break;
      case KindCodeBlock:
        cr();
        out += "<pre><code"sv;
        if (const std::string_view lang = b.Language(); !lang.empty()) {
          out += " class=\"language-"sv;
          escapeHTML(out, lang);
          out += "\""sv;
        }
        out += ">"sv;
        // Line by line from the source: no copy of the block's text.
        for (int64_t k = 0, n = d.LineCount(i); k < n; k++) {
          // pad is the number of spaces to put before the line's text; they are not part of text
          // itself.
          const auto [pad, text] = detail::DocAccess::lineText(d, i, k);
          out.append(static_cast<size_t>(pad), ' ');
          escapeHTML(out, text);
          out.push_back('\n');
        }
        out += "</code></pre>\n"sv;
        break;
      case KindHTMLBlock:
        cr();
        for (int64_t k = 0, n = d.LineCount(i); k < n; k++) {
          const auto [pad, text] = detail::DocAccess::lineText(d, i, k);
          out.append(static_cast<size_t>(pad), ' ');
          // Unlike in a code block, the text goes out unescaped, as raw HTML must.
          out += text;
          out.push_back('\n');
        }
        cr();
        break;
      case KindMathBlock: {
        cr();
        out += "<div class=\"math display\">"sv;
        std::string lines = d.Lines(i);
        // The last character is dropped so that the closing tag follows the formula directly. The
        // check is needed because pop_back on an empty string is undefined.
        if (!lines.empty()) lines.pop_back();
        escapeHTML(out, lines);
        out += "</div>\n"sv;
        break;
      }
      case KindTable: table(i); break;
      default: break;  // rows and cells belong to their table, footnotes to their section
    }
  }

  void table(int64_t t) {
    // Indexed by the column's alignment value, so the order of these strings must match the order
    // of those values.
    static constexpr std::string_view align[] = {"", " align=\"left\"", " align=\"center\"", " align=\"right\""};
    const Block& tb = d.Block(t);
    cr();
    out += "<table>\n"sv;
    // The body opens at the first row that is not a header, so a table with only a header gets no
    // empty body element.
    bool body = false;
    for (const TableRow& row : d.Rows(t)) {
      const bool header = row.Header;
      if (header) out += "<thead>\n"sv;
      else if (!body) {
        out += "<tbody>\n"sv;
        body = true;
      }
      out += "<tr>\n"sv;
      size_t col = 0;
      // First and Last are block indices, with Last just past the final cell; each cell is
      // rendered through its own inline list.
      for (int64_t cell = row.First; cell < row.Last; cell++) {
        out += header ? "<th"sv : "<td"sv;
        // A cell beyond the declared columns is still written, but has no alignment to look up.
        if (col < tb.Align().size()) out += align[tb.Align()[col]];
        out += ">"sv;
        inlines(cell);
        out += header ? "</th>\n"sv : "</td>\n"sv;
        col++;
      }
      // Cells a row lacks are written empty, as the dialect's HTML has them.
      for (; col < tb.Align().size(); col++) {
        out += "<td"sv;
        out += align[tb.Align()[col]];
        out += "></td>\n"sv;
      }
      out += "</tr>\n"sv;
      if (header) out += "</thead>\n"sv;
    }
    if (body) out += "</tbody>\n"sv;
    out += "</table>\n"sv;
  }

  void inlines(int64_t i) {
    const std::span<const Inline> list = d.Inlines(i);
    // The stack is a member so that its memory is reused from list to list. That works because
    // nothing called from this loop enters inlines again; a nested call would clear the closers
    // still waiting.
    std::vector<InlineCloser>& open = inlineOpen;
    open.clear();
    const auto n = static_cast<int64_t>(list.size());
    for (int64_t k = 0; k < n;) {
      while (!open.empty() && k >= open.back().end) {
        out += open.back().tag;
        open.pop_back();
      }
      const Inline& x = list[static_cast<size_t>(k)];
      std::string_view closer;
      switch (x.Kind) {
        case InlineKindText: escapeHTML(out, x.Text); break;
        case InlineKindSoftBreak: out += "\n"sv; break;
        case InlineKindLineBreak: out += "<br />\n"sv; break;
        case InlineKindCode:
          out += "<code>"sv;
          escapeHTML(out, x.Text);
          out += "</code>"sv;
          break;
        case InlineKindEmphasis:
          out += "<em>"sv;
          closer = "</em>";
          break;
        case InlineKindStrong:
          out += "<strong>"sv;
          closer = "</strong>";
          break;
        case InlineKindStrikethrough:
          out += "<del>"sv;
          closer = "</del>";
          break;
        case InlineKindLink:
          out += "<a href=\""sv;
          escapeHref(out, x.Dest());
          out += "\""sv;
          title(x);
          out += ">"sv;
          closer = "</a>";
          break;
        case InlineKindImage: {
          out += "<img src=\""sv;
          escapeHref(out, x.Dest());
          out += "\" alt=\""sv;
          // The alt attribute can hold no tags, so the image's children, from k + 1 up to Next,
          // are flattened to text. The jump to Next then keeps them from being written again as
          // content.
          escapeHTML(out, plainText(list.data() + k + 1, list.data() + x.Next));
          out += "\""sv;
          title(x);
          out += " />"sv;
          k = x.Next;
          continue;
        }
        // Raw inline HTML is copied as it is; escaping it would show the tags as text.
        case InlineKindHTML: out += x.Text; break;
        case InlineKindMath:
          out += x.Display ? "<span class=\"math display\">"sv : "<span class=\"math inline\">"sv;
          escapeHTML(out, x.Text);
          out += "</span>"sv;
          break;
        case InlineKindFootnoteReference: {
          // Numbers the note at its first reference, which also places it in the closing section.
          const std::string n = std::to_string(note(x.Text));
          out += "<sup class=\"footnote-ref\"><a href=\"#fn-" + n + "\" id=\"fnref-" + n + "\" data-footnote-ref>" + n +
                 "</a></sup>";
          break;
        }
        // An unknown kind is skipped together with its children, so nothing inside it reaches the
        // output.
        default: k = x.Next; continue;
      }
      if (!closer.empty()) {
        // With children the closer waits until index Next. Without any, as in a link with empty
        // text, it is written right away.
        if (x.Next > k + 1) open.push_back({x.Next, closer});
        else out += closer;
      }
      // The kinds that pushed a closer step into their children; the others have written their
      // content already and go straight to Next.
      k = x.Kind == InlineKindLink || x.Kind == InlineKindEmphasis || x.Kind == InlineKindStrong ||
                  x.Kind == InlineKindStrikethrough
              ? k + 1
              : x.Next;
    }
    // Constructs that reach the end of the list close here, since the loop stops at n before it
    // can test them.
    while (!open.empty()) {
      out += open.back().tag;
      open.pop_back();
    }
  }

  void title(const Inline& x) {
    if (x.Title().empty()) return;
    out += " title=\""sv;
    escapeHTML(out, x.Title());
    out += "\""sv;
  }

  // Labels that normalise to the same key share one number. The number is the position in notes
  // plus one, so the first label gets 1, and try_emplace leaves an existing entry as it is.
  int64_t note(std::string_view label) {
    std::string key = NormalizeLabel(label);
    const auto [it, added] = numbers.try_emplace(key, static_cast<int64_t>(notes.size()) + 1);
    // try_emplace was given key as an lvalue and made its own copy, so key can still be moved from
    // here.
    if (added) notes.push_back(std::move(key));
    return it->second;
  }

  void footnotes() {
    if (notes.empty()) return;
    cr();
    out += "<section class=\"footnotes\" data-footnotes>\n<ol>\n"sv;
    // The size is read again on each pass because rendering a note can meet references to further
    // notes, which note appends. Those get their entry in a later pass. Notes that refer to each
    // other still end, since a label is added only once.
    for (size_t n = 1; n <= notes.size(); n++) {
      const std::string num = std::to_string(n);
      out += "<li id=\"fn-" + num + "\">\n";
      // A label without a definition still gets its list item, so the numbers in the text and in
      // the list stay in step.
      if (const auto def = d.Footnote(notes[n - 1])) blocks(*def);
      cr();
      out += "<a href=\"#fnref-" + num + "\" class=\"footnote-backref\">\xE2\x86\xA9</a>\n</li>\n";
    }
    out += "</ol>\n</section>\n"sv;
  }

  // Not owned: the document must outlive the writer.
  Document& d;
  std::string out;
  // The inline closers still to write, kept from list to list.
  struct InlineCloser {
    int64_t end;
    // Views of string literals only, so no tag is copied and none can dangle.
    std::string_view tag;
  };
  std::vector<InlineCloser> inlineOpen;
  std::vector<std::string> notes;  // normalised labels in order of first reference
  // Maps a normalised label to its number; entry k of notes has number k + 1 here, so both must
  // grow together.
  std::unordered_map<std::string, int64_t> numbers;
};

}  // namespace

std::string Document::HTML() { return HTMLWriter(*this).write(); }

// The public form for a whole list. It shares its walk with the alt text of images, so both
// flatten in the same way.
std::string PlainText(std::span<const Inline> list) { return plainText(list.data(), list.data() + list.size()); }

namespace {
std::string plainText(const Inline* from, const Inline* to) {
  std::string out;
  // Steps by one instead of jumping to Next, so the text inside links, emphasis and images is
  // picked up when its own entry comes by.
  for (const Inline* p = from; p < to; p++) {
    const Inline& x = *p;
    switch (x.Kind) {
      case InlineKindText:
      case InlineKindCode:
      case InlineKindHTML:
      case InlineKindMath: out += x.Text; break;
      case InlineKindSoftBreak:
      // A break becomes a space so that the words on both sides do not run together.
      case InlineKindLineBreak: out += ' '; break;
      case InlineKindFootnoteReference:
        out += "[^"sv;
        out += x.Text;
        out += "]"sv;
        break;
      // Containers add nothing of their own here; link destinations and titles are left out.
      default: break;
    }
  }
  return out;
}
}  // namespace

}  // namespace vexo::ui::markdown::parser
