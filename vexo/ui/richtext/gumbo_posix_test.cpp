// Gumbo (libgumbo, Debian) as an oracle, in process: the reader walks gumbo's tree and ours
// over the HTML corpus and must make the same rich text; and what the writer makes of random,
// hostile values parses (with gumbo) into no element, attribute or declaration that the value
// did not ask for.
#include <gtest/gtest.h>
#include <gumbo.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "vexo/internal/html/corpus_test.h"
#include "vexo/internal/html/tree.h"
#include "vexo/ui/richtext/html.h"

namespace vexo::ui::richtext {
namespace {

// Gumbo's tree as ours.
std::unique_ptr<html::Tree> convert(const GumboOutput* out) {
  // The walk keeps its own stack instead of recursing, so the nesting depth of a corpus entry does
  // not use up the call stack. Each entry pairs a gumbo node with the node of ours that its copy
  // goes under.
  auto tree = std::make_unique<html::Tree>();
  tree->make(html::Kind::Document);
  std::vector<std::pair<const GumboNode*, html::Node*>> todo;
  const GumboVector& top = out->document->v.document.children;
  // Children go on the stack last to first, because the last one pushed is popped first: A, B, C
  // are pushed as C, B, A and so appended in document order. Counting down with i-- > 0 also copes
  // with a length of zero, which an unsigned i >= 0 would not.
  for (unsigned i = top.length; i-- > 0;) todo.push_back({static_cast<const GumboNode*>(top.data[i]), tree->Root()});
  while (!todo.empty()) {
    auto [g, parent] = todo.back();
    todo.pop_back();
    html::Node* n = nullptr;
    const GumboVector* kids = nullptr;
    switch (g->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        n = tree->make(html::Kind::Text);
        tree->setData(n, g->v.text.text);
        break;
      case GUMBO_NODE_COMMENT:
        n = tree->make(html::Kind::Comment);
        tree->setData(n, g->v.text.text);
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        n = tree->make(html::Kind::Element);
        const GumboElement& e = g->v.element;
        // Gumbo has no normalised name for a tag it does not know. The name is then cut out of the
        // source text of the start tag, which keeps the case it was written in, hence the
        // lowering.
        if (e.tag == GUMBO_TAG_UNKNOWN) {
          GumboStringPiece piece = e.original_tag;
          gumbo_tag_from_original_text(&piece);
          std::string tag(piece.data, piece.length);
          for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          tree->setTag(n, tag);
        } else {
          tree->setTag(n, gumbo_normalized_tagname(e.tag));
        }
        n->NS = e.tag_namespace == GUMBO_NAMESPACE_SVG      ? html::Namespace::SVG
                : e.tag_namespace == GUMBO_NAMESPACE_MATHML ? html::Namespace::MathML
                                                            : html::Namespace::HTML;
        // The names and values are still gumbo's strings here. They stay valid because the caller
        // destroys gumbo's output only after the converted tree has been read.
        std::vector<html::AttrView> attrs;
        for (unsigned i = 0; i < e.attributes.length; i++) {
          auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
          attrs.push_back({a->name, a->value});
        }
        tree->setAttrs(n, std::span<const html::AttrView>(attrs));
        kids = &e.children;
        break;
      }
      // Any other node type is left out together with what is below it, since nothing gets pushed
      // for it.
      default: continue;
    }
    tree->append(parent, n);
    if (kids) {
      for (unsigned i = kids->length; i-- > 0;) todo.push_back({static_cast<const GumboNode*>(kids->data[i]), n});
    }
  }
  return tree;
}

// The text with attachments described by their fields, not their identity.
std::string describe(const Text& t) {
  std::string out;
  t.Paragraphs([&](int64_t, const Paragraph& p) {
    const ParagraphStyle& s = p.Style;
    // Every paragraph writes its style and a line end even without runs, so a missing or extra
    // empty paragraph makes the two descriptions differ.
    out += fmt::format("[h{} l{} c{} i{} a{} q{} code{}]", s.Heading, s.List, s.Checked, s.Indent, s.Align, s.Quote,
                       s.CodeBlock);
    for (const auto& r : p.Runs) {
      const Attributes& a = r.Attributes;
      out += fmt::format("<{}|w{} i{} u{} s{} c{} l{}", r.Text, a.Weight, a.Italic, a.Underline, a.Strikethrough,
                         a.Code, a.Link);
      if (a.Attachment) {
        // A picture counts only as present or not: each reading decodes its own bitmap, so the
        // pointers would differ even for equal text.
        out += fmt::format(" img {} {} {}x{} {}", a.Attachment->Name, a.Attachment->URL, a.Attachment->Width,
                           a.Attachment->Height, a.Attachment->Image != nullptr);
      }
      out += ">";
    }
    out += "\n";
    return true;
  });
  return out;
}

// Corpus entries where gumbo's tree differs from ours by what our parser leaves out.
const std::set<std::string> kKnown = {
    "commonmark-191",  // foster parenting
};

// ParseHTML reads our tree while it is being built, and readTree walks gumbo's finished tree. Both
// use the same builder, so a difference comes from the parser or from reading in steps, not from
// the rules for single elements.
TEST(GumboOracle, ReaderMakesTheSameText) {
  auto corpus = html::testing::ReadCorpus();
  // Without this check a corpus that was not found or was cut short would let the loop pass with
  // little or nothing compared.
  ASSERT_GT(corpus.size(), 600u);
  for (const auto& e : corpus) {
    if (kKnown.count(e.name)) continue;
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, e.html.data(), e.html.size());
    Text theirs = detail::readTree(*convert(out));
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    EXPECT_EQ(describe(ParseHTML(e.html)), describe(theirs)) << e.name << "\n" << e.html;
  }
}

// ---- the writer ----

bool isAllowed(std::string_view tag, std::string_view attr) {
  // The pairs are what writeRun, writeBlocks and Text::HTML can write. A new attribute in the
  // writer needs its pair here, or the property below fails.
  static const std::set<std::pair<std::string_view, std::string_view>> allowed = {
      {"meta", "charset"}, {"a", "href"},     {"img", "src"},    {"img", "alt"},
      {"img", "width"},    {"img", "height"}, {"span", "style"}, {"input", "type"},
      {"input", "checked"}, {"input", "disabled"}, {"p", "style"}, {"li", "style"},
      {"h1", "style"}, {"h2", "style"}, {"h3", "style"}, {"h4", "style"}, {"h5", "style"}, {"h6", "style"}};
  return allowed.count({tag, attr}) > 0;
}

// The declarations of a style attribute, split as CSS splits them (strings kept whole).
std::vector<std::string> declarations(std::string_view css) {
  // For "font-family:'a;b';color:#fff" this gives two entries, "font-family:'a;b'" and
  // "color:#fff", as the first semicolon lies inside a string.
  std::vector<std::string> out;
  std::string cur;
  char quote = 0;
  for (size_t i = 0; i < css.size(); i++) {
    char c = css[i];
    if (quote) {
      cur += c;
      // A backslash takes the next character along, so an escaped quote such as the one in 'a\'b'
      // does not end the string.
      if (c == '\\' && i + 1 < css.size()) {
        cur += css[++i];
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    if (c == ';') {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) out.push_back(cur);
  // A string left open would swallow the declarations after it, and the names checked by
  // checkElement would then mean nothing.
  RC_ASSERT(quote == 0);  // no string left open
  return out;
}

void checkElement(const GumboNode* g) {
  const GumboElement& e = g->v.element;
  // An unknown tag becomes "?", which is not in the set, so it fails the assertion below.
  std::string tag = e.tag == GUMBO_TAG_UNKNOWN ? "?" : gumbo_normalized_tagname(e.tag);
  static const std::set<std::string> tags = {"html", "head", "body", "meta", "p", "h1", "h2", "h3", "h4",
                                             "h5", "h6", "ul", "ol", "li", "input", "blockquote", "pre",
                                             "code", "a", "img", "span", "b", "i", "u", "s", "br"};
  RC_ASSERT(tags.count(tag) == 1u);
  for (unsigned i = 0; i < e.attributes.length; i++) {
    auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    RC_ASSERT(isAllowed(tag, a->name));
    if (std::string_view(a->name) == "href" || std::string_view(a->name) == "src") {
      // safeLink returns an accepted link trimmed and otherwise unchanged, so applying it again
      // must change nothing. A refused scheme would come back empty and differ.
      RC_ASSERT(safeLink(a->value) == a->value);
    }
    if (std::string_view(a->name) == "style") {
      std::set<std::string> seen;
      for (const std::string& d : declarations(a->value)) {
        std::string name = d.substr(0, d.find(':'));
        static const std::set<std::string> names = {"font-family", "font-size", "color", "background-color",
                                                    "font-weight", "text-align"};
        RC_ASSERT(names.count(name) == 1u);
        // insert reports false for a name already there, so a declaration that appears twice
        // fails: a value must not be able to add a second "color", for instance.
        RC_ASSERT(seen.insert(name).second);
      }
    }
  }
}

RC_GTEST_PROP(GumboOracle, WriterAddsNothingTheValueDidNotAsk, ()) {
  // The strings hold the characters that could end a tag, an attribute, a CSS string or a
  // declaration, and links with schemes that safeLink refuses, also in mixed case and after a
  // space.
  auto hostile = rc::gen::element<std::string>(
      "Times New Roman", "x;background:url(javascript:alert(1))", "a'b\"c", "</span><script>x()</script>",
      "\\';color:red;'", "\n}\x01", "javascript:alert(1)", " JaVaScRiPt:x", "http://e.com/?a=1&b=\"2\"",
      "data:text/html,<b>", "");
  std::vector<Paragraph> ps;
  int n = *rc::gen::inRange(1, 5);
  for (int i = 0; i < n; i++) {
    Paragraph p;
    // The upper bound of inRange is exclusive: headings run from 0 to 6, and alignments from 0 to
    // 3, of which alignAttr writes only 1 and 2.
    p.Style.Heading = *rc::gen::inRange<int64_t>(0, 7);
    p.Style.List = *rc::gen::inRange<uint8_t>(0, 4);
    p.Style.Indent = *rc::gen::inRange<int64_t>(0, 3);
    p.Style.Quote = *rc::gen::arbitrary<bool>();
    p.Style.CodeBlock = *rc::gen::arbitrary<bool>();
    p.Style.Align = *rc::gen::inRange<uint8_t>(0, 4);
    int runs = *rc::gen::inRange(0, 4);
    for (int k = 0; k < runs; k++) {
      Attributes a;
      a.Font = *hostile;
      a.Link = *hostile;
      // Only 12.5 and 1e30 reach the output as a font-size; zero, the negative size and NaN all
      // fail the writer's test for a size above 0.
      a.Size = *rc::gen::element<float>(0, 12.5f, -1, 1e30f, std::numeric_limits<float>::quiet_NaN());
      // These reach each path of the writer: 700 makes a b element, 600 a font-weight declaration,
      // and the others write nothing.
      a.Weight = *rc::gen::element<int64_t>(0, 400, 600, 700, -5);
      a.Color = ui::Color{*rc::gen::arbitrary<uint8_t>(), 1, 2, *rc::gen::arbitrary<uint8_t>()};
      a.Italic = *rc::gen::arbitrary<bool>();
      a.Code = *rc::gen::arbitrary<bool>();
      std::string text = *hostile;
      if (*rc::gen::inRange(0, 4) == 0) {
        auto att = std::make_shared<Attachment>();
        att->URL = *hostile;
        att->Name = *hostile;
        a.Attachment = att;
        // An attachment's run carries the same single placeholder character that the reader gives
        // an img.
        text = "\xEF\xBF\xBC";
      }
      p.Runs.push_back(richtext::Run{text, a});
    }
    ps.push_back(std::move(p));
  }
  std::string out = TextOf(ps).HTML();
  GumboOutput* g = gumbo_parse_with_options(&kGumboDefaultOptions, out.data(), out.size());
  // Gumbo supplies html, head and body elements of its own, which is why checkElement accepts them
  // although the writer never writes them.
  std::vector<const GumboNode*> todo{g->root};
  while (!todo.empty()) {
    const GumboNode* node = todo.back();
    todo.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    checkElement(node);
    const GumboVector& kids = node->v.element.children;
    for (unsigned i = 0; i < kids.length; i++) todo.push_back(static_cast<const GumboNode*>(kids.data[i]));
  }
  // The nodes on the stack belong to this output, so it can go only after the walk.
  gumbo_destroy_output(&kGumboDefaultOptions, g);
}

}  // namespace
}  // namespace vexo::ui::richtext
