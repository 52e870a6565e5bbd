#include <gtest/gtest.h>

#include "vexo/ui/markdown/parser/hostile.h"
#include "vexo/ui/markdown/view_fixture_test.h"

namespace vexo::ui::markdown {
namespace {

using testing::dumpAccess;
using testing::findNode;
using testing::viewFixture;

TEST(ViewTest, BlocksListsAndTaskBoxes) {
  viewFixture f(
      "# Title\n\nSome *text*.\n\n> quoted\n\n---\n\n"
      "7. a\n8. b\n1. c\n1. d\n\n"
      "- [x] done\n- [ ] open\n\n"
      "* one\n  * two\n    * three\n      * four\n");
  EXPECT_EQ(dumpAccess(f.t->Host().access),
            "heading 1 \"Title\"\n"
            "text \"Some text.\"\n"
            "text \"quoted\"\n"
            "list\n"
            "  item \"7. a\"\n    text \"7.\"\n    text \"a\"\n"
            "  item \"8. b\"\n    text \"8.\"\n    text \"b\"\n"
            "  item \"9. c\"\n    text \"9.\"\n    text \"c\"\n"
            "  item \"10. d\"\n    text \"10.\"\n    text \"d\"\n"
            "list\n"
            "  item \"done\"\n    checkbox [x]\n    text \"done\"\n"
            "  item \"open\"\n    checkbox [ ]\n    text \"open\"\n"
            "list\n"
            "  item \"\xE2\x80\xA2 one \xE2\x97\xA6 two \xE2\x96\xAA three \xE2\x96\xAA four\"\n"
            "    text \"\xE2\x80\xA2\"\n    text \"one\"\n"
            "    list\n      item \"\xE2\x97\xA6 two \xE2\x96\xAA three \xE2\x96\xAA four\"\n"
            "        text \"\xE2\x97\xA6\"\n        text \"two\"\n"
            "        list\n          item \"\xE2\x96\xAA three \xE2\x96\xAA four\"\n"
            "            text \"\xE2\x96\xAA\"\n            text \"three\"\n"
            "            list\n              item \"\xE2\x96\xAA four\"\n                text \"\xE2\x96\xAA\"\n"
            "                text \"four\"\n");
}

// The marker column of an ordered list is as wide as its widest number with its marker and
// half an em, and at least the list indent.
TEST(ViewTest, MarkerColumnFitsTheWidestNumber) {
  viewFixture f("7. a\n8. b\n9. c\n10. d\n\n- e\n");
  const Theme& th = f.st->th;
  const auto* seven = findNode(f.t->Host().access, RoleText, "7.");
  const auto* a = findNode(f.t->Host().access, RoleText, "a");
  const auto* e = findNode(f.t->Host().access, RoleText, "e");
  ASSERT_TRUE(seven && a && e);
  const float w = std::max(th.em(th.ListIndent), 3 * th.FontSize / 2 + th.em(0.5f));
  EXPECT_FLOAT_EQ(float(a->Bounds.X - seven->Bounds.X), w);
  EXPECT_FLOAT_EQ(float(e->Bounds.X - seven->Bounds.X), th.em(th.ListIndent));
}

TEST(ViewTest, ListMarkersUseTheListsDelimiter) {
  viewFixture f("3) a\n4) b\n");
  EXPECT_NE(findNode(f.t->Host().access, RoleText, "3)"), nullptr);
  EXPECT_NE(findNode(f.t->Host().access, RoleText, "4)"), nullptr);
  // A list in a quote in a list item counts one list above it.
  viewFixture q("- a\n\n  > - b\n");
  EXPECT_NE(findNode(q.t->Host().access, RoleText, "\xE2\x97\xA6"), nullptr);
}

// Footnotes are numbered in the order of their definitions here, while the HTML writer numbers
// them by first reference: both are kept as they are.
TEST(ViewTest, FootnotesNumberByDefinition) {
  const std::string src = "A[^a] and B[^b].\n\n[^b]: Bee.\n[^a]: Ay.\n";
  viewFixture f(src);
  EXPECT_EQ(dumpAccess(f.t->Host().access),
            "text \"A[2] and B[1].\"\n"
            "  link \"[2]\"\n"
            "  link \"[1]\"\n"
            "text \"1.\"\n"
            "text \"Bee.\"\n"
            "text \"2.\"\n"
            "text \"Ay.\"\n");
  auto d = parser::Document::New(63);
  d->Set(src);
  const std::string html = d->HTML();
  EXPECT_NE(html.find(">1</a></sup> and B"), std::string::npos) << html;
  viewFixture none("no notes");
  EXPECT_EQ(dumpAccess(none.t->Host().access), "text \"no notes\"\n");
}

// An unchanged frame builds no spans; an append keeps the code and table states (the
// paragraph caches follow the parser's block revisions); an edit in the middle drops them all.
TEST(ViewTest, CachesSurviveUnchangedFramesAndAppends) {
  viewFixture f("one\n\n```go\nx := 1\n```\n\n|a|\n|-|\n|b|\n\nthree");
  const int64_t built = f.st->paraBuilds;
  f.frame();
  EXPECT_EQ(f.st->paraBuilds, built);
  ASSERT_EQ(f.st->codes.size(), 1u);
  const detail::codeState* code = &f.st->codes.begin()->second;
  EXPECT_EQ(code->lexed, 1);
  f.source += " more";
  f.frame();
  ASSERT_EQ(f.st->codes.size(), 1u);
  EXPECT_EQ(&f.st->codes.begin()->second, code);
  EXPECT_EQ(code->lexed, 1);
  EXPECT_EQ(f.st->tables.size(), 1u);
  f.source[1] = 'N';
  f.frame();
  EXPECT_EQ(f.st->codes.begin()->second.lexed, 1);  // a fresh state
  EXPECT_EQ(f.st->codes.begin()->second.built, 1);
  // Extensions 0 and 63 share a document; 127 makes a new one.
  parser::Document* d = f.st->doc.get();
  f.opts.Extensions = 63;
  f.frame();
  EXPECT_EQ(f.st->doc.get(), d);
  f.opts.Extensions = 127;
  f.frame();
  EXPECT_NE(f.st->doc.get(), d);
}

TEST(ViewTest, SlugsAndAnchors) {
  const std::pair<std::string_view, std::string_view> slugs[] = {
      {"  Hello,  World!  ", "hello--world"},
      {"A & B_c", "a--b_c"},
      {"\xC3\x9C" "ber uns", "\xC3\xBC" "ber-uns"},
      {"", ""},
      {"x-1 \xD9\xA3", "x-1-\xD9\xA3"},
  };
  for (const auto& [in, want] : slugs) EXPECT_EQ(Slug(in), want) << in;
  viewFixture f("# Intro\n\n## Getting Started\n\n#\n");
  EXPECT_EQ(f.st->headingNamed("getting-started"), 2);
  EXPECT_EQ(f.st->headingNamed("Getting-Started"), 2);
  EXPECT_EQ(f.st->headingNamed("Getting Started"), -1);
  EXPECT_EQ(f.st->headingNamed(""), 3);
}

TEST(ViewTest, HeadingSpacing) {
  viewFixture f("# A\n## B\n\npara\n");
  const Theme& th = f.st->th;
  const auto* a = findNode(f.t->Host().access, RoleHeading, "A");
  const auto* b = findNode(f.t->Host().access, RoleHeading, "B");
  const auto* p = findNode(f.t->Host().access, RoleText, "para");
  ASSERT_TRUE(a && b && p);
  EXPECT_EQ(a->Bounds.Y, 0);  // the first block gets no space above
  EXPECT_NEAR(b->Bounds.Y - a->Bounds.Bottom(), th.em(1.4f), 0.01);
  EXPECT_NEAR(p->Bounds.Y - b->Bounds.Bottom(), th.em(0.55f), 0.01);
}

// Every destination on one table: what the view may open itself, inside a router and not.
TEST(ViewTest, LinkAllowed) {
  struct Case {
    std::string_view dest;
    bool plain, inRouter;
  };
  const Case cases[] = {
      {"https://example.com/a", true, true},
      {"http://example.com", true, true},
      {"mailto:a@example.com", true, true},
      {"javascript:alert(1)", false, false},
      {"JaVaScRiPt:alert(1)", false, false},
      {"file:///etc/passwd", false, false},
      {"\\\\host\\share", false, false},
      {"//host/path", false, false},
      {"https://exa\x01mple.com", false, false},
      {"docs/\x7Fpage", false, false},
      {"docs\\page", false, false},
      {std::string_view("docs/\0page", 10), false, false},
      {"docs/page", false, true},
      {"/abs?x=1", false, true},
      {"page#part", false, true},
      {"a/b:c", false, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(detail::linkAllowed(k.dest, false), k.plain) << k.dest;
    EXPECT_EQ(detail::linkAllowed(k.dest, true), k.inRouter) << k.dest;
  }
}

TEST(ViewTest, LinksCallTheHostOrOpenSafely) {
  viewFixture f("[go](#x) [web](https://example.com \"Title\") [bad](javascript:x)\n\n# X\n");
  auto click = [&](std::string_view label) {
    const auto* n = findNode(f.t->Host().access, RoleLink, label);
    ASSERT_NE(n, nullptr) << label;
    f.t->Click(float(n->Bounds.X + 2), float(n->Bounds.Y + 2));
    f.frame();
  };
  click("web");
  click("bad");
  EXPECT_EQ(f.t->Host().opened, std::vector<std::string>{"https://example.com"});
  std::vector<std::string> got;
  f.opts.OnLink = [&](const std::string& d) { got.push_back(d); };
  f.frame();
  click("go");
  click("bad");
  EXPECT_EQ(got, (std::vector<std::string>{"#x", "javascript:x"}));
  EXPECT_EQ(f.t->Host().opened.size(), 1u);
}

TEST(ViewTest, HostHooks) {
  viewFixture f("<div>\nraw\n</div>\n\n$$\nx^2\n$$\n\npara\n");
  EXPECT_EQ(dumpAccess(f.t->Host().access),
            "text \"<div>\nraw\n</div>\"\nscroll\n  text \"x^2\"\ntext \"para\"\n");
  std::vector<std::string> seen;
  f.opts.HTML = [&](Context& c, const std::string& s) { seen.push_back("html " + s), Text(c, "H"); };
  f.opts.Math = [&](Context& c, const std::string& s) { seen.push_back("math " + s), Text(c, "M"); };
  f.opts.Block = [&](Context& c, parser::Document& d, int64_t i) {
    if (d.Block(i).Kind != parser::KindParagraph) return false;
    Text(c, "P");
    return true;
  };
  f.frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"html <div>\nraw\n</div>", "math x^2"}));
  EXPECT_EQ(dumpAccess(f.t->Host().access), "text \"H\"\ntext \"M\"\ntext \"P\"\n");
}

// Nesting at the parser's limits and a document of 100,000 blocks build without running out of
// stack; past the nesting limit leaf blocks show flat.
TEST(ViewTest, DeepAndLongInput) {
  for (const parser::HostileCase& k : parser::hostileCases()) {
    // One flat paragraph of 600 kB: nothing nests, and laying it out is the engine's cost.
    if (k.name == "backtick runs") continue;
    viewFixture f(k.make(1000), 600, 800, false);
    EXPECT_NE(f.st, nullptr) << k.name;
  }
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "p" + std::to_string(i) + "\n\n";
  viewFixture f(many, 600, 400, false);
  EXPECT_EQ(f.st->doc->Len(), 100001);
  EXPECT_EQ(f.st->paraBuilds, 100000);  // once each, then from the cache
}

}  // namespace
}  // namespace vexo::ui::markdown
