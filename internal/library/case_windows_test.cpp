// What only a Windows file system shows: names that differ in letter case are one name.
#include <gtest/gtest.h>

#include "internal/library/library.h"
#include "internal/library/tree_test.h"

namespace plenith::library {
namespace {

using testing::tree;

TEST(LibraryWindowsTest, LetterCaseNamesOneFile) {
  tree t;
  std::string plan = t.file("Plan.vellumor", "plan");
  auto sink = [](const Sink& s) { return s("new"); };
  EXPECT_EQ(Create(t.dir, "PLAN", sink).value(), t.path("PLAN 2.vellumor"));
  EXPECT_EQ(FreePath(t.dir, "plan").value(), t.path("plan 3.vellumor"));

  // A case-only rename is the file's own; a name another file has in any case is refused.
  std::string lower = Rename(plan, "plan").value();
  EXPECT_EQ(lower, t.path("plan.vellumor"));
  EXPECT_EQ(t.names(), (std::vector<std::string>{"PLAN 2.vellumor", "plan.vellumor"}));
  EXPECT_TRUE(vexo::base::Is(Rename(lower, "Plan 2").error(), ErrExists));

  std::string work = t.folder("Work");
  EXPECT_EQ(RenameFolder(work, "WORK").value(), t.path("WORK"));
  EXPECT_EQ(t.names(),
            (std::vector<std::string>{"PLAN 2.vellumor", "WORK", "plan.vellumor"}));
}

}  // namespace
}  // namespace plenith::library
