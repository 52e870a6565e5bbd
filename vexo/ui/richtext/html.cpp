// Rich text as HTML.
//
// Index: shared helpers (escaping, links, colours) · writer · reader
#include "vexo/ui/richtext/html.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "vexo/base/base64.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/html/tree.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/bitmap.h"

namespace vexo::ui::richtext {

// ---- shared helpers ----

namespace {

// Both quote characters are escaped as well, so the result fits text and quoted attribute values
// alike.
void escape(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
}

// Touches only ASCII letters, independent of the locale, so the bytes of longer UTF-8 characters
// pass through unchanged.
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lowerTrim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = lowerASCII(c);
  return out;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The whole string must be a number: "12px" gives nothing. from_chars also accepts "inf" and
// "nan", which the isfinite test turns away.
std::optional<double> number(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Knows lower-case digits only; parseCSSColor lowers its text before it gets here.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string safeLink(std::string_view link) {
  while (!link.empty() && static_cast<unsigned char>(link.front()) <= 0x20) link.remove_prefix(1);
  while (!link.empty() && static_cast<unsigned char>(link.back()) <= 0x20) link.remove_suffix(1);
  // Browsers ignore tabs and line breaks inside a URL, so "java\nscript:" still names a script.
  // The schemes are therefore compared against a copy without them and in lower case, while the
  // link returned keeps its own spelling.
  std::string probe;
  for (char c : link) {
    if (c != '\t' && c != '\n' && c != '\r') probe += lowerASCII(c);
  }
  for (std::string_view scheme : {"javascript:", "vbscript:", "data:"}) {
    if (startsWith(probe, scheme)) return "";
  }
  return std::string(link);
}

std::string cssColor(ui::Color c) {
  if (c.A == 255) return fmt::format("#{:02x}{:02x}{:02x}", c.R, c.G, c.B);
  // The alpha is written as a fraction with three significant digits: 128 becomes 0.502.
  return fmt::format("rgba({},{},{},{:.3g})", c.R, c.G, c.B, c.A / 255.0);
}

// Returns nothing both for text it cannot read, named colours included, and for keywords that set
// no colour of their own.
std::optional<ui::Color> parseCSSColor(std::string_view text) {
  std::string s = lowerTrim(text);
  if (s.empty() || s == "transparent" || s == "inherit" || s == "initial") return std::nullopt;
  if (s[0] == '#') {
    std::string_view h = std::string_view(s).substr(1);
    if (h.size() != 3 && h.size() != 6 && h.size() != 8) return std::nullopt;
    int d[8];
    for (size_t i = 0; i < h.size(); i++) {
      d[i] = hexDigit(h[i]);
      if (d[i] < 0) return std::nullopt;
    }
    ui::Color c;
    if (h.size() == 3) {
      // A single digit stands for itself doubled, and 17 times the digit does that: "a" is 10,
      // giving 170, which is 0xaa.
      c.R = static_cast<uint8_t>(d[0] * 17);
      c.G = static_cast<uint8_t>(d[1] * 17);
      c.B = static_cast<uint8_t>(d[2] * 17);
      c.A = 255;
    } else {
      c.R = static_cast<uint8_t>(d[0] * 16 + d[1]);
      c.G = static_cast<uint8_t>(d[2] * 16 + d[3]);
      c.B = static_cast<uint8_t>(d[4] * 16 + d[5]);
      c.A = h.size() == 8 ? static_cast<uint8_t>(d[6] * 16 + d[7]) : 255;
    }
    return c;
  }
  std::string_view body = s;
  if (startsWith(body, "rgba(")) {
    body.remove_prefix(5);
  } else if (startsWith(body, "rgb(")) {
    body.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  // A missing closing bracket is tolerated.
  if (!body.empty() && body.back() == ')') body.remove_suffix(1);
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= body.size(); i++) {
    // Commas, spaces and the slash all separate, so "1, 2, 3" and "1 2 3 / 50%" are both read. The
    // step at i == body.size() ends the last piece, and the test below drops the empty pieces
    // between neighbouring separators.
    if (i == body.size() || body[i] == ',' || body[i] == ' ' || body[i] == '/') {
      if (i > start) pieces.push_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() < 3) return std::nullopt;
  // The alpha starts at 1, so three pieces make an opaque colour.
  double v[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < std::min<size_t>(pieces.size(), 4); i++) {
    std::string_view p = pieces[i];
    bool percent = !p.empty() && p.back() == '%';
    if (percent) p.remove_suffix(1);
    std::optional<double> n = number(p);
    if (!n) return std::nullopt;
    // A percentage is taken of 255 for a channel and of 1 for the alpha: 50% gives 127.5, cut to
    // 127 below, or an alpha of 0.5, which ends as 128.
    v[i] = percent ? (i < 3 ? *n * 255 / 100 : *n / 100) : *n;
  }
  if (v[3] <= 0) return std::nullopt;
  ui::Color c;
  // Clamped before the cast, since converting a double outside the range of uint8_t is undefined.
  c.R = static_cast<uint8_t>(std::clamp(v[0], 0.0, 255.0));
  c.G = static_cast<uint8_t>(std::clamp(v[1], 0.0, 255.0));
  c.B = static_cast<uint8_t>(std::clamp(v[2], 0.0, 255.0));
  double a = std::min(v[3], 1.0);
  c.A = a >= 1 ? 255 : static_cast<uint8_t>(a * 255 + 0.5);
  return c;
}

// ---- writer ----

namespace detail {

std::string cssFamily(std::string_view family) {
  // Always a quoted string, so that no family name can end the declaration or add another.
  std::string out = "'";
  for (auto [r, size] : base::Runes(family)) {
    if (r == '\'' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (r < 0x20 || r == 0x7F) {
      // The space ends the hexadecimal escape. Without it a line break followed by "b" would be
      // written as \ab and read as one other character.
      out += fmt::format("\\{:x} ", static_cast<uint32_t>(r));
    } else {
      base::AppendRune(out, r);
    }
  }
  return out + "'";
}

}  // namespace detail

namespace {

void writeRun(std::string& out, const Run& r) {
  const Attributes& a = r.Attributes;
  // An attachment is written as an img alone: the run's text, styles and tags are left out.
  if (a.Attachment) {
    auto [w, h] = a.Attachment->size();
    out += "<img src=\"";
    escape(out, safeLink(a.Attachment->URL));
    out += "\" alt=\"";
    escape(out, a.Attachment->Name);
    // Adding a half before the cast rounds to whole pixels, so 12.5 is written as 13.
    out += fmt::format("\" width=\"{}\" height=\"{}\">", static_cast<int64_t>(w + 0.5f),
                       static_cast<int64_t>(h + 0.5f));
    return;
  }
  std::vector<std::string> decls;
  if (!a.Font.empty()) decls.push_back("font-family:" + detail::cssFamily(a.Font));
  if (a.Size > 0 && std::isfinite(a.Size)) decls.push_back(fmt::format("font-size:{:.4g}px", a.Size));
  if (a.Color.A != 0) decls.push_back("color:" + cssColor(a.Color));
  if (a.Background.A != 0) decls.push_back("background-color:" + cssColor(a.Background));
  // 700 is written as a b element below, and 400 needs no declaration.
  if (a.Weight > 0 && a.Weight != 400 && a.Weight != 700) {
    decls.push_back(fmt::format("font-weight:{}", a.Weight));
  }
  std::vector<const char*> tags;
  if (a.Weight == 700) tags.push_back("b");
  if (a.Italic) tags.push_back("i");
  if (a.Underline) tags.push_back("u");
  if (a.Strikethrough) tags.push_back("s");
  if (a.Code) tags.push_back("code");
  if (!decls.empty()) {
    std::string joined;
    // The declarations are joined first and escaped for HTML as a whole. The quotes that cssFamily
    // puts around a family name become entities, which the HTML parser turns back before the style
    // is read as CSS.
    for (size_t i = 0; i < decls.size(); i++) joined += (i ? ";" : "") + decls[i];
    out += "<span style=\"";
    escape(out, joined);
    out += "\">";
  }
  for (const char* t : tags) out += fmt::format("<{}>", t);
  escape(out, r.Text);
  // Closed in reverse order, so that the elements nest.
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) out += fmt::format("</{}>", *it);
  if (!decls.empty()) out += "</span>";
}

// Neighbouring runs with the same link share one a element, so a link with a bold word in it stays
// one link. A link that safeLink refuses costs only the a element; its text is still written.
void writeRuns(std::string& out, const std::vector<Run>& runs) {
  for (size_t i = 0; i < runs.size();) {
    std::string link = safeLink(runs[i].Attributes.Link);
    if (link.empty()) {
      writeRun(out, runs[i++]);
      continue;
    }
    out += "<a href=\"";
    escape(out, link);
    out += "\">";
    const std::string& raw = runs[i].Attributes.Link;
    while (i < runs.size() && runs[i].Attributes.Link == raw) writeRun(out, runs[i++]);
    out += "</a>";
  }
}

const char* alignAttr(ui::Align a) {
  if (a == 1) return " style=\"text-align:center\"";
  if (a == 2) return " style=\"text-align:right\"";
  return "";
}

// Every list in `lists` has one item open, so the item is closed together with its list.
void closeList(std::string& out, std::vector<const char*>& lists) {
  out += fmt::format("</li></{}>", lists.back());
  lists.pop_back();
}

void writeBlocks(std::string& out, const std::vector<Paragraph>& ps) {
  // The tags of the open lists, outermost first. A paragraph at indent 0 sits in the first list,
  // one at indent 1 in the second; the item written last stays open, so that a deeper list can go
  // inside it.
  std::vector<const char*> lists;
  for (size_t i = 0; i < ps.size();) {
    const ParagraphStyle& st = ps[i].Style;
    if (st.List == ListNone || st.Quote) {
      while (!lists.empty()) closeList(out, lists);
    }
    const char* align = alignAttr(st.Align);
    if (st.Quote) {
      std::vector<Paragraph> quoted;
      for (; i < ps.size() && ps[i].Style.Quote; i++) {
        quoted.push_back(ps[i]);
        // The copies lose the flag before the recursive call; with it still set, the call would
        // find the same quote again and never end.
        quoted.back().Style.Quote = false;
      }
      out += "<blockquote>";
      writeBlocks(out, quoted);
      out += "</blockquote>";
      continue;
    }
    if (st.List != ListNone) {
      const char* tag = st.List == ListNumber ? "ol" : "ul";
      size_t level = static_cast<size_t>(std::max<int64_t>(st.Indent, 0));
      // A list of the other kind at this level cannot take the item, so it and the deeper ones are
      // closed. The outer lists stay open.
      if (lists.size() > level && std::string_view(lists[level]) != tag) {
        while (lists.size() > level) closeList(out, lists);
      }
      if (lists.size() < level + 1) {
        // Opens the levels that are missing, with an item around each inner list: indent 2 with no
        // list open gives ul, li, ul, li, ul. The reader makes no paragraphs of those wrapping
        // items, as nothing in them begins one.
        while (lists.size() < level + 1) {
          out += fmt::format("<{}>", tag);
          lists.push_back(tag);
          if (lists.size() < level + 1) out += "<li>";
        }
      } else {
        while (lists.size() > level + 1) closeList(out, lists);
        // Only now is the previous item at this level known to hold no further nested list.
        out += "</li>";
      }
      out += fmt::format("<li{}>", align);
      // The reader turns the checkbox back into a task paragraph and drops the space written after
      // it.
      if (st.List == ListTask) {
        out += st.Checked ? "<input type=\"checkbox\" checked disabled> "
                          : "<input type=\"checkbox\" disabled> ";
      }
      writeRuns(out, ps[i].Runs);
      i++;
      continue;
    }
    if (st.CodeBlock) {
      // Neighbouring code paragraphs share one pre element, a line each, which the reader splits
      // again at the line breaks. Only their text is written, without run attributes.
      out += "<pre><code>";
      for (size_t first = i; i < ps.size() && ps[i].Style.CodeBlock && !ps[i].Style.Quote &&
                             ps[i].Style.List == ListNone;
           i++) {
        if (i > first) out += "\n";
        for (const Run& r : ps[i].Runs) escape(out, r.Text);
      }
      out += "</code></pre>";
      continue;
    }
    // Headings deeper than 6 are written as h6, the deepest HTML has.
    std::string tag = st.Heading <= 0 ? "p" : fmt::format("h{}", std::min<int64_t>(st.Heading, 6));
    out += fmt::format("<{}{}>", tag, align);
    // The br keeps an empty paragraph visible in a browser, and the reader counts the two together
    // as one paragraph.
    if (ps[i].Runs.empty()) out += "<br>";
    writeRuns(out, ps[i].Runs);
    out += fmt::format("</{}>", tag);
    i++;
  }
  while (!lists.empty()) closeList(out, lists);
}

}  // namespace

std::string Text::HTML() const {
  std::vector<Paragraph> ps;
  Paragraphs([&](int64_t, const Paragraph& p) {
    ps.push_back(p);
    return true;
  });
  std::string out = "<meta charset=\"utf-8\">";
  writeBlocks(out, ps);
  return out;
}

// ---- reader ----

namespace {

// These elements only end the paragraph before them and their own. Headings, quotes, pre and list
// items also change the style and have their own branches in enter.
bool isBlock(std::string_view t) {
  static constexpr std::string_view blocks[] = {
      "p",      "div",    "section", "article", "main",   "nav",        "header", "footer",
      "aside",  "address", "center", "figure",  "figcaption", "dt",     "dd",     "tr"};
  return std::find(std::begin(blocks), std::end(blocks), t) != std::end(blocks);
}

bool isHeadingTag(std::string_view t) { return t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6'; }

struct htmlBuilder {
  // Paragraphs go into the Text as they end; empty ones wait until a paragraph with text
  // follows, since empty paragraphs at the end are dropped.
  detail::textBuilder out;
  // Kept in order, and written out by flush just before the next paragraph that has runs.
  std::vector<Paragraph> pendingEmpty;
  size_t made = 0;  // paragraphs ended so far
  Paragraph cur;
  bool open = false;
  // True at the start of a paragraph and after a blank: the next blank is then dropped. It
  // outlives a run, so "a " followed by a bold " b" keeps one space.
  bool space = true;
  std::vector<ListKind> lists;
  // The style the next paragraph begins with. begin copies it, so a later change does not reach a
  // paragraph already open.
  ParagraphStyle style;
  // How many pre elements are open; above zero, text keeps its blanks and its line breaks end
  // paragraphs.
  int pre = 0;

  // The paragraph's run list is kept from one paragraph to the next: a paste of many short
  // paragraphs then allocates none for each.
  void begin() {
    cur.Style = style;
    cur.Runs.clear();
    if (cur.Runs.capacity() == 0) cur.Runs.reserve(4);
    open = true;
  }

  void flush() {
    // With no paragraph open this does nothing, so enter and leave can call it at every block
    // boundary without making empty paragraphs.
    if (!open) return;
    made++;
    // A blank at the end of a paragraph is not shown in HTML. A run that held nothing else goes
    // too, which can leave the paragraph empty.
    if (pre == 0 && !cur.Runs.empty()) {
      std::string& t = cur.Runs.back().Text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      if (t.empty()) cur.Runs.pop_back();
    }
    if (cur.Runs.empty()) {
      pendingEmpty.push_back(std::move(cur));
    } else {
      for (const Paragraph& p : pendingEmpty) out.Add(p);
      pendingEmpty.clear();
      out.Add(cur);
    }
    cur.Runs.clear();
    open = false;
    space = true;
  }

  void append(std::string s, const Attributes& a) {
    if (!open) begin();
    cur.Runs.push_back(Run{std::move(s), a});
  }

  void text(std::string_view s, const Attributes& a) {
    if (pre > 0) {
      size_t start = 0;
      for (bool first = true;; first = false) {
        size_t nl = s.find('\n', start);
        std::string_view piece = s.substr(start, nl == std::string_view::npos ? nl : nl - start);
        if (!first) {
          // Beginning a paragraph first keeps blank lines: "a\n\nb" gives "a", an empty paragraph
          // and "b". A line break at the very end adds none, as no paragraph is begun for the
          // empty piece after it.
          if (!open) begin();
          flush();
        }
        if (!piece.empty()) append(std::string(piece), a);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
      }
      return;
    }
    std::string out;
    out.reserve(s.size());
    for (auto [r, size] : base::Runes(s)) {
      if (r == '\t' || r == '\n' || r == '\f' || r == '\r' || r == ' ') {
        if (!space) out += ' ';
        space = true;
      } else if (r == 0xA0) {
        // A no-break space becomes an ordinary space but does not collapse with its neighbours.
        out += ' ';
        space = false;
      } else {
        if (r < 0x80) {
          out += static_cast<char>(r);
        } else {
          base::AppendRune(out, r);
        }
        space = false;
      }
    }
    if (out.empty()) return;
    if (!open) begin();
    if (cur.Runs.empty()) {
      size_t n = out.find_first_not_of(' ');
      // The paragraph stays open here, so a p that holds just a no-break space still ends as an
      // empty paragraph.
      if (n == std::string::npos) return;
      out.erase(0, n);
    }
    // Text split only by markup that changes nothing joins the run before it.
    if (!cur.Runs.empty() && cur.Runs.back().Attributes == a) {
      cur.Runs.back().Text += out;
      return;
    }
    append(std::move(out), a);
  }
};

// "12", " 12px " → 12; anything else, or outside (0, 100000], → 0.
float imageSide(std::string_view v) {
  std::string s = lowerTrim(v);
  if (s.size() >= 2 && s.ends_with("px")) s.resize(s.size() - 2);
  std::optional<double> n = number(s);
  if (!n || *n <= 0 || *n > 100000) return 0;
  return static_cast<float>(*n);
}

bool smallImage(std::string_view bytes) {
  // The size comes from the header alone, so an oversized picture is turned away before anything
  // is decoded.
  auto size = image::HeaderSize(image::Sniff(bytes), bytes);
  if (!size) return false;
  auto [w, h] = *size;
  // Dividing the limit by h avoids the product w * h, which could overflow with sizes taken from a
  // header.
  return w >= 1 && h >= 1 && w <= kMaxPicturePixels / h;
}

// Declarations apply in order, so a later one wins; names not listed here are ignored. `block` is
// null for inline elements, which then have no say in the alignment.
void applyCSS(std::string_view css, Attributes& a, ParagraphStyle* block) {
  size_t start = 0;
  while (start <= css.size()) {
    size_t semi = css.find(';', start);
    std::string_view decl = css.substr(start, semi == std::string_view::npos ? semi : semi - start);
    start = semi == std::string_view::npos ? css.size() + 1 : semi + 1;
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = lowerTrim(decl.substr(0, colon));
    std::string value = lowerTrim(decl.substr(colon + 1));
    if (value.ends_with("!important")) value = lowerTrim(value.substr(0, value.size() - 10));
    if (value.ends_with(";")) value.pop_back();
    if (name == "font-style") {
      // Any other value clears the flag, so "normal" inside an i element switches italic off.
      a.Italic = value == "italic" || value == "oblique";
    } else if (name == "font-weight") {
      if (value == "bold" || value == "bolder") {
        a.Weight = 700;
      } else if (value == "normal" || value == "lighter") {
        a.Weight = 0;
      } else {
        int64_t w = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), w);
        // The reader knows just regular and bold: 500 becomes 0, and 600 becomes 700. A value that
        // is not a whole number leaves the weight as it was.
        if (ec == std::errc() && end == value.data() + value.size()) a.Weight = w < 600 ? 0 : 700;
      }
    } else if (name == "text-decoration" || name == "text-decoration-line") {
      if (value == "none") {
        a.Underline = false;
        a.Strikethrough = false;
      }
      if (value.find("underline") != std::string::npos) a.Underline = true;
      if (value.find("line-through") != std::string::npos) a.Strikethrough = true;
    } else if (name == "text-align" && block) {
      if (value == "center") block->Align = 1;
      if (value == "right" || value == "end") block->Align = 2;
      if (value == "left" || value == "start" || value == "justify") block->Align = 0;
    }
  }
}

std::shared_ptr<Attachment> picture(const html::Node& n) {
  auto att = std::make_shared<Attachment>();
  att->Name = n.Attr("alt");
  std::string_view src = n.Attr("src");
  att->URL = safeLink(src);
  att->Width = imageSide(n.Attr("width"));
  att->Height = imageSide(n.Attr("height"));
  size_t b64 = src.find(";base64,");
  // safeLink has already emptied a data: URL, so such a picture survives only as the decoded
  // image. Its name and size are kept even when decoding fails.
  if (startsWith(src, "data:") && b64 != std::string_view::npos) {
    auto bytes = base::Base64Decode(src.substr(b64 + 8));
    if (bytes && smallImage(*bytes)) {
      auto bm = DecodeBitmap(std::move(*bytes));
      if (bm) {
        att->Image = *bm;
        att->URL.clear();
      }
    }
  }
  return att;
}

// Elements read as nothing, their content included.
bool skipped(std::string_view t) {
  return t == "head" || t == "title" || t == "script" || t == "style" || t == "noscript" ||
         t == "template";
}

// One element or text being read; children are visited from `next` on.
struct frame {
  const html::Node* node;
  // Each frame has its own copy, so inline formatting ends with its element and leave has nothing
  // to undo for it.
  Attributes attrs;
  // The builder's style before the element, which leave puts back for blocks and lists.
  ParagraphStyle saved;
  const html::Node* next = nullptr;
  bool block = false;
  bool list = false;
  bool pre = false;
  size_t made = 0;  // block: the builder's paragraph count when it began
};

// What entering an element does; false when its children are not read.
bool enter(htmlBuilder& b, frame& f) {
  const html::Node& n = *f.node;
  std::string_view t = n.Tag();
  f.saved = b.style;
  Attributes& a = f.attrs;
  if (t == "a") {
    a.Link = safeLink(n.Attr("href"));
  } else if (t == "b" || t == "strong") {
    a.Weight = 700;
  } else if (t == "i" || t == "em" || t == "dfn" || t == "cite") {
    a.Italic = true;
  } else if (t == "u" || t == "ins") {
    a.Underline = true;
  } else if (t == "s" || t == "strike" || t == "del") {
    a.Strikethrough = true;
  } else if (t == "tt" || t == "samp" || t == "kbd" || t == "code") {
    // Inside pre the paragraph is already a code block, so the writer's pre and code pair does not
    // also mark the characters.
    if (b.pre == 0) a.Code = true;
  } else if (t == "br") {
    // A br ends the current line, or makes an empty one when none is open: "a<br>b" gives two
    // paragraphs, and a br on its own gives an empty one.
    if (!b.open) b.begin();
    b.flush();
    return false;
  } else if (isBlock(t)) {
    b.flush();
    f.block = true;
    // Taken after the flush, so that the paragraph which that ended is not counted as one of this
    // element's.
    f.made = b.made;
  } else if (isHeadingTag(t)) {
    b.flush();
    // Builds a fresh style, so a heading inside a list item loses the list and the indent but
    // keeps the alignment and the quote.
    b.style = ParagraphStyle{.Heading = t[1] - '0', .Align = b.style.Align, .Quote = b.style.Quote};
    f.block = true;
  } else if (t == "blockquote") {
    b.flush();
    b.style.Quote = true;
    f.block = true;
  } else if (t == "pre") {
    b.flush();
    b.style = ParagraphStyle{.Indent = b.style.Indent, .Quote = b.style.Quote, .CodeBlock = true};
    f.block = true;
    f.pre = true;
    b.pre++;
  } else if (t == "ul" || t == "ol") {
    b.flush();
    b.lists.push_back(t == "ul" ? ListBullet : ListNumber);
    f.list = true;
    return true;  // no style attribute
  } else if (t == "li") {
    b.flush();
    // The innermost open list gives the kind, and the depth gives the indent: 0 in an outer list,
    // 1 in one nested inside it. An item outside any list becomes a bullet at indent 0.
    b.style = ParagraphStyle{.List = b.lists.empty() ? ListBullet : b.lists.back(),
                             .Indent = std::max<int64_t>(static_cast<int64_t>(b.lists.size()) - 1, 0),
                             .Align = b.style.Align,
                             .Quote = b.style.Quote};
    f.block = true;
  } else if (t == "td" || t == "th") {
    // Separates the cells of a row; the text call drops the space before the first cell, where the
    // paragraph has just begun.
    b.text(" ", a);
  } else if (t == "input") {
    if (lowerTrim(n.Attr("type")) == "checkbox") {
      if (!b.open) b.begin();
      // Changes the open paragraph and not the builder's style, so later paragraphs of the same
      // item do not become tasks.
      b.cur.Style.List = ListTask;
      b.cur.Style.Checked = n.Has("checked");
      b.space = true;
    }
    return false;
  } else if (t == "img") {
    Attributes pic = a.extending();
    pic.Attachment = picture(n);
    b.append("\xEF\xBF\xBC", pic);
    // A blank after a picture must survive, as it would after a letter.
    b.space = false;
    return false;
  } else if (skipped(t)) {
    return false;
  }
  // Applied after the tag's own effect, so that the style attribute wins: a b element with
  // font-weight:normal is not bold.
  applyCSS(n.Attr("style"), a, f.block ? &b.style : nullptr);
  if (f.block) {
    // The align attribute is read last, so its "center" or "right" overrides a text-align in the
    // style.
    std::string align = lowerTrim(n.Attr("align"));
    if (align == "center") b.style.Align = 1;
    if (align == "right") b.style.Align = 2;
  }
  return true;
}

void leave(htmlBuilder& b, const frame& f) {
  if (f.list) {
    b.lists.pop_back();
    b.flush();
    b.style = f.saved;
    return;
  }
  if (f.pre) b.pre--;
  if (!f.block) return;
  // An empty <p> is an empty paragraph, but one that already ended a paragraph inside it
  // (<p><br></p>, as the writer puts an empty paragraph) is not a second one.
  if (f.node->Tag() == "p" && !b.open && b.pre == 0 && b.made == f.made) b.begin();
  b.flush();
  b.style = f.saved;
}

// Reads a child of an element whose attributes are `inherited`: a frame for it is pushed when
// it is an element whose children are to be read.
void visit(htmlBuilder& b, const html::Tree& tree, std::vector<frame>& stack, const html::Node* c,
           const Attributes& inherited) {
  if (c->Kind == html::Kind::Text) {
    b.text(c->Data(), inherited);
    return;
  }
  // The attributes are copied before the push below. `inherited` may refer to a frame of this same
  // stack, which push_back can move.
  frame child{c, inherited, {}, tree.First(c), false, false, false, 0};
  // Nothing is pushed when enter returns false, so leave is not called: those branches must not
  // change the builder's style, lists or pre count.
  if (c->Kind == html::Kind::Element && !enter(b, child)) return;
  stack.push_back(std::move(child));
}

// Reads the frames above `base` to their ends.
void drain(htmlBuilder& b, const html::Tree& tree, std::vector<frame>& stack, size_t base) {
  while (stack.size() > base) {
    frame& f = stack.back();
    if (!f.next) {
      if (f.node->Kind == html::Kind::Element) leave(b, f);
      stack.pop_back();
      continue;
    }
    const html::Node* c = f.next;
    // The frame moves on before visit is called, since visit may push to the stack and leave `f`
    // dangling.
    f.next = tree.Next(c);
    visit(b, tree, stack, c, f.attrs);
  }
}

// Called once after the last frame is left, as text outside any block can leave a paragraph open.
void finish(htmlBuilder& b) {
  b.flush();
  // Empty paragraphs at the end are dropped, unless there is nothing else.
  if (b.out.Empty() && !b.pendingEmpty.empty()) b.out.Add(b.pendingEmpty.front());
}

// Reads a tree while the parser builds it, taking out what it has read: a large paste then
// never holds its whole tree beside the text. Its frames are the elements entered, whose
// children are read from the first one left in the tree.
struct streamReader {
  htmlBuilder b;
  std::vector<frame> stack;
  std::vector<frame> whole;  // a settled subtree's frames
  struct seen {
    // Only compared, never followed. Together with the count it shows whether the element's
    // attributes are still those that enter read.
    const void* attrs;
    size_t count;
  };
  std::vector<seen> attrs;  // of each frame's element when it was entered
  bool started = false;
  // An element read had its attributes grown after: the reading is not the tree's.
  bool revised = false;

  // done: the parse is over, and everything is settled.
  void read(html::Tree& tree, bool done) {
    // The parser calls this again and again; the stack keeps the place between calls, and the root
    // goes on it once.
    if (!started) {
      started = true;
      stack.push_back(frame{tree.Root(), {}, {}, nullptr, false, false, false, 0});
      attrs.push_back({nullptr, 0});
    }
    while (!stack.empty()) {
      frame& f = stack.back();
      // What has been read is taken out of the tree, so the first child left is the next one to
      // read.
      html::Node* c = tree.First(f.node);
      if (!c) {
        // The document takes its html element and the comments after it until the end.
        if (!done && (stack.size() == 1 || !tree.Settled(f.node))) return;
        html::Node* n = const_cast<html::Node*>(f.node);
        if (n->Kind == html::Kind::Element) {
          const seen& s = attrs.back();
          if (s.attrs != n->Attrs().data() || s.count != n->Attrs().size()) revised = true;
          leave(b, f);
        }
        stack.pop_back();
        attrs.pop_back();
        // Taken out only after leave, which still asks for the node's tag. The root has no parent
        // frame and stays.
        if (!stack.empty()) takeOut(tree, n, done);
        continue;
      }
      // A settled child is read to its end in one go, by the same visit and drain that walkTree
      // uses; `whole` is empty again afterwards.
      if (done || tree.Settled(c)) {
        visit(b, tree, whole, c, f.attrs);
        drain(b, tree, whole, 0);
        takeOut(tree, c, done);
        continue;
      }
      // A child that is not settled is entered early only when it is a placed element. Anything
      // else waits for a later call.
      if (c->Kind != html::Kind::Element || !tree.Placed(c)) return;
      frame child{c, f.attrs, {}, nullptr, false, false, false, 0};
      if (!enter(b, child)) {
        takeOut(tree, c, done);  // skipped whatever it holds
        continue;
      }
      // Pushed together with the frame below, as `attrs` and `stack` must stay the same length.
      attrs.push_back({c->Attrs().data(), c->Attrs().size()});
      stack.push_back(std::move(child));
    }
  }

  static void takeOut(html::Tree& tree, html::Node* n, bool done) {
    if (done) {
      tree.detach(n);  // the tree is freed whole next
    } else {
      tree.Take(n);
    }
  }
};

}  // namespace

namespace detail {

Text parseHTML(std::string_view src, int64_t maxBytes, int64_t maxDepth, int64_t readEvery) {
  const html::Limits limits{maxBytes, maxDepth};
  {
    // Lives in a block of its own, so that a reading given up as revised is freed before the
    // second parse starts.
    streamReader r;
    auto tree = html::Parse(src, limits, [&](html::Tree& t) { r.read(t, false); }, readEvery);
    // Parse errors are normal in pasted HTML and still give a tree; only the caps fail.
    if (!tree) return NewText(src);
    r.read(**tree, true);
    // Known only after the last read, because leave time is when the attributes are compared.
    if (!r.revised) {
      tree->reset();  // freed before the rope is built: a large paste then peaks lower
      finish(r.b);
      return r.b.out.Finish();
    }
  }
  // A later html or body start tag gave attributes to an element already read: read the
  // whole tree instead.
  auto tree = html::Parse(src, limits);
  // Past the size or depth limits the source is kept as plain text, tags and all, so nothing
  // pasted is lost.
  if (!tree) return NewText(src);
  return walkTree(**tree).Finish();
}

Text readTree(const html::Tree& tree) { return walkTree(tree).Finish(); }

// Reads a finished tree without changing it. The result still needs Finish, which both callers
// call.
detail::textBuilder walkTree(const html::Tree& tree) {
  htmlBuilder b;
  std::vector<frame> stack;
  stack.push_back(frame{tree.Root(), {}, {}, tree.First(tree.Root()), false, false, false, 0});
  drain(b, tree, stack, 0);
  finish(b);
  return std::move(b.out);
}

}  // namespace detail

Text ParseHTML(std::string_view src) { return detail::parseHTML(src, kMaxHTMLBytes, kMaxHTMLDepth); }

}  // namespace vexo::ui::richtext
