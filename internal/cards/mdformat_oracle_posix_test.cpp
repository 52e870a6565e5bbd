// The formatting commands against outside parsers: the marker pattern matches as RE2 matches
// it, and each command's output means in cmark-gfm's tree what the command says.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <functional>
#include <memory>

#include "internal/cards/mdformat.h"
#include "vexo/internal/regex/regex.h"

namespace plenith::cards {
namespace {

// setLines cuts lines by these group offsets, so whole match, indentation and marker are compared
// position by position, including near misses such as "-item" and seven hashes.
TEST(MarkdownFormatOracle, MarkerPatternAgreesWithRE2) {
  vexo::regex::Regexp ours = vexo::regex::Compile(mdMarkerPattern).value();
  RE2 theirs{std::string(mdMarkerPattern)};
  ASSERT_TRUE(theirs.ok());
  for (std::string line :
       {"", "text", "# h", "####### seven", "#nospace", "  > quote", ">q", "- [ ] task",
        "* [x]  done", "+ [X] t", "-[ ] no", "- item", "-item", "12. n", "3) n", "1.n", "   ",
        "\t- tab", "> - nested", "- [] not a task", "10.  two spaces", "###\tTab"}) {
    auto m = ours.Find(line);
    ASSERT_TRUE(m) << line;
    re2::StringPiece g[3];
    ASSERT_TRUE(theirs.Match(line, 0, line.size(), RE2::ANCHOR_START, g, 3)) << line;
    for (int i = 0; i < 3; i++) {
      // RE2 leaves a null data pointer for a group that took no part, which maps to the -1
      // expected from the other engine. A group that matched nothing still points into the line,
      // so for "text" group 1 is 0 to 0 and group 2 is -1 to -1.
      int64_t start = g[i].data() ? g[i].data() - line.data() : -1;
      int64_t end = g[i].data() ? start + static_cast<int64_t>(g[i].size()) : -1;
      EXPECT_EQ(m->Groups[static_cast<size_t>(i)].Start, start) << line << " group " << i;
      EXPECT_EQ(m->Groups[static_cast<size_t>(i)].End, end) << line << " group " << i;
    }
  }
}

// Owns the tree and frees it at the end of the scope. A copy would free the same root twice.
struct cmarkDoc {
  cmark_node* root = nullptr;
  ~cmarkDoc() {
    if (root) cmark_node_free(root);
  }
};

// The type names of the ancestors of the node that holds text, innermost first.
std::vector<std::string> ancestorsOf(std::string_view markdown, std::string_view text) {
  // Registration has to come before the lookup by name, which otherwise finds no extension;
  // strikethrough, tables and task lists would then be read as plain text.
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* p = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : {"strikethrough", "table", "tasklist"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(p, ext);
    }
  }
  cmark_parser_feed(p, markdown.data(), markdown.size());
  // The finished tree is separate from the parser, which can be freed at once.
  cmarkDoc doc{cmark_parser_finish(p)};
  cmark_parser_free(p);
  std::vector<std::string> out;
  cmark_iter* it = cmark_iter_new(doc.root);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    // Containers are reported on entering and on leaving, so only entering counts. After the first
    // match the walk runs on without adding anything.
    if (ev != CMARK_EVENT_ENTER || !out.empty()) continue;
    const char* lit = cmark_node_get_literal(n);
    // The literal must equal the text exactly. A word inside a longer text node is not found, and
    // the result is then empty.
    if (!lit || std::string_view(lit) != text) continue;
    out.push_back(cmark_node_get_type_string(n));
    for (cmark_node* a = cmark_node_parent(n); a; a = cmark_node_parent(a)) {
      out.push_back(cmark_node_get_type_string(a));
    }
  }
  cmark_iter_free(it);
  return out;
}


TEST(MarkdownFormatOracle, CommandsMeanWhatTheySay) {
  using command = std::function<mdEdit(std::string_view, int64_t, int64_t)>;
  auto inl = [](std::string_view m) -> command {
    // The marker is captured as a view, so its characters must outlive the command; the literals
    // and lineKind constants used here do.
    return [m](std::string_view t, int64_t s, int64_t e) { return wrapInline(t, s, e, m); };
  };
  auto lines = [](std::string_view k) -> command {
    return [k](std::string_view t, int64_t s, int64_t e) { return setLines(t, s, e, k); };
  };
  struct row {
    const char* name;
    command cmd;
    std::string want;  // the type of the node right around the word
  };
  const std::string text = "say word here";
  for (const row& r : std::vector<row>{
           {"bold", inl("**"), "strong"},
           {"italic", inl("*"), "emph"},
           {"strike", inl("~~"), "strikethrough"},
           {"link", mdLink, "link"},
           {"heading", lines(lineKind::H2), "heading"},
           {"quote", lines(lineKind::Quote), "paragraph"},
           {"bullet", lines(lineKind::Bullet), "paragraph"},
       }) {
    // Bytes 4 to 8 are "word".
    std::string out = appliedTo(text, r.cmd(text, 4, 8));
    // An inline command splits the sentence, leaving "word" in a node of its own. A line command
    // marks the whole line, whose text stays in one piece without the marker.
    std::string word = r.want == "heading" || r.want == "paragraph" ? text : "word";
    auto chain = ancestorsOf(out, word);
    ASSERT_GE(chain.size(), 2u) << r.name << ": " << out;
    // Entry 0 is the text node itself and entry 1 its parent. For quotes and bullets that is only
    // the paragraph, so the checks below look further out for the quote and the list item.
    EXPECT_EQ(chain[1], r.want) << r.name << ": " << out;
  }
  // Inline code holds the word as its literal; lists and quotes hold the paragraph.
  auto code = ancestorsOf(appliedTo(text, wrapInline(text, 4, 8, "`")), "word");
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(code[0], "code");
  auto item = ancestorsOf(appliedTo(text, setLines(text, 4, 8, lineKind::Ordered)), text);
  // Four entries are expected from the inside out: text, paragraph, item, list. The size is
  // asserted first because the lines below index into the chain.
  ASSERT_GE(item.size(), 4u);
  EXPECT_EQ(item[2], "item");
  EXPECT_EQ(item[3], "list");
  auto quote = ancestorsOf(appliedTo(text, setLines(text, 4, 8, lineKind::Quote)), text);
  ASSERT_GE(quote.size(), 3u);
  EXPECT_EQ(quote[2], "block_quote");
  auto task = ancestorsOf(appliedTo(text, setLines(text, 4, 8, lineKind::Task)), text);
  ASSERT_GE(task.size(), 3u);
  // A task's item reports the extension's own type name in the place where a plain list has
  // "item".
  EXPECT_EQ(task[2], "tasklist");
}

}  // namespace
}  // namespace plenith::cards
