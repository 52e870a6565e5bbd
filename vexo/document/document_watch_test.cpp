// The disk check of a document against its file, and the search for a renamed file, without a
// watcher: the scripted host runs tasks at once and lets time pass at once.
#include <gtest/gtest.h>

#include "vexo/document/document.h"
#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using testing::tempDirTest;
using testing::textKind;

using Doc = std::shared_ptr<Document<std::string>>;

class CheckDiskTest : public tempDirTest {
 protected:
  Doc open(textKind& k, const std::string& content) {
    EXPECT_TRUE(base::WriteFileAtomic(P("a.vellumor"), content));
    auto d = k.docs->Open(P("a.vellumor"));
    EXPECT_TRUE(d);
    k.host.Drain();
    d.value()->OnStateChange([this](const DocumentState& s) { notices.push_back(s); });
    d.value()->OnReload([this] { ++reloads; });
    return *d;
  }
  // One check, and the notices it posted.
  void check(textKind& k, const Doc& d) {
    d->checkDisk();
    k.host.Drain();
  }
  bool flag(const Doc& d, bool detail::docBase::*field) {
    std::lock_guard lock(d->mu);
    return (*d).*field;
  }
  std::vector<DocumentState> notices;
  int reloads = 0;
};

TEST_F(CheckDiskTest, AnUneditedDocumentReloadsAChangedFile) {
  textKind k(dir);
  Doc d = open(k, "v0");
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs"));
  check(k, d);
  EXPECT_EQ(d->Content(), "theirs");
  EXPECT_FALSE(d->IsEdited());
  EXPECT_FALSE(d->HasConflict());
  EXPECT_EQ(reloads, 1);
  // The file now matches: nothing more happens.
  check(k, d);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(notices.size(), 1u);
}

// An edit made while the changed file is being read for a reload is kept, and the document is
// then in conflict with its file.
TEST_F(CheckDiskTest, AnEditDuringAReloadIsKept) {
  std::function<void()> whileReading;
  DocumentsOptions<std::string> o;
  o.Read = [&](std::string_view data) -> base::Result<std::string> {
    if (whileReading) std::exchange(whileReading, nullptr)();
    return std::string(data);
  };
  textKind k(dir, o);
  Doc d = open(k, "v0");
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs"));
  whileReading = [&] { d->Set("mine"); };
  check(k, d);
  EXPECT_EQ(d->Content(), "mine");
  EXPECT_TRUE(d->IsEdited());
  EXPECT_TRUE(d->HasConflict());
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(Read(P("a.vellumor")), "theirs");
}

TEST_F(CheckDiskTest, AnEditedDocumentGoesIntoConflictOnce) {
  textKind k(dir);
  Doc d = open(k, "v0");
  d->Set("mine");
  k.host.Drain();
  notices.clear();
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs"));
  check(k, d);
  EXPECT_EQ(d->Content(), "mine");
  EXPECT_TRUE(d->HasConflict());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].Conflict);
  // A second outside change while still in conflict says nothing new.
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs again"));
  check(k, d);
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_EQ(reloads, 0);
}

// A missing file is looked at twice, 100 ms apart; only then is the document deleted. A file
// back in its place after that is a change like any other.
TEST_F(CheckDiskTest, AMissingFileIsDeletedAfterASecondLook) {
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited);
    textKind k(dir);
    Doc d = open(k, "v0");
    if (edited) d->Set("mine");
    k.host.Drain();
    notices.clear();
    reloads = 0;
    ASSERT_TRUE(base::Remove(P("a.vellumor")));
    auto before = k.host.clock.Now();
    check(k, d);
    EXPECT_EQ(k.host.sleeps, 1);
    EXPECT_EQ(k.host.clock.Now() - before, std::chrono::milliseconds(100));
    EXPECT_TRUE(flag(d, &detail::docBase::deleted));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].Deleted);
    // Known to be gone: no second look, no second notice.
    check(k, d);
    EXPECT_EQ(k.host.sleeps, 1);
    EXPECT_EQ(notices.size(), 1u);

    ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "v0"));
    check(k, d);
    EXPECT_FALSE(flag(d, &detail::docBase::deleted));
    EXPECT_EQ(d->HasConflict(), edited);
    EXPECT_EQ(d->Content(), edited ? "mine" : "v0");
    EXPECT_EQ(reloads, edited ? 0 : 1);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_FALSE(notices[1].Deleted);
    ASSERT_TRUE(base::Remove(P("a.vellumor")));
  }
}

// A program that saves by removing the file and writing it again is caught by the second look.
TEST_F(CheckDiskTest, AFileBackBeforeTheSecondLookIsNotDeleted) {
  textKind k(dir);
  Doc d = open(k, "v0");
  ASSERT_TRUE(base::Remove(P("a.vellumor")));
  k.host.onSleep = [&] { ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "rewritten")); };
  check(k, d);
  EXPECT_FALSE(flag(d, &detail::docBase::deleted));
  EXPECT_EQ(d->Content(), "rewritten");
  EXPECT_EQ(reloads, 1);
}

TEST_F(CheckDiskTest, TheWritePermissionOfAnUnchangedFileIsFollowed) {
  textKind k(dir);
  Doc d = open(k, "v0");
  ASSERT_TRUE(base::Chmod(P("a.vellumor"), 0444));
  check(k, d);
  EXPECT_TRUE(d->IsReadOnly());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].ReadOnly);
  ASSERT_TRUE(base::Chmod(P("a.vellumor"), 0644));
  check(k, d);
  EXPECT_FALSE(d->IsReadOnly());
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_FALSE(notices[1].ReadOnly);
  EXPECT_EQ(reloads, 0);
}

TEST_F(CheckDiskTest, ClosedAndUntitledDocumentsAreLeftAlone) {
  textKind k(dir);
  Doc untitled = k.docs->New();
  k.host.Drain();
  untitled->checkDisk();
  Doc d = open(k, "v0");
  k.host.windows.back()->Close();
  ASSERT_TRUE(base::Remove(P("a.vellumor")));
  check(k, d);
  EXPECT_EQ(k.host.sleeps, 0);
  EXPECT_FALSE(flag(d, &detail::docBase::deleted));
  EXPECT_TRUE(notices.empty());
}

// The earliest identity in the list wins; among entries of one identity, name order.
TEST_F(CheckDiskTest, FindRenamedPrefersTheEarliestIdentity) {
  for (auto name : {"a", "b", "c"}) ASSERT_TRUE(base::WriteFileAtomic(P(name), name));
  ASSERT_TRUE(base::Link(P("a"), P("d")));
  auto idOf = [&](const char* name) {
    auto st = statIdentity(P(name));
    EXPECT_TRUE(st);
    return fileWatchGone{.id = fileWatchEntryOf(*st).id, .ok = true};
  };
  EXPECT_EQ(detail::findRenamed(dir, {idOf("c"), idOf("b")}), P("c"));
  EXPECT_EQ(detail::findRenamed(dir, {fileWatchGone{}, idOf("b")}), P("b"));
  EXPECT_EQ(detail::findRenamed(dir, {idOf("d")}), P("a"));
  EXPECT_EQ(detail::findRenamed(dir, {fileWatchGone{}}), "");
  ASSERT_TRUE(base::Remove(P("b")));
  EXPECT_EQ(detail::findRenamed(dir, {idOf("c")}), P("c"));
  EXPECT_EQ(detail::findRenamed(P("missing"), {idOf("c")}), "");
}

// A save that moves the old file to a backup name and writes a new one: while the new file is
// not there yet the document would follow the backup; once it is, the document stays.
TEST_F(CheckDiskTest, ARenamedFileIsFollowedOnlyWhileItsPathIsEmpty) {
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "v0"));
  auto st = statIdentity(P("a.vellumor"));
  ASSERT_TRUE(st);
  fileWatchGone id{.id = fileWatchEntryOf(*st).id, .ok = true};
  ASSERT_TRUE(base::Rename(P("a.vellumor"), P("a.vellumor~")));
  EXPECT_EQ(detail::renamedTo(P("a.vellumor"), dir, {id}), P("a.vellumor~"));
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "v1"));
  EXPECT_EQ(detail::renamedTo(P("a.vellumor"), dir, {id}), "");
}

}  // namespace
}  // namespace vexo::document
