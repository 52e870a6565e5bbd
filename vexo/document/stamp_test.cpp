/*
 * Exercises safe writes, in-place writes, application files and file identities against real files
 * in a temporary folder. The safe-write tests save once, disturb the next save through its
 * options, then compare content, stamp and folder listing, since a correct save must leave neither
 * a half-written target nor a stray temporary. Steps that are hard to provoke from outside, such
 * as a refused temporary file or a rival program, are injected through StepHook. The last tests
 * check which events keep a file's identity and which give it a new one.
 */
#include "vexo/document/stamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "vexo/base/fspath.h"
#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using ::testing::ElementsAre;
using testing::bytes;
using testing::tempDirTest;

class SafeWriteTest : public tempDirTest {};

TEST_F(SafeWriteTest, ReplacesWholeAndStampsTheNewFile) {
  std::string p = P("a.vellumor");
  auto first = writeFileSafely(p, bytes("one"));
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(Read(p), "one");
  EXPECT_EQ(first->Size, 3);
  EXPECT_TRUE(first->file.ok);
  auto second = writeFileSafely(p, bytes("second"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Size, 6);
  // A replaced file is a new file object.
  EXPECT_NE(second->file.id, first->file.id);
  // The stamp returned by the save must equal one read from disk later, or a document would take
  // its own save for a change from outside.
  auto now = statStamp(p);
  ASSERT_TRUE(now && *now);
  EXPECT_TRUE((*now)->same(*second));
  EXPECT_THAT(base::ReadDir(dir).value(), ElementsAre("a.vellumor"));
  EXPECT_EQ(statStamp(P("missing")).value(), std::nullopt);
}

TEST_F(SafeWriteTest, AWriteByAnotherProgramJustAfterOursIsNotTakenForOurs) {
  std::string p = P("a.vellumor");
  ASSERT_TRUE(writeFileSafely(p, bytes("old")));
  // Another program writes the file between our replacement and the end of our save.
  auto theirs = [&](std::string_view step) -> base::Result<> {
    // By this step the new file already has its final name, so the rival write changes the very
    // object just put there; that is why the ids still match at the end.
    if (step == "flushing folder") TRY(base::OverwriteFile(p, "theirs, longer"));
    return {};
  };
  auto ours = writeFileSafely(p, bytes("ours"), {.StepHook = theirs});
  ASSERT_TRUE(ours) << ours.error().Message();
  // The stamp describes the 4 bytes of "ours", not the 14 bytes now on disk. A stamp read by path
  // at the end of the save would hide the rival's change.
  EXPECT_EQ(ours->Size, 4);
  auto now = statStamp(p).value();
  ASSERT_TRUE(now);
  EXPECT_FALSE(now->same(*ours));
  EXPECT_EQ(now->file.id, ours->file.id);
}

TEST_F(SafeWriteTest, FailuresLeaveTheOldFileAndNoTemporary) {
  std::string p = P("a.vellumor");
  ASSERT_TRUE(writeFileSafely(p, bytes("old")));
  struct row {
    const char* name;
    WriteFunc writer;
    SafeWriteOptions options;
  };
  const row rows[] = {
      {"writer fails after some bytes",
       [](const std::function<base::Result<>(std::string_view)>& sink) -> base::Result<> {
         // The sink has taken bytes before the error comes, so there is partial content to
         // discard.
         TRY(sink("partial"));
         return base::Fail(base::NewError("encoder broke"));
       },
       {}},
      {"last look finds a change",
       bytes("new"),
       {.BeforeReplace = [] { return base::Result<>(base::Fail(base::NewError("changed"))); }}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(writeFileSafely(p, r.writer, r.options));
    // A failed save leaves "old" in place, so the next row starts from the same state.
    EXPECT_EQ(Read(p), "old");
    EXPECT_THAT(base::ReadDir(dir).value(), ElementsAre("a.vellumor"));
  }
}

TEST_F(SafeWriteTest, StaleTemporariesOfACrashedSaveGoAfterTheNextSave) {
  std::string p = P("a.vellumor");
  // What a save killed before its rename left behind in an earlier run, and an unrelated file.
  ASSERT_TRUE(base::CreateExclusive(P(".a.vellumor.ABCDEFGH.tmp"), "torn"));
  ASSERT_TRUE(base::CreateExclusive(P("other.txt"), "keep"));
  // The leftover was created a moment ago by the real clock. A clock ten minutes ahead makes it
  // look old enough to be swept.
  base::FakeClock later(std::chrono::system_clock::now() + std::chrono::minutes(10));
  ASSERT_TRUE(writeFileSafely(p, bytes("new"), {.Clock = &later}));
  EXPECT_EQ(Read(p), "new");
  // The sweep runs in the background.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stops at two entries or after ten seconds, so a sweep that never comes fails the check below
  // and does not hang the test.
  while (base::ReadDir(dir).value().size() > 2 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_THAT(base::ReadDir(dir).value(), ElementsAre("a.vellumor", "other.txt"));
}

TEST_F(SafeWriteTest, InPlaceWritingNeverShortensBeforeItIsDone) {
  std::string p = P("a.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(p, "a long original content"));
  // A writer that fails: the file is not touched at all.
  auto failed = writeFileInPlace(p, [](const std::function<base::Result<>(std::string_view)>& sink)
                                        -> base::Result<> {
    // This byte must never reach the file, because the content is produced whole before the target
    // is opened up to change.
    TRY(sink("x"));
    return base::Fail(base::NewError("encoder broke"));
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(Read(p), "a long original content");
  // Writes 5 bytes over 23. Without the final cut the file would read "shortg original content".
  auto ok = writeFileInPlace(p, bytes("short"));
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(Read(p), "short");
  EXPECT_EQ(ok->Size, 5);
  EXPECT_FALSE(writeFileInPlace(P("missing"), bytes("x")));
  // Read yields "<missing>" for an absent file, so the failed call did not leave an empty one
  // behind.
  EXPECT_EQ(Read(P("missing")), "<missing>");
}

TEST_F(SafeWriteTest, InPlaceFallbackWhenNoTemporaryFileCanBeMade) {
  std::string p = P("a.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(p, "a longer original"));
  // Failing this one step imitates a folder that takes no new files without touching permissions,
  // so the test also works for the superuser.
  auto refuse = [](std::string_view step) -> base::Result<> {
    if (step == "creating temporary file") return base::Fail(base::ErrPermission);
    return {};
  };
  EXPECT_FALSE(writeFileSafely(p, bytes("new"), {.InPlace = false, .StepHook = refuse}));
  EXPECT_EQ(Read(p), "a longer original");
  auto r = writeFileSafely(p, bytes("new"), {.StepHook = refuse});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(Read(p), "new");
  EXPECT_EQ(r->Size, 3);
  // A file that does not exist yet is never made in place.
  EXPECT_FALSE(writeFileSafely(P("new.vellumor"), bytes("x"), {.StepHook = refuse}));
}

TEST_F(SafeWriteTest, AppFilesAndRenames) {
  std::string p = P("index.json");
  ASSERT_TRUE(writeAppFile(p, bytes("[]")));
  EXPECT_EQ(readAppFile(p).value(), "[]");
  ASSERT_TRUE(renameAppFile(p, P("moved.json")));
  EXPECT_EQ(Read(P("moved.json")), "[]");
  auto missing = readAppFile(p);
  ASSERT_FALSE(missing);
  // The error kind has to survive readAppFile, so that a caller can tell an absent file from an
  // unreadable one.
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist));
  // The folder must exist.
  EXPECT_FALSE(writeAppFile(P("no/such/folder/x"), bytes("x")));
}

TEST(IdentityTest, EntriesWithoutIdentityNeverPair) {
  FileStatus st;
  st.Info.Size = 3;
  auto a = fileWatchEntryOf(st);
  auto b = fileWatchEntryOf(st);
  // Both entries come from the same status, yet without an identity nothing proves they are one
  // file, so their ids must differ.
  EXPECT_NE(a.id, b.id);
  st.Identity = base::FileIdentity{.Volume = 1, .Index = 2};
  EXPECT_EQ(fileWatchEntryOf(st).id, fileWatchEntryOf(st).id);
  FileStatus dir = st;
  dir.Info.IsDir = true;
  // Volume and index are equal here; the directory flag alone has to separate the ids.
  EXPECT_NE(fileWatchEntryOf(dir).id, fileWatchEntryOf(st).id);
  EXPECT_EQ(fileWatchIdentity(dir)->typ, 0u);

  // The permission error is recognised through its wrapping. A file that does not exist counts as
  // gone, not as inaccessible.
  EXPECT_TRUE(fileWatchInaccessible(base::Wrap(base::ErrPermission, "open x")));
  EXPECT_TRUE(fileWatchInaccessible(base::ErrInUse));
  EXPECT_FALSE(fileWatchInaccessible(base::ErrNotExist));
}

class IdentityFileTest : public tempDirTest {};

TEST_F(IdentityFileTest, IdentityFollowsTheFileObject) {
  std::string a = P("a"), b = P("b"), link = P("l");
  ASSERT_TRUE(base::WriteFileAtomic(a, "x"));
  auto before = fileWatchIdentity(statIdentity(a).value());
  ASSERT_TRUE(before);
  ASSERT_TRUE(base::Rename(a, b));
  EXPECT_EQ(fileWatchIdentity(statIdentity(b).value()), before);
  ASSERT_TRUE(base::Link(b, link));
  EXPECT_EQ(fileWatchIdentity(statIdentity(link).value()), before);
  // The path stays the same but an atomic write puts a new file object under it, so the identity
  // must change.
  ASSERT_TRUE(base::WriteFileAtomic(b, "y"));
  EXPECT_NE(fileWatchIdentity(statIdentity(b).value()), before);
}

}  // namespace
}  // namespace vexo::document
