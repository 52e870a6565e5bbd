/*
 * Checks the menu roles at two levels: the pure enabled-state function through a table, and
 * Registry::documentRole through a registry on a fake host. The role tests script the panel and
 * dialog answers first, call the role, then look at the document list and the recorded questions.
 * They do so without draining the host, so they rely on the work passed to Go being finished when
 * documentRole returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using ::testing::IsEmpty;
using testing::tempDirTest;
using testing::textKind;

using Doc = std::shared_ptr<Document<std::string>>;

class RolesTest : public tempDirTest {};

TEST_F(RolesTest, EnabledStates) {
  DocumentState clean{.Path = "/a.vellumor"}, edited{.Path = "/a.vellumor", .Edited = true},
      untitledEdited{.Edited = true};
  struct Case {
    std::string role;
    std::optional<DocumentState> focused;
    std::optional<bool> want;
  } cases[] = {
      {"save", std::nullopt, false},  {"saveAs", clean, true},       {"duplicate", std::nullopt, false},
      {"moveTo", clean, true},        {"revert", clean, false},      {"revert", edited, true},
      {"revert", untitledEdited, false}, {"revert", std::nullopt, false},
      {"new", std::nullopt, std::nullopt}, {"open", clean, std::nullopt},
      {"openRecent", clean, std::nullopt}, {"", clean, std::nullopt},
  };
  // The wanted value is an optional too, so the comparison tells "disabled" (false) from "not
  // decided here" (nullopt).
  for (const auto& c : cases) {
    EXPECT_EQ(documentRoleEnabled(c.role, c.focused), c.want) << c.role;
  }
}

TEST_F(RolesTest, RolesActOnTheWindowsDocumentAndShowFailures) {
  textKind k(dir);
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "a"));
  ASSERT_TRUE(base::WriteFileAtomic(P("b.vellumor"), "b"));
  Doc d = k.docs->Open(P("a.vellumor")).value();
  k.host.Drain();
  // Cancelled panels show nothing.
  k.reg.documentRole("rename", d->Window());
  EXPECT_THAT(k.host.questions, IsEmpty());
  // A failing rename names the document.
  k.host.savePaths = {P("sub/missing/b.vellumor")};
  // The target's folder was never created, so the rename fails with a real error instead of a
  // cancellation, and the path checked below must stay as it was.
  k.host.answers = {0};
  k.reg.documentRole("rename", d->Window());
  ASSERT_EQ(k.host.questions.size(), 1u);
  EXPECT_EQ(k.host.questions[0].Type, "error");
  // The literal is split after the opening quote mark because a hex escape takes in every hex
  // digit that follows, and the "a" of the file name is one.
  EXPECT_EQ(k.host.questions[0].Message,
            "The document \xe2\x80\x9c" "a.vellumor\xe2\x80\x9d could not be renamed.");
  EXPECT_EQ(d->Path(), P("a.vellumor"));
  // No document window anywhere: nothing happens.
  k.reg.documentRole("duplicate", nullptr);
  // Still one document: neither the null window nor the focused window led to one to duplicate.
  EXPECT_EQ(k.docs->List().size(), 1u);
  k.reg.documentRole("duplicate", d->Window());
  EXPECT_EQ(k.docs->List().size(), 2u);
  k.reg.documentRole("new", nullptr);
  EXPECT_EQ(k.docs->List().size(), 3u);
}

TEST_F(RolesTest, OpenDialogFallsBackToTheDefaultKind) {
  textKind k(dir, {.Read = [](std::string_view d) -> base::Result<std::string> {
                     if (d == "bad") return base::Fail(base::NewError("unreadable"));
                     return std::string(d);
                   }});
  ASSERT_TRUE(base::WriteFileAtomic(P("notes.txt"), "text"));
  ASSERT_TRUE(base::WriteFileAtomic(P("broken.txt"), "bad"));
  // Neither name has the kind's own extension. The good file comes first and opens; the second is
  // refused by Read, which gives exactly one document and one question.
  k.host.openPaths = {P("notes.txt"), P("broken.txt")};
  k.host.answers = {0};
  k.reg.documentRole("open", nullptr);
  ASSERT_EQ(k.docs->List().size(), 1u);
  EXPECT_EQ(k.docs->List()[0]->Content(), "text");
  ASSERT_EQ(k.host.questions.size(), 1u);
  EXPECT_EQ(k.host.questions[0].Message,
            "The document \xe2\x80\x9c" "broken.txt\xe2\x80\x9d could not be opened.");
  EXPECT_EQ(k.host.questions[0].Parent, nullptr);
}

}  // namespace
}  // namespace vexo::document
