#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "vexo/base/fspath.h"
#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::tempDirTest;
using testing::textKind;

class RecoveryTest : public tempDirTest {
 protected:
  std::string kindFolder() const {
    return base::JoinPath(base::JoinPath(P("userData"), "Recovery"), "Vellumor-Note-vellumor");
  }
  std::vector<std::string> sessions() const {
    auto names = base::ReadDir(kindFolder());
    return names ? *names : std::vector<std::string>{};
  }
  // A session folder left by a finished run, with the given index and copies.
  std::string leftSession(const std::string& name, const std::string& index,
                          const std::vector<std::pair<std::string, std::string>>& copies) {
    std::string f = base::JoinPath(kindFolder(), name);
    EXPECT_TRUE(base::MkdirAll(f));
    EXPECT_TRUE(base::WriteFileAtomic(base::JoinPath(f, "index.json"), index));
    for (const auto& [id, content] : copies) {
      EXPECT_TRUE(base::WriteFileAtomic(base::JoinPath(f, id), content));
    }
    return f;
  }
};

TEST_F(RecoveryTest, AQuitWithoutUnsavedWorkLeavesNothing) {
  textKind k(dir);
  k.host.Launch();  // one untitled document
  ASSERT_EQ(k.docs->List().size(), 1u);
  k.docs->List()[0]->Set("x");
  k.docs->List()[0]->SetEdited(false);
  k.host.Quit();
  k.host.Drain();
  EXPECT_EQ(k.host.quits, 1);
  EXPECT_THAT(sessions(), IsEmpty());
}

TEST_F(RecoveryTest, AnUntitledDocumentOutlivesTheQuitAndComesBack) {
  std::string id;
  {
    DocumentsOptions<std::string> o;
    o.AskOnQuit = false;
    textKind k(dir, o);
    k.host.Launch();
    auto d = k.docs->New();  // "Untitled 2"
    id = d->id;
    d->Set("unsaved work");
    k.host.Quit();
    k.host.Drain();
    EXPECT_EQ(k.host.quits, 1);
    EXPECT_TRUE(k.host.questions.empty());
  }
  auto left = sessions();
  ASSERT_EQ(left.size(), 1u);
  std::string f = base::JoinPath(kindFolder(), left[0]);
  EXPECT_THAT(base::ReadDir(f).value(), ElementsAre(id, "index.json", "lock"));
  EXPECT_EQ(Read(base::JoinPath(f, "index.json")),
            "[{\"id\":\"" + id + "\",\"name\":\"Untitled 2\",\"stamp\":{\"modTime\":0,\"size\":0}}]");

  textKind next(dir);
  next.host.Launch();
  auto docs = next.docs->List();
  ASSERT_EQ(docs.size(), 1u);  // no extra untitled document
  EXPECT_EQ(docs[0]->Content(), "unsaved work");
  EXPECT_EQ(docs[0]->Name(), "Untitled 2");
  EXPECT_EQ(docs[0]->untitled, 2);
  EXPECT_TRUE(docs[0]->IsEdited());
  EXPECT_EQ(docs[0]->id, id);
  // The copy now lives in this run's folder; the old one is gone.
  auto now = sessions();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], left[0]);
  EXPECT_EQ(Read(base::JoinPath(base::JoinPath(kindFolder(), now[0]), id)), "unsaved work");
}

TEST_F(RecoveryTest, RestoredFilesComeBackWithTheirDiskState) {
  std::string changed = P("changed.vellumor"), gone = P("gone.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(changed, "on disk"));
  leftSession("OLDSESSION22",
              detail::encodeIndex({{.ID = "AAAA", .Path = changed, .Stamp = {.ModTime = 1, .Size = 7}},
                                   {.ID = "BBBB", .Path = gone, .Stamp = {.ModTime = 1, .Size = 1}},
                                   {.ID = "CCCC", .Path = "relative/x.vellumor"},
                                   {.ID = "DDDD", .Path = "//server/share/y.vellumor"},
                                   {.ID = "../x", .Name = "bad id"}}),
              {{"AAAA", "mine A"}, {"BBBB", "mine B"}, {"CCCC", "mine C"}, {"DDDD", "mine D"}});
  textKind k(dir);
  k.host.Launch();
  auto docs = k.docs->List();
  ASSERT_EQ(docs.size(), 4u);
  EXPECT_EQ(docs[0]->Content(), "mine A");
  EXPECT_TRUE(docs[0]->HasConflict());
  EXPECT_FALSE(docs[0]->IsReadOnly());
  EXPECT_EQ(docs[1]->Path(), gone);
  EXPECT_TRUE(docs[1]->State().Deleted);
  EXPECT_FALSE(docs[1]->IsReadOnly());
  // A path that is not a full local one is not trusted: the content comes back untitled.
  EXPECT_EQ(docs[2]->Path(), "");
  EXPECT_EQ(docs[2]->Name(), "x.vellumor");
  EXPECT_EQ(docs[2]->Content(), "mine C");
  EXPECT_EQ(docs[3]->Path(), "");
  EXPECT_EQ(docs[3]->Name(), "y.vellumor");
  EXPECT_EQ(Read(changed), "on disk");
  EXPECT_EQ(sessions().size(), 1u);
}

// A copy whose content is already in its file (a save reached the disk, and the kill came
// before the copy could go or be marked) holds nothing to bring back: it is dropped at launch,
// whatever its stamp says, and the document is not opened, let alone in conflict.
TEST_F(RecoveryTest, ACopyEqualToItsFileIsDropped) {
  std::string same = P("same.vellumor"), other = P("other.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(same, "saved text"));
  ASSERT_TRUE(base::WriteFileAtomic(other, "saved text"));
  leftSession("OLDSESSION22",
              detail::encodeIndex({{.ID = "AAAA", .Path = same, .Stamp = {.ModTime = 1, .Size = 3}},
                                   {.ID = "BBBB", .Path = other, .Stamp = {.ModTime = 1, .Size = 3}}}),
              {{"AAAA", "saved text"}, {"BBBB", "saved text, more"}});
  textKind k(dir);
  k.host.Launch();
  auto docs = k.docs->List();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->Path(), other);
  EXPECT_TRUE(docs[0]->HasConflict());
  EXPECT_EQ(Read(same), "saved text");
  // Only this run's folder, with the one copy that came back.
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_THAT(Read(base::JoinPath(base::JoinPath(kindFolder(), sessions()[0]), "index.json")),
              ::testing::Not(::testing::HasSubstr("AAAA")));
}

TEST_F(RecoveryTest, CopiesThatCannotBeReopenedAreKept) {
  DocumentsOptions<std::string> o;
  o.Read = [](std::string_view d) -> base::Result<std::string> {
    if (d.starts_with("corrupt")) return base::Fail(base::NewError("bad content"));
    return std::string(d);
  };
  std::string open = P("open.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(open, "disk"));
  std::string f = leftSession(
      "OLDSESSION22",
      detail::encodeIndex({{.ID = "AAAA", .Name = "Untitled"},
                           {.ID = "BBBB", .Path = open},
                           {.ID = "CCCC", .Name = "Untitled 3"}}),
      {{"AAAA", "corrupt"}, {"BBBB", "other edits"}, {"CCCC", "fine"}});
  textKind k(dir, o);
  ASSERT_TRUE(k.docs->Open(open));
  k.host.Launch();
  auto docs = k.docs->List();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[1]->Content(), "fine");
  // The undecodable copy and the one whose file is already open stay for later.
  EXPECT_THAT(base::ReadDir(f).value(), ElementsAre("AAAA", "BBBB", "index.json", "lock"));
  EXPECT_EQ(Read(base::JoinPath(f, "BBBB")), "other edits");
  EXPECT_THAT(Read(base::JoinPath(f, "index.json")), ::testing::Not(::testing::HasSubstr("CCCC")));
}

TEST_F(RecoveryTest, ASaveDropsTheCopyWhoseContentItWrote) {
  std::function<void()> duringWrite;
  DocumentsOptions<std::string> o;
  o.Write = [&](Writer& w, const std::string& s) {
    if (duringWrite) std::exchange(duringWrite, nullptr)();
    return w.Write(s);
  };
  textKind k(dir, o);
  std::string p = P("a.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(p, "v0"));
  auto d = k.docs->Open(p).value();
  k.host.Drain();
  // Another program changes the file: the edit goes to a recovery copy.
  ASSERT_TRUE(base::WriteFileAtomic(p, "theirs"));
  d->Set("mine");
  k.host.clock.Advance(5s);
  ASSERT_TRUE(d->HasConflict());
  std::string session = k.docs->Kind().recovery.Dir();
  ASSERT_EQ(Read(base::JoinPath(session, d->id)), "mine");
  // Saved anyway while one more edit comes in: the copy holds nothing the file lacks.
  duringWrite = [&] { d->Set("more"); };
  ASSERT_TRUE(d->SaveAnyway());
  EXPECT_EQ(Read(p), "mine");
  EXPECT_TRUE(d->IsEdited());
  EXPECT_EQ(Read(base::JoinPath(session, d->id)), "<missing>");
  EXPECT_EQ(Read(base::JoinPath(session, "index.json")), "[]");
  k.host.clock.Advance(5s);
  EXPECT_EQ(Read(p), "more");
}

TEST_F(RecoveryTest, AClaimedFolderWhoseCopyIsGoneIsRemoved) {
  leftSession("OLDSESSION22", detail::encodeIndex({{.ID = "AAAA", .Name = "Untitled 4"}}), {});
  textKind k(dir);
  k.host.Launch();
  EXPECT_EQ(k.docs->List().size(), 1u);  // the untitled one of the start
  EXPECT_THAT(sessions(), IsEmpty());
}

TEST_F(RecoveryTest, OfTwoStaleCopiesTheNewerWins) {
  std::string index =
      "[{\"id\":\"SAMEDOCUMENT\",\"name\":\"Untitled\",\"stamp\":{\"modTime\":0,\"size\":0}}]";
  std::string a = leftSession("AAAAAAAAAAAA", index, {{"SAMEDOCUMENT", "newer"}});
  std::string b = leftSession("BBBBBBBBBBBB", index, {{"SAMEDOCUMENT", "older"}});
  // Make the copy of the folder listed last the older one.
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(base::FSPath(base::JoinPath(b, "SAMEDOCUMENT")), old);
  textKind k(dir);
  k.host.Launch();
  auto docs = k.docs->List();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->Content(), "newer");
  EXPECT_EQ(sessions().size(), 1u);
}

TEST_F(RecoveryTest, EmptyAndBrokenFoldersAreClaimed) {
  ASSERT_TRUE(base::MkdirAll(base::JoinPath(kindFolder(), "EMPTYFOLDER2")));
  leftSession("BROKENINDEX2", "[{\"id\":\"AAAA\",\"na", {{"AAAA", "x"}});
  textKind k(dir);
  k.host.Launch();
  EXPECT_EQ(k.docs->List().size(), 1u);  // the untitled one of the start
  EXPECT_THAT(sessions(), IsEmpty());
}

TEST_F(RecoveryTest, ALiveSessionIsNotClaimed) {
  textKind first(dir);
  first.host.Launch();
  first.docs->List()[0]->Set("live");
  first.host.clock.Advance(1s);  // recovery copy of the untitled document
  ASSERT_EQ(sessions().size(), 1u);
  // The other run sees the folder locked (the lock is per open, so this holds between
  // processes as within one; the two-process case is in the posix test).
  textKind second(dir);
  second.host.Launch();
  EXPECT_EQ(second.docs->List().size(), 1u);
  EXPECT_EQ(second.docs->List()[0]->Content(), "");
  EXPECT_EQ(sessions().size(), 1u);
}

TEST_F(RecoveryTest, RemoveAndBackupBookkeeping) {
  textKind k(dir);
  auto d = k.docs->New();
  auto& store = k.docs->Kind().recovery;
  // Without an entry remove touches nothing.
  store.remove(*d);
  EXPECT_THAT(sessions(), IsEmpty());
  d->Set("a");
  d->backup();
  std::string index = base::JoinPath(store.Dir(), "index.json");
  std::string before = Read(index);
  // A backup of what is already in the copy writes nothing.
  ASSERT_TRUE(base::Remove(base::JoinPath(store.Dir(), d->id)));
  d->backup();
  EXPECT_EQ(Read(base::JoinPath(store.Dir(), d->id)), "<missing>");
  // After remove the next backup writes again, though nothing changed.
  store.remove(*d);
  EXPECT_EQ(Read(index), "[]");
  d->backup();
  EXPECT_EQ(Read(base::JoinPath(store.Dir(), d->id)), "a");
  EXPECT_EQ(Read(index), before);
}

TEST(RecoveryIndexTest, EncodeDecodeAndKindNames) {
  std::vector<detail::recoveryEntry> entries = {
      {.ID = "A", .Path = "/x/\"q\".vellumor", .Name = "ignored", .Stamp = {.ModTime = 5, .Size = 6}},
      {.ID = "B", .Name = "Untitled"},
  };
  std::string text = detail::encodeIndex(entries);
  EXPECT_EQ(text,
            "[{\"id\":\"A\",\"path\":\"/x/\\\"q\\\".vellumor\",\"stamp\":{\"modTime\":5,\"size\":6}},"
            "{\"id\":\"B\",\"name\":\"Untitled\",\"stamp\":{\"modTime\":0,\"size\":0}}]");
  auto [back, err] = detail::decodeIndex(text);
  EXPECT_FALSE(err);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Path, "/x/\"q\".vellumor");
  EXPECT_EQ(back[0].Stamp.Size, 6);
  EXPECT_EQ(back[1].Name, "Untitled");
  EXPECT_EQ(detail::encodeIndex({}), "[]");
  auto [partial, bad] = detail::decodeIndex("[{\"id\":\"A\"},{\"id\":5}]");
  EXPECT_TRUE(bad);
  EXPECT_EQ(partial.size(), 1u);
  // A claim takes only plain file names: a NUL would make the system see a shorter name.
  for (std::string id : {std::string(""), std::string("a/b"), std::string("a\\b"), std::string(".."),
                         std::string("x.y"), std::string("AB\0", 3), std::string("\0", 1)}) {
    EXPECT_FALSE(detail::orphanID(id)) << id;
  }
  EXPECT_TRUE(detail::orphanID("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_EQ(detail::kindName({"Vellumor Note", {"vellumor"}}), "Vellumor-Note-vellumor");
  EXPECT_EQ(detail::kindName({"Café/Notes", {"v2"}}), "Caf--Notes-v2");
}

}  // namespace
}  // namespace vexo::document
