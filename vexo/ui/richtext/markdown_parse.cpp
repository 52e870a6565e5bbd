// ParseMarkdown: the parser's block tree laid flat into paragraphs. Containers become style
// flags and indentation; the walk keeps its own stack, so deep nesting costs no call depth.
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/strings.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/richtext/html.h"
#include "vexo/ui/richtext/markdown.h"

namespace vexo::ui::richtext {
namespace {

namespace md = vexo::ui::markdown::parser;

// Turns a parsed Markdown document into a flat list of styled paragraphs. ParseMarkdown feeds the
// source to the parser, and read() walks the resulting blocks with a stack of frames, on which
// block() and item() push containers while leaf blocks append straight to the paragraph list.
// Inline content goes through inlines(), which produces runs, and inlinePara() cuts these into
// paragraphs at line breaks. Raw inline tags are tracked by four counters kept in the reader, so
// they are reset before each separate piece of inline content.
void addMDRun(std::vector<Run>& runs, Run r) {
  // Neighbours with equal attributes are joined: the text "a", a soft break and the text "b"
  // become one run "a b". A picture is not joined, so each keeps a run of its own.
  if (!runs.empty() && !r.Attributes.Attachment && runs.back().Attributes == r.Attributes) {
    runs.back().Text += r.Text;
    return;
  }
  runs.push_back(std::move(r));
}

class mdReader {
 public:
  explicit mdReader(md::Document& d) : doc_(d) {}
  std::vector<Paragraph> read();

 private:
  // Decides how read() treats a frame's next child: children and footnote hand on the frame's
  // style, list makes each child an item, and item tells its first child from the later ones.
  enum class walk : uint8_t { children, list, item, footnote };
  // One container whose children are being read.
  struct frame {
    walk kind = walk::children;
    // Half-open range of block indices. A block's subtree follows it directly, and its Next is the
    // index just past that subtree, which is the next sibling or the parent's end.
    int64_t next = 0, end = 0;
    // Level of the enclosing list item: -1 outside lists, 0 inside an item of an outermost list.
    // Quotes and footnotes pass it on unchanged.
    int64_t depth = 0;
    ParagraphStyle style;  // handed down; for an item its own style
    ParagraphStyle cont;   // item: the style of its later children
    bool ordered = false;  // list
    bool first = true;     // item: the first child is still to come
    size_t mark = 0;       // footnote: paragraphs before it
    std::string label;
  };

  void block(int64_t i, int64_t depth, const ParagraphStyle& style);
  void item(int64_t i, int64_t depth, const ParagraphStyle& s);
  void table(int64_t i, const ParagraphStyle& style);
  void inlinePara(std::span<const md::Inline> list, const ParagraphStyle& style);
  void inlines(std::vector<Run>& out, std::span<const md::Inline> list, const Attributes& base);
  void tag(std::string_view raw, std::vector<Run>& out, const Attributes& a);
  Attributes tagged(Attributes a) const;
  void resetTags() { under_ = strike_ = bold_ = italic_ = 0; }

  md::Document& doc_;
  std::vector<Paragraph> paras_;
  std::vector<frame> stack_;
  int64_t under_ = 0, strike_ = 0, bold_ = 0, italic_ = 0;
};

std::vector<Paragraph> mdReader::read() {
  // Block 0 is the document itself, so its children start at 1. Depth -1 makes the items of an
  // outermost list come out at Indent 0.
  stack_.push_back(frame{.kind = walk::children, .next = 1, .end = doc_.Block(0).Next, .depth = -1});
  while (!stack_.empty()) {
    frame& f = stack_.back();
    if (f.next >= f.end) {
      // The label goes in when the frame closes, since only then is it known whether the note
      // produced a paragraph to carry it; a note without any loses its label. The mark is an index
      // because paras_ may reallocate as it grows.
      if (f.kind == walk::footnote && paras_.size() > f.mark) {
        auto& runs = paras_[f.mark].Runs;
        runs.insert(runs.begin(), Run{"[" + f.label + "] ", {}});
      }
      stack_.pop_back();
      continue;
    }
    const int64_t c = f.next;
    // Moves past the child's whole subtree now. If the child pushes a frame, that one walks the
    // subtree and this one resumes at the sibling.
    f.next = doc_.Block(c).Next;
    // block() may push and move the stack: copy what is needed first.
    const int64_t depth = f.depth;
    switch (f.kind) {
      case walk::children:
      case walk::footnote: block(c, depth, ParagraphStyle(f.style)); break;
      case walk::list: {
        ParagraphStyle s;
        s.List = f.ordered ? ListNumber : ListBullet;
        // The indent follows from the nesting, not from the style handed down, of which only Quote
        // is used. With "b" in a list inside item "a", a gets Indent 0 and b Indent 1.
        s.Indent = depth + 1;
        s.Quote = f.style.Quote;
        const md::Block& b = doc_.Block(c);
        if (b.Task != md::TaskNone) {
          s.List = ListTask;
          s.Checked = b.Task == md::TaskChecked;
        }
        item(c, depth + 1, s);
        break;
      }
      case walk::item: {
        const ParagraphStyle s = f.style, cont = f.cont;
        const bool first = f.first;
        // Cleared before block() runs, because a push there can leave f dangling.
        f.first = false;
        const md::Kind k = doc_.Block(c).Kind;
        if (first && (k == md::KindParagraph || k == md::KindHeading)) {
          block(c, depth, s);
        } else {
          // Another kind of first child cannot carry the marker, so an empty paragraph does. "- -
          // a" gives an empty bullet at Indent 0, then the bullet "a" at Indent 1.
          if (first) paras_.push_back(Paragraph{s, {}});
          block(c, depth, cont);
        }
        break;
      }
    }
  }
  return std::move(paras_);
}

void mdReader::item(int64_t i, int64_t depth, const ParagraphStyle& s) {
  const md::Block& b = doc_.Block(i);
  // An item without children, such as a lone "-", still shows its marker; a frame for it would add
  // nothing.
  if (b.Next == i + 1) {
    paras_.push_back(Paragraph{s, {}});
    return;
  }
  // Later children start from a fresh style without the list marker, one level deeper: 1 for an
  // item at depth 0.
  ParagraphStyle cont;
  cont.Indent = depth + 1;
  cont.Quote = s.Quote;
  stack_.push_back(frame{.kind = walk::item, .next = i + 1, .end = b.Next, .depth = depth,
                         .style = s, .cont = cont});
}

void mdReader::block(int64_t i, int64_t depth, const ParagraphStyle& style) {
  const md::Block& b = doc_.Block(i);
  switch (b.Kind) {
    case md::KindParagraph: inlinePara(doc_.Inlines(i), style); break;
    case md::KindHeading: {
      ParagraphStyle s = style;
      s.Heading = b.Level;
      inlinePara(doc_.Inlines(i), s);
      break;
    }
    case md::KindCodeBlock: {
      ParagraphStyle s = style;
      s.CodeBlock = true;
      s.Heading = 0;
      const int64_t n = doc_.LineCount(i);
      // An empty block still leaves one paragraph. Otherwise each line becomes its own paragraph,
      // and a blank line one without runs.
      if (n == 0) paras_.push_back(Paragraph{s, {}});
      for (int64_t k = 0; k < n; k++) {
        std::string line = doc_.Line(i, k).first;
        Paragraph p{s, {}};
        if (!line.empty()) p.Runs.push_back(Run{std::move(line), {}});
        paras_.push_back(std::move(p));
      }
      break;
    }
    case md::KindHTMLBlock: {
      const Text t = ParseHTML(doc_.Lines(i));
      t.Paragraphs([&](int64_t, const Paragraph& p) {
        Paragraph q = p;
        if (style.Quote) q.Style.Quote = true;
        // Indents add up: a paragraph that ParseHTML puts at 1, under a container style at 1, ends
        // at 2.
        q.Style.Indent += style.Indent;
        paras_.push_back(std::move(q));
        return true;
      });
      break;
    }
    case md::KindQuote: {
      ParagraphStyle s = style;
      // Quote is a flag, not a level, so a quote within a quote reads the same as a single one.
      s.Quote = true;
      stack_.push_back(frame{.kind = walk::children, .next = i + 1, .end = b.Next, .depth = depth, .style = s});
      break;
    }
    case md::KindList:
      stack_.push_back(frame{.kind = walk::list, .next = i + 1, .end = b.Next, .depth = depth,
                             .style = style, .ordered = b.Ordered});
      break;
    case md::KindTable: table(i, style); break;
    case md::KindFootnoteDefinition:
      stack_.push_back(frame{.kind = walk::footnote, .next = i + 1, .end = b.Next, .depth = depth,
                             .style = style, .mark = paras_.size(), .label = std::string(b.Label())});
      break;
    default: break;  // thematic breaks and math
  }
}

void mdReader::table(int64_t i, const ParagraphStyle& style) {
  for (const md::TableRow& row : doc_.Rows(i)) {
    Attributes ra;
    if (row.Header) ra.Weight = 700;
    Paragraph p{style, {}};
    // A flag is needed because p.Runs stays empty after an empty first cell, and the tab must
    // still be written to keep the columns in place.
    bool firstCell = true;
    for (int64_t cell = row.First; cell < row.Last; cell++) {
      if (!firstCell) addMDRun(p.Runs, Run{"\t", ra});
      firstCell = false;
      // A raw tag left open in one cell must not style the next.
      resetTags();
      std::vector<Run> cellRuns;
      inlines(cellRuns, doc_.Inlines(cell), ra);
      for (Run& r : cellRuns) addMDRun(p.Runs, std::move(r));
    }
    paras_.push_back(std::move(p));
  }
}

void mdReader::inlinePara(std::span<const md::Inline> list, const ParagraphStyle& style) {
  resetTags();
  std::vector<Run> runs;
  inlines(runs, list, {});
  // Where a line break splits a list item, only the first paragraph has the marker. The rest go
  // one level deeper, matching the continuation style set in item(). Outside lists the style is
  // repeated unchanged.
  ParagraphStyle next = style;
  if (style.List != ListNone) {
    next = ParagraphStyle{};
    next.Indent = style.Indent + 1;
    next.Quote = style.Quote;
  }
  Paragraph cur{style, {}};
  for (Run& r : runs) {
    std::string_view s = r.Text;
    for (;;) {
      const size_t nl = s.find('\n');
      const std::string_view piece = s.substr(0, nl);
      if (!piece.empty()) cur.Runs.push_back(Run{std::string(piece), r.Attributes});
      if (nl == std::string_view::npos) break;
      paras_.push_back(std::move(cur));
      cur = Paragraph{next, {}};
      s.remove_prefix(nl + 1);
    }
  }
  // Pushed even without runs, so an empty heading still gives a paragraph.
  paras_.push_back(std::move(cur));
}

// Only adds to what the Markdown containers set, so closing a raw tag cannot undo emphasis around
// it.
Attributes mdReader::tagged(Attributes a) const {
  if (under_ > 0) a.Underline = true;
  if (strike_ > 0) a.Strikethrough = true;
  if (bold_ > 0) a.Weight = 700;
  if (italic_ > 0) a.Italic = true;
  return a;
}

void mdReader::inlines(std::vector<Run>& out, std::span<const md::Inline> list,
                       const Attributes& base) {
  // Containers open to their Next; the stack holds the attributes inside each.
  struct open {
    int64_t end;
    Attributes a;
  };
  std::vector<open> st;
  const auto n = static_cast<int64_t>(list.size());
  // For "*a* b" the list is emphasis (Next 2), "a", " b". The emphasis is pushed at 0, "a" at 1
  // takes its attributes, and at 2 it is popped before " b" is read.
  for (int64_t i = 0; i < n;) {
    while (!st.empty() && i >= st.back().end) st.pop_back();
    const Attributes& cur = st.empty() ? base : st.back().a;
    const md::Inline& x = list[static_cast<size_t>(i)];
    // Copies cur before pushing, since cur may refer into st. It steps by one to enter the
    // children, which is why its callers continue past the step at the end of the loop.
    auto push = [&](auto&& change) {
      Attributes a = cur;
      change(a);
      st.push_back(open{x.Next, std::move(a)});
      i++;
    };
    switch (x.Kind) {
      case md::InlineKindText: addMDRun(out, Run{std::string(x.Text), tagged(cur)}); break;
      case md::InlineKindSoftBreak: addMDRun(out, Run{" ", tagged(cur)}); break;
      case md::InlineKindLineBreak: addMDRun(out, Run{"\n", tagged(cur)}); break;
      case md::InlineKindCode: {
        Attributes a = tagged(cur);
        a.Code = true;
        addMDRun(out, Run{std::string(x.Text), std::move(a)});
        break;
      }
      case md::InlineKindEmphasis: push([](Attributes& a) { a.Italic = true; }); continue;
      case md::InlineKindStrong: push([](Attributes& a) { a.Weight = 700; }); continue;
      case md::InlineKindStrikethrough: push([](Attributes& a) { a.Strikethrough = true; }); continue;
      case md::InlineKindLink: push([&](Attributes& a) { a.Link = safeLink(x.Dest()); }); continue;
      case md::InlineKindImage: {
        auto att = std::make_shared<richtext::Attachment>();
        // The children serve only as the picture's name; the step to x.Next then skips them, so
        // they do not appear as text too.
        att->Name = md::PlainText(list.subspan(size_t(i + 1), size_t(x.Next - (i + 1))));
        att->URL = safeLink(x.Dest());
        Attributes a = cur.extending();
        a.Attachment = std::move(att);
        out.push_back(Run{"\xEF\xBF\xBC", std::move(a)});
        break;
      }
      // A raw tag is no container in the list. It changes the counters, and those affect the items
      // that follow it.
      case md::InlineKindHTML: tag(x.Text, out, cur); break;
      case md::InlineKindFootnoteReference: addMDRun(out, Run{"[" + std::string(x.Text) + "]", tagged(cur)}); break;
      default: break;  // math
    }
    // Goes forward by at least one, whatever Next holds for a leaf.
    i = std::max<int64_t>(i + 1, x.Next);
  }
}

void mdReader::tag(std::string_view raw, std::vector<Run>& out, const Attributes& a) {
  std::string t(base::TrimSpace(raw));
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The size check also keeps front() off an empty string and the length t.size() - 2 from
  // wrapping around.
  if (t.size() < 2 || t.front() != '<' || t.back() != '>') return;
  std::string_view in = base::TrimSpace(std::string_view(t).substr(1, t.size() - 2));
  const bool closing = !in.empty() && in.front() == '/';
  if (closing) in.remove_prefix(1);
  std::string_view name = in.substr(0, in.find(' '));
  // "<br/>" is the self-closing spelling of "<br>".
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);
  int64_t* counter = nullptr;
  if (name == "u" || name == "ins") counter = &under_;
  else if (name == "s" || name == "del" || name == "strike") counter = &strike_;
  else if (name == "b" || name == "strong") counter = &bold_;
  else if (name == "i" || name == "em") counter = &italic_;
  else if (name == "br") {
    addMDRun(out, Run{"\n", tagged(a)});
    return;
  }
  // An unknown tag vanishes, while the text around it stays, being separate inlines.
  if (!counter) return;
  // Counts let nested tags of one sort close one at a time. The floor at 0 matters for a stray
  // closing tag: at -1, the next opening tag would only reach 0 and have no effect.
  if (closing) *counter = std::max<int64_t>(*counter - 1, 0);
  else ++*counter;
}

}  // namespace

Text ParseMarkdown(std::string_view source) {
  auto doc = markdown::parser::Document::New(markdown::parser::ExtTables | markdown::parser::ExtTaskLists |
                                             markdown::parser::ExtStrikethrough |
                                             markdown::parser::ExtAutolinks | markdown::parser::ExtFootnotes);
  doc->Set(source);
  // The reader holds a reference to the document, so doc has to live until read() returns. The
  // paragraphs own their strings and outlast it.
  std::vector<Paragraph> ps = mdReader(*doc).read();
  if (ps.empty()) return Text();
  return TextOf(ps);
}

}  // namespace vexo::ui::richtext
