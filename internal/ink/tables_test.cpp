// The constant tables: the list-prefix matcher, the unescaper, and the palettes and themes
// built from other tables.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "internal/ink/color.h"
#include "internal/ink/tables.h"

namespace plenith::ink {
namespace {

// The pairs sit at the edges of the rules: a task box with and without white space after it, six
// "#" exceeded by one, a number with and without white space. The no-break space is not ASCII
// white space, so that line has neither indent nor mark.
TEST(Tables, ListPrefixCases) {
  struct Case {
    std::string_view line;
    size_t indent, mark;
  } cases[] = {
      {"  - [x] done", 2, 6}, {"- [x]done", 0, 2},  {"### Title", 0, 4}, {"####### x", 0, 0},
      {">quote", 0, 1},       {"> quote", 0, 2},    {"12) item", 0, 4},  {"12. ", 0, 4},
      {"12.x", 0, 0},         {"\u00a0- x", 0, 0},  {"", 0, 0},          {"\t\t* a", 2, 2},
  };
  for (const Case& c : cases) {
    // Names the line in a failure message, since all cases share the same two checks.
    SCOPED_TRACE(c.line);
    const listPrefix p = listPrefixPattern(c.line);
    EXPECT_EQ(p.indent, c.indent);
    EXPECT_EQ(p.mark, c.mark);
  }
}

TEST(Tables, MarkdownUnescape) {
  EXPECT_EQ(markdownUnescape(R"(a\*b\_c\`d\[e\]f\<g\~h\&i)"), "a*b_c`d[e]f<g~h&i");
  // The ")" before the quote closes the raw string, so the input ends in a lone backslash, which
  // must survive.
  EXPECT_EQ(markdownUnescape(R"(\\* \# \)"), R"(\* \# \)");
  EXPECT_EQ(markdownUnescape("a\n\n\nb"), "a\n\nb");
  // Three backslashes and a star: the first two give a backslash, the third escapes the star.
  EXPECT_EQ(markdownUnescape(R"(\\\*)"), R"(\*)");
}

TEST(Tables, PalettesAndThemes) {
  const auto ink = inkPaletteDefaults();
  ASSERT_EQ(ink.size(), 8u);
  EXPECT_EQ(ink[0], "ink");
  EXPECT_EQ(ink[6], "#0f766e");
  EXPECT_EQ(ink[7], "#64748b");
  const auto hl = highlightPaletteDefaults();
  ASSERT_EQ(hl.size(), 8u);
  EXPECT_EQ(hl[0], "yellow");
  EXPECT_EQ(hl[7], "#f87171");
  EXPECT_EQ(branchColors().size(), 7u);
  ASSERT_EQ(topicMarkers().size(), 11u);
  EXPECT_EQ(topicMarkers()[4].id, "todo");
  // Comparing with RGB values also checks how Hex reads the table's text.
  EXPECT_EQ(topicMarkers()[4].color, vexo::ui::RGB(0x78, 0x80, 0x8c));
  EXPECT_TRUE(topicMarkers()[0].icon.empty());
  EXPECT_EQ(mermaidDarkTheme().series[7], vexo::ui::RGB(0xe0, 0xe0, 0xe0));
  EXPECT_EQ(mermaidLightTheme().alternateSurface, vexo::ui::RGB(0xe8, 0xe8, 0xe8));
  EXPECT_EQ(paperWhite, vexo::ui::RGB(255, 255, 255));
}

// Settings windows and their renders may ask for the icon at once: all get the one picture.
TEST(Tables, AboutIconDecodesOnceUnderConcurrentFirstUse) {
  std::vector<std::shared_ptr<vexo::ui::Bitmap>> got(8);
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start and each thread writes its own slot, so
  // no lock is needed.
  for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&got, i] { got[i] = aboutIcon(); });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0]->Size(), (std::pair<int64_t, int64_t>{152, 152}));
  // Compares the pointers, so equal pixels in separate bitmaps would fail.
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(aboutIcon(), got[0]);
  // A correct PNG signature with broken data after it must give null, as must no bytes at all.
  EXPECT_EQ(detail::decodeAboutIcon("\x89PNG\r\n\x1a\n broken"), nullptr);
  EXPECT_EQ(detail::decodeAboutIcon(""), nullptr);
}

}  // namespace
}  // namespace plenith::ink
