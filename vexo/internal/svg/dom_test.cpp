/*
 * Feeds short documents and style sheets to the reader and checks the resulting tree, error text
 * and cascade. Documents expected to parse go through the parse helper, while failing ones call
 * parseXML directly so that the message can be compared. Style results are read back through last,
 * which relies on props being in increasing precedence. Some cases push the limits on depth,
 * element count and cascade work.
 */
#include "vexo/internal/svg/dom.h"

#include <gtest/gtest.h>

#include "vexo/internal/svg/style.h"

namespace vexo::svg::detail {
namespace {

// A failure is recorded with EXPECT because the fatal ASSERT form cannot be used in a function
// that returns a value; the caller then gets null.
std::unique_ptr<elem> parse(std::string_view s) {
  auto r = parseXML(s);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? std::move(*r) : nullptr;
}

// The value of the last declaration of a property in an element's props.
std::string last(const elem& e, std::string_view name) {
  std::string v;
  for (auto* d : e.props)
    if (d->name == name) v = d->value;
  return v;
}

TEST(XML, Roots) {
  EXPECT_EQ(parse("<s:svg xmlns:s='http://www.w3.org/2000/svg'/>")->name, "svg");
  // Content after the first root is not added to it, and a foreign default namespace does not stop
  // the element from being taken as svg.
  EXPECT_EQ(parse("<svg xmlns='urn:other'><g/></svg><rect/>")->kids.size(), 1u);
  auto bad = parseXML("<html><svg/></html>");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "svg: no svg element");
  EXPECT_EQ(parseXML("").error().Message(), "svg: no svg element");
  EXPECT_EQ(parseXML("<!-- only -->").error().Message(), "svg: no svg element");
}

TEST(XML, Errors) {
  // An unfinished tag, comment or quote, a byte that is not UTF-8, a name starting with a digit, a
  // space between / and >, a missing end tag and a < inside a value are all refused.
  for (const char* bad : {"<svg><g", "<svg><!-- x", "<svg a='1></svg>", "<svg>\xff</svg>", "<svg><1/></svg>",
                          "<svg><g/ ></svg>", "<svg>", "<svg a='<'/>"}) {
    auto r = parseXML(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().Message().rfind("svg: ", 0), 0u) << r.error().Message();
  }
}

TEST(XML, LenientForms) {
  auto root = parse("<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'b'>]>"
                    "<svg w=5 hidden><g id='&a;&lt;&#65;&#x42;'></G></g></svg>");
  EXPECT_EQ(root->attr("w"), "5");
  EXPECT_EQ(root->attr("hidden"), "hidden");
  ASSERT_EQ(root->kids.size(), 1u);
  EXPECT_EQ(root->kids[0]->attr("id"), "&a;<AB");
}

TEST(XML, HrefAndLatin1) {
  // The plain href wins over the prefixed one in either order of appearance.
  for (const char* s : {"<svg xmlns:xlink='x'><use href='#a' xlink:href='#b'/></svg>",
                        "<svg xmlns:xlink='x'><use xlink:href='#b' href='#a'/></svg>"}) {
    EXPECT_EQ(parse(s)->kids[0]->attr("href"), "#a");
  }
  EXPECT_EQ(parse("<svg xmlns:xlink='x'><use xlink:href='#b' xlink:title='t'/></svg>")->kids[0]->attrs.size(), 1u);
  auto latin = parse("<?xml version='1.0' encoding='ISO-8859-1'?><svg id='\xe9'/>");
  EXPECT_EQ(latin->attr("id"), "\xc3\xa9");
}

TEST(XML, DepthAndCountLimits) {
  std::string deep = "<svg>";
  for (int i = 0; i < 300; i++) deep += "<g>";
  for (int i = 0; i < 300; i++) deep += "</g>";
  deep += "<rect/></svg>";
  auto root = parse(deep);
  int depth = 0;
  for (elem* e = root.get(); !e->kids.empty(); e = e->kids[0].get()) depth++;
  EXPECT_EQ(depth, 255);  // 256 open at once, the root included
  EXPECT_EQ(root->kids.size(), 2u);  // the rect after the dropped subtree is kept

  std::string many = "<svg>";
  // Together with the root this makes one element more than kMaxElements.
  for (int i = 0; i < kMaxElements; i++) many += "<g/>";
  many += "</svg>";
  auto r = parseXML(many);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "svg: too many elements");
}

TEST(CSS, SelectorsAndPrecedence) {
  auto root = parse(
      "<svg><style>g path, .a:hover, #b { fill: red }"
      " #a { fill: blue } .b.c { fill: green; stroke: black !important }"
      " @media print { rect { fill: red } } rect { fill: blue } /* x */"
      " * { stroke-width: 3 } path { stroke-width: 4 }</style>"
      "<style type='text/less'>rect { fill: pink }</style>"
      "<path id='a' class='b c b' Fill='red' fill='yellow' style='stroke: white'/>"
      "<rect/><circle id='b'/></svg>");
  // The two style elements are kids 0 and 1, so the shapes start at 2.
  const elem& path = *root->kids[2];
  // #a beats the later .b.c because an id outweighs any two classes.
  EXPECT_EQ(last(path, "fill"), "blue");
  EXPECT_EQ(last(path, "stroke"), "white");
  EXPECT_EQ(last(path, "stroke-width"), "4");
  EXPECT_EQ(path.props.front()->value, "yellow");  // presentation attribute first
  EXPECT_EQ(last(*root->kids[3], "fill"), "blue");
  // Only #b of its selector list is usable; the rejected selectors beside it do not discard the
  // rule.
  EXPECT_EQ(last(*root->kids[4], "fill"), "red");

  selector s;
  EXPECT_FALSE(parseSelector("g path", s));
  EXPECT_FALSE(parseSelector("a:hover", s));
  ASSERT_TRUE(parseSelector("rect.a#b#c", s));
  // Two ids, one class and one tag: 2 * 10000 + 100 + 1.
  EXPECT_EQ(s.spec, 20101);
  EXPECT_EQ(s.id, "c");
  auto decls = parseDecls("FILL: red; stroke:; fill-opacity : 0.5 ; bogus: 1; x");
  ASSERT_EQ(decls.size(), 2u);
  EXPECT_EQ(decls[0].name, "fill");
  EXPECT_EQ(parseCSS("rect { fill: red; /* open").size(), 1u);
  EXPECT_TRUE((*parseCSS("rect { fill: red; /* open")[0].decls)[0].value == "red");
  // A closed comment becomes a space, so it still separates tokens; an open one runs to the end.
  EXPECT_EQ(stripComments("a/*x*/b/*"), "a b");
}

TEST(CSS, CascadeWorkIsBounded) {
  // Thousands of universal rules on many elements: the cascade stops applying rules once its
  // work budget is spent, and each element keeps only its declarations of highest precedence.
  std::string css;
  for (int i = 0; i < 5000; i++) css += "* { fill: red; stroke: blue }\n";
  std::string doc = "<svg><style>" + css + "</style>";
  // Even 4096 rules on 5000 elements would need about 20 million checks, well over the budget of 1
  // << 23.
  for (int i = 0; i < 5000; i++) doc += "<rect style='fill: green'/>";
  doc += "</svg>";
  auto root = parse(doc);
  for (auto& k : root->kids) {
    EXPECT_LE(k->props.size(), kMaxProps);
    if (k->name == "rect") {
      EXPECT_EQ(last(*k, "fill"), "green");
    }
  }
}

}  // namespace
}  // namespace vexo::svg::detail
