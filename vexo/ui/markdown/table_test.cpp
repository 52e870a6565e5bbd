#include <gtest/gtest.h>

#include "vexo/ui/markdown/view_fixture_test.h"

namespace vexo::ui::markdown {
namespace {

using testing::dumpAccess;
using testing::viewFixture;

// At the default 14 px every character of the fake engine advances 7; a column adds its two
// paddings of 0.6 em and a 1 px border.
float column(float textWidth) { return textWidth + 2 * 0.6f * 14 + 1; }

TEST(TableTest, ColumnsAreMeasuredAndRowsCutToTheColumns) {
  viewFixture f("|a|bb|c|\n|-|:-:|-|\n|1|2|3|4|5|\n|xxx|y|\n");
  ASSERT_EQ(f.st->tables.size(), 1u);
  const std::vector<float>& w = f.st->tables.begin()->second.widths;
  ASSERT_EQ(w.size(), 3u);
  EXPECT_FLOAT_EQ(w[0], column(21));
  EXPECT_FLOAT_EQ(w[1], column(14));
  EXPECT_FLOAT_EQ(w[2], column(7));
  EXPECT_EQ(dumpAccess(f.t->Host().access),
            "scroll\n"
            "  table\n"
            "    row \"a bb c\"\n      header \"a\"\n      header \"bb\"\n      header \"c\"\n"
            "    row \"1 2 3\"\n      group\n        text \"1\"\n      group\n        text \"2\"\n"
            "      group\n        text \"3\"\n"
            "    row \"xxx y\"\n      group\n        text \"xxx\"\n      group\n        text \"y\"\n"
            "      group\n");  // the cells a short row lacks: one blank
}

TEST(TableTest, WideCellsAreCappedAndWrap) {
  viewFixture f("|h|\n|-|\n|" + std::string(60, 'x') + " " + std::string(60, 'x') + "|\n");
  EXPECT_FLOAT_EQ(f.st->tables.begin()->second.widths[0], column(24 * 14));
}

// While the table may still grow its columns only widen; once closed they come from its rows.
TEST(TableTest, OpenTablesOnlyWiden) {
  viewFixture f("|a|\n|-|\n|b|");
  f.streaming = true;
  f.opts.Reveal = &testing::revealAll;
  f.frame();
  detail::tableState& ts = f.st->tables.begin()->second;
  ASSERT_TRUE(f.st->doc->Block(1).Open);
  ts.widths[0] = 500;
  f.source += "\n|c|";
  f.frame();
  EXPECT_EQ(f.st->tables.begin()->second.widths[0], 500);
  f.source += "\n\nafter";
  f.frame();
  EXPECT_FLOAT_EQ(f.st->tables.begin()->second.widths[0], column(7));
}

TEST(TableTest, FillSharesTheWidth) {
  viewFixture f("|a|b|\n|-|-|\n|1|2|\n", 600);
  Theme th;
  th.TableFill = true;
  f.opts.Theme = &th;
  f.frame();
  const platform::AccessNode* table = nullptr;
  for (const auto& n : f.t->Host().access.Nodes) {
    if (n.Role + 2 == RoleTable) table = &n;
  }
  ASSERT_NE(table, nullptr);
  EXPECT_NEAR(table->Bounds.W, 600, 1);
}

}  // namespace
}  // namespace vexo::ui::markdown
