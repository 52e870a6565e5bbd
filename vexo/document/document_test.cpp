/*
 * Drives documents of plain strings through opening, editing, autosave, recovery copies, conflicts
 * and closing, against a scripted host instead of a running application. A test builds a textKind,
 * opens a file and calls Set. It then advances the host's clock to make timers fire and calls
 * Drain to deliver what was posted to the UI thread. Results are checked on both sides, in the
 * document's flags and in the bytes on disk. Races are made repeatable by hooks (Write, Snapshot,
 * afterMain, SyncDir) that edit or save in the middle of another operation.
 */
#include "vexo/document/document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "vexo/base/fspath.h"
#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::fakeWindow;
using testing::tempDirTest;
using testing::textKind;

using Doc = std::shared_ptr<Document<std::string>>;

// Each test gets its own folder: dir is its path, P(name) a path inside it, and Read gives a
// file's content, or "<missing>" when there is none.
class DocumentTest : public tempDirTest {
 protected:
  // An open document of k whose file holds content.
  Doc open(textKind& k, const std::string& name, const std::string& content) {
    std::string p = P(name);
    EXPECT_TRUE(base::WriteFileAtomic(p, content));
    auto d = k.docs->Open(p);
    // EXPECT and not ASSERT, because gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_TRUE(d) << d.error().Message();
    // Delivers the work that opening posted, so tests can use windows[0] and do not count notices
    // left over from the open.
    k.host.Drain();
    return *d;
  }
};

TEST(NewDocumentsTest, BadOptionsStopTheProgram) {
  struct row {
    std::vector<DocumentType> types;
    bool read = true, write = true, window = true;
    std::string want;
  };
  // Apart from the first row, which has no types at all, each row breaks one rule and leaves the
  // rest valid, so the message shows which check fired. In the second row one good type does not
  // make up for another without an extension.
  const row rows[] = {
      {{}, true, true, true, "vexo: NewDocuments needs a type with an extension"},
      {{{"A", {}}, {"B", {"b"}}}, true, true, true,
       "vexo: NewDocuments needs a type with an extension"},
      {{{"A", {"a"}}}, false, true, true, "vexo: NewDocuments needs Read and Write"},
      {{{"A", {"a"}}}, true, true, false, "vexo: NewDocuments needs Window"},
      {{{"A", {"a", ""}}}, true, true, true, "vexo: NewDocuments: invalid extension \"\""},
      {{{"A", {".a"}}}, true, true, true, "vexo: NewDocuments: invalid extension \".a\""},
      {{{"A", {"a/b"}}}, true, true, true, "vexo: NewDocuments: invalid extension \"a/b\""},
  };
  for (const auto& r : rows) {
    // CatchFatal turns the fatal stop into a value holding the message, so one run can go through
    // the whole table.
    auto got = base::CatchFatal(
        [&] { detail::validateOptions(r.types, r.read, r.write, r.window); });
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, r.want);
  }
  // The counterpart to the table: valid options must get through without a fatal message.
  EXPECT_FALSE(base::CatchFatal(
      [] { detail::validateOptions({{"Vellumor Note", {"vellumor"}}}, true, true, true); }));
}

TEST_F(DocumentTest, EqualMakesAReturnToTheSavedContentClean) {
  DocumentsOptions<std::string> o;
  o.Equal = [](const std::string& a, const std::string& b) { return a == b; };
  textKind withEqual(dir, o);
  Doc d = open(withEqual, "a.vellumor", "saved");
  d->Set("edited");
  EXPECT_TRUE(d->IsEdited());
  d->Set("saved");
  EXPECT_FALSE(d->IsEdited());

  textKind plain(P("other"));
  ASSERT_TRUE(base::MkdirAll(P("other")));
  // This kind has no Equal, so the document cannot tell that the content is back to what was
  // saved: even setting the identical text counts as an edit.
  Doc e = open(plain, "b.vellumor", "saved");
  e->Set("saved");
  EXPECT_TRUE(e->IsEdited());
  // The current content becomes the saved one without a write.
  e->Set("mine");
  e->SetEdited(false);
  EXPECT_FALSE(e->IsEdited());
  EXPECT_EQ(Read(P("b.vellumor")), "saved");
}

TEST_F(DocumentTest, UntitledNamesAreNumberedAndReused) {
  textKind k(dir);
  auto a = k.docs->New();
  auto b = k.docs->New();
  auto c = k.docs->New();
  EXPECT_EQ(a->Name(), "Untitled");
  EXPECT_EQ(b->Name(), "Untitled 2");
  EXPECT_EQ(c->Name(), "Untitled 3");
  k.host.Drain();
  // Closing the second window frees number 2. The next new document takes that lowest free number,
  // not 4, and the list is back to three.
  k.host.windows[1]->Close();
  EXPECT_EQ(k.docs->New()->Name(), "Untitled 2");
  EXPECT_EQ(k.docs->List().size(), 3u);
}

TEST(UntitledNumberTest, NamesToNumbers) {
  struct row {
    std::string name;
    int64_t want;
  };
  // 0 means the name holds no untitled number. "Untitled 1" gives 0 because the first document
  // carries no number. 2147483647 is the largest value accepted here, and the same digits with one
  // more behind them are refused, not cut short.
  const row rows[] = {
      {"Untitled", 1},
      {"Untitled 7", 7},
      {"Untitled 1", 0},
      {"Untitled 7a", 0},
      {"Untitled \xd9\xa3", 3},  // Arabic-Indic three
      {"Untitled 2147483647", 2147483647},
      {"Untitled 21474836470", 0},
      {"Untitled ", 0},
      {"Notes", 0},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(untitledNumberIn(r.name, {"", "en"}), r.want) << r.name;
  }
  EXPECT_EQ(decimalValue(""), std::make_pair(int64_t{0}, false));
}

TEST_F(DocumentTest, HandlesExtensionsWithoutRegardToCase) {
  textKind k(dir);
  // Only the extension of the last path element counts, with either slash as separator. A folder
  // called x.vellumor does not make its files match, nor does a file named just like the
  // extension, without a dot.
  auto& kind = k.docs->Kind();
  EXPECT_TRUE(kind.handles("/x/a.VELLUMOR"));
  EXPECT_TRUE(kind.handles("C:\\x\\a.vellumor"));
  EXPECT_FALSE(kind.handles("/x.vellumor/a"));
  EXPECT_FALSE(kind.handles("/x/vellumor"));
}

TEST_F(DocumentTest, OpenFindsTheOpenDocumentAndRefusesFolders) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "x");
  EXPECT_EQ(d->Name(), "a.vellumor");
  EXPECT_EQ(k.host.windows[0]->title, "a.vellumor - Vellumor");
  // The same file by another name is the same document.
  ASSERT_TRUE(base::Link(P("a.vellumor"), P("b.vellumor")));
  auto again = k.docs->Open(P("b.vellumor"));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, d);
  // The second Open brought the existing window forward. The list size below also shows that
  // neither this nor the refused folder left an extra document behind.
  EXPECT_EQ(k.host.windows[0]->focused, 1);
  auto folder = k.docs->Open(dir);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Message(), "vexo: " + dir + " is a directory");
  EXPECT_EQ(k.docs->List().size(), 1u);
}

TEST_F(DocumentTest, AutosaveRhythms) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  auto& clock = k.host.clock;
  // A single change is written after the quiet delay.
  d->Set("v1");
  clock.Advance(4900ms);
  EXPECT_EQ(Read(P("a.vellumor")), "v0");
  clock.Advance(100ms);
  EXPECT_EQ(Read(P("a.vellumor")), "v1");
  EXPECT_FALSE(d->IsEdited());
  // Changes every 2 s are written 30 s after the first, without a pause.
  for (int i = 0; i < 14; ++i) {
    d->Set("w" + std::to_string(i));
    clock.Advance(2s);
  }
  EXPECT_EQ(Read(P("a.vellumor")), "v1");
  d->Set("w14");
  clock.Advance(2s);
  EXPECT_EQ(Read(P("a.vellumor")), "w14");

  // An untitled document gets recovery copies: 1 s after a pause, 5 s at the latest.
  auto u = k.docs->New();
  k.host.Drain();
  std::string root = base::JoinPath(base::JoinPath(k.host.userData, "Recovery"),
                                    "Vellumor-Note-vellumor");
  // Recovery has no session folder until something is stored, so an empty Dir is reported as an
  // empty copy and not looked up on disk.
  auto copies = [&] {
    auto session = k.docs->Kind().recovery.Dir();
    return session.empty() ? std::string() : Read(base::JoinPath(session, u->id));
  };
  // Six edits 0.8 s apart never leave the 1 s pause, so no copy exists at 4.8 s. The 5 s limit
  // then forces one at 5.0 s, holding u6. After that the count starts anew: u7, set at 5.0 s, is
  // copied at 6.0 s.
  for (int i = 0; i < 6; ++i) {
    u->Set("u" + std::to_string(i));
    clock.Advance(800ms);
  }
  EXPECT_EQ(copies(), "");
  u->Set("u6");  // 4.8 s after the first change
  clock.Advance(200ms);
  EXPECT_EQ(copies(), "u6");
  u->Set("u7");
  clock.Advance(900ms);
  EXPECT_EQ(copies(), "u6");
  clock.Advance(100ms);
  EXPECT_EQ(copies(), "u7");
}

// Snapshots are taken before the document's I/O lock, so the UI thread may edit and another
// write may finish between a snapshot and its own write.
TEST_F(DocumentTest, AnOlderSnapshotNeverReplacesNewerContent) {
  DocumentsOptions<std::string> o;
  o.Snapshot = [](const std::string& s) { return s; };
  textKind k(dir, o);
  Doc d = open(k, "a.vellumor", "v0");
  std::string p = P("a.vellumor");
  d->Set("v1");
  // Runs once the outer autosave has its snapshot v1 but before it writes. The inner save puts v2
  // on disk, so the outer write must notice that its content is out of date. It still reports
  // success, as newer content is already in the file.
  k.host.afterMain = [&] {
    d->Set("v2");
    ASSERT_TRUE(d->write(p, detail::writeSave));
  };
  ASSERT_TRUE(d->write(p, detail::writeAutosave));
  EXPECT_EQ(Read(p), "v2");
  EXPECT_FALSE(d->IsEdited());

  // Recovery copies: not over a newer copy, and not of content older than the file's.
  auto u = k.docs->New();
  u->Set("u1");
  // The same race between two recovery copies: the outer backup holds u1 while the inner one
  // stores u2.
  k.host.afterMain = [&] {
    u->Set("u2");
    u->backup();
  };
  u->backup();
  auto copyOf = [&](const Doc& doc) {
    return Read(base::JoinPath(k.docs->Kind().recovery.Dir(), doc->id));
  };
  EXPECT_EQ(copyOf(u), "u2");
  d->Set("v3");
  // The outer backup holds v3 when v4 reaches the file. Setting v5 leaves the document edited
  // again, so the outer backup cannot be dropped just because nothing is unsaved. It has to see
  // that v3 is older than the saved v4.
  k.host.afterMain = [&] {
    d->Set("v4");
    ASSERT_TRUE(d->write(p, detail::writeSave));
    d->Set("v5");
  };
  d->backup();
  EXPECT_EQ(Read(p), "v4");
  EXPECT_EQ(copyOf(d), "<missing>");
}

TEST_F(DocumentTest, EditsDuringASlowWriteMakeOneFollowingWrite) {
  int snapshots = 0, writes = 0;
  std::function<void()> duringWrite;
  DocumentsOptions<std::string> o;
  o.Snapshot = [&](const std::string& s) {
    ++snapshots;
    return s;
  };
  o.Write = [&](Writer& w, const std::string& s) {
    ++writes;
    // exchange empties the hook before calling it, so only the first write is slow.
    if (duringWrite) std::exchange(duringWrite, nullptr)();
    return w.Write(s);
  };
  textKind k(dir, o);
  Doc d = open(k, "a.vellumor", "v0");
  auto& clock = k.host.clock;
  // Tasks now wait in host.tasks until RunTasks, which lets the test count how many the timer has
  // queued.
  k.host.deferTasks = true;
  d->Set("e0");
  // The write takes 40 s of edits, one a second: past the 30 s deadline every edit finds the
  // timer due at once.
  duringWrite = [&] {
    for (int i = 1; i <= 40; ++i) {
      d->Set("e" + std::to_string(i));
      clock.Advance(1s);
    }
  };
  clock.Advance(5s);
  ASSERT_EQ(k.host.tasks.size(), 1u);
  k.host.RunTasks();
  EXPECT_EQ(Read(P("a.vellumor")), "e0");
  // The timer came due many times during the write, yet no second task was queued and no further
  // snapshot taken.
  EXPECT_TRUE(k.host.tasks.empty());
  EXPECT_EQ(snapshots, 1);
  // The edits made during the first write share one later autosave, which takes the latest
  // content, e40.
  clock.Advance(5s);
  k.host.RunTasks();
  EXPECT_EQ(snapshots, 2);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(Read(P("a.vellumor")), "e40");
  EXPECT_FALSE(d->IsEdited());
}

// Another program writes the file in the moment between our replacement and the end of our
// save: the next autosave must see a change on disk, not take the other program's version for
// ours.
TEST_F(DocumentTest, AWriteRightAfterOursIsAConflictForTheNextAutosave) {
  // SyncDir is the hook because a save syncs the folder after putting the new file in place.
  // Writing from here lands after our replacement but before the save returns.
  struct writesAfterOurs final : base::FileSystem {
    base::Result<> SyncDir(const std::string& path) override {
      TRY(FileSystem::SyncDir(path));
      if (theirs.empty()) return {};
      // exchange clears theirs, so the other program writes just once and later saves run
      // undisturbed.
      return base::OverwriteFile(target, std::exchange(theirs, ""));
    }
    std::string target, theirs;
  } disk;
  disk.target = P("a.vellumor");
  // Declared before the kind, so the replaced file system stays in force until the kind has been
  // destroyed.
  base::ScopedFileSystem use(disk);
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  d->Set("mine");
  // Set only after open, whose own atomic write would otherwise set off the interference.
  disk.theirs = "theirs, longer";
  k.host.clock.Advance(5s);
  ASSERT_EQ(Read(P("a.vellumor")), "theirs, longer");
  d->Set("mine again");
  k.host.clock.Advance(5s);
  EXPECT_TRUE(d->HasConflict());
  EXPECT_EQ(Read(P("a.vellumor")), "theirs, longer");
}

TEST_F(DocumentTest, ConflictsAreNeverOverwrittenByAutosave) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs, longer"));
  d->Set("mine");
  // The autosave finds a file that no longer matches what the document last read. It marks the
  // conflict and leaves both the file and the edited flag alone.
  k.host.clock.Advance(5s);
  EXPECT_TRUE(d->HasConflict());
  EXPECT_TRUE(d->IsEdited());
  EXPECT_EQ(Read(P("a.vellumor")), "theirs, longer");
  k.host.Drain();
  EXPECT_TRUE(d->State().Conflict);
  // Later changes only refresh the recovery copy.
  d->Set("mine 2");
  k.host.clock.Advance(5s);
  EXPECT_EQ(Read(P("a.vellumor")), "theirs, longer");
  EXPECT_EQ(Read(base::JoinPath(k.docs->Kind().recovery.Dir(), d->id)), "mine 2");
  // SaveAs to the own path writes anyway, and the copy goes.
  ASSERT_TRUE(d->SaveAs(P("a.vellumor")));
  EXPECT_EQ(Read(P("a.vellumor")), "mine 2");
  EXPECT_FALSE(d->HasConflict());
  EXPECT_EQ(Read(base::JoinPath(k.docs->Kind().recovery.Dir(), d->id)), "<missing>");
}

TEST_F(DocumentTest, AChangeByAnotherProgramDuringTheWriteIsAConflict) {
  DocumentsOptions<std::string> o;
  std::string target = P("a.vellumor");
  bool interfere = false;
  o.Write = [&](Writer& w, const std::string& s) -> base::Result<> {
    // Another program saves while the content is being serialised.
    if (interfere) {
      EXPECT_TRUE(base::WriteFileAtomic(target, "theirs"));
    }
    return w.Write(s);
  };
  textKind k(dir, o);
  Doc d = open(k, "a.vellumor", "v0");
  d->Set("mine");
  interfere = true;
  auto r = d->Save();  // the conflict question: no scripted answer
  EXPECT_FALSE(r);
  EXPECT_EQ(Read(target), "theirs");
  EXPECT_TRUE(d->HasConflict());
  ASSERT_EQ(k.host.questions.size(), 1u);
  EXPECT_EQ(k.host.questions[0].Message,
            "The file \xe2\x80\x9c" "a.vellumor\xe2\x80\x9d has been changed by another application.");
}

TEST_F(DocumentTest, DeletedFileIsWrittenAgainButANewFileThereIsAConflict) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  // With the file gone there is nothing of anyone else's to overwrite, so a save simply creates it
  // again.
  ASSERT_TRUE(base::Remove(P("a.vellumor")));
  d->Set("v1");
  ASSERT_TRUE(d->write(P("a.vellumor"), detail::writeSave));
  EXPECT_EQ(Read(P("a.vellumor")), "v1");
  {
    // Sets by hand what checkDisk records for a missing file, under mu as there. From then on a
    // file at the path counts as someone else's, even though this one holds our own v1.
    std::lock_guard lock(d->mu);
    d->deleted = true;
  }
  d->Set("v2");
  auto r = d->write(P("a.vellumor"), detail::writeSave);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrConflict));
  EXPECT_EQ(Read(P("a.vellumor")), "v1");
}

TEST_F(DocumentTest, WritingThroughALinkKeepsTheLink) {
  textKind k(dir);
  ASSERT_TRUE(base::WriteFileAtomic(P("real.vellumor"), "v0"));
  std::error_code ec;
  // The error_code overload does not throw, so a system that refuses symbolic links skips the test
  // instead of failing it.
  std::filesystem::create_symlink(base::FSPath(P("real.vellumor")), base::FSPath(P("l.vellumor")), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here";
  auto d = k.docs->Open(P("l.vellumor")).value();
  d->Set("v1");
  // Replacing the file at the link's own path would turn the link into a regular file. The write
  // has to go to the file it points to.
  ASSERT_TRUE(d->write(P("l.vellumor"), detail::writeSave));
  EXPECT_TRUE(std::filesystem::is_symlink(base::FSPath(P("l.vellumor"))));
  EXPECT_EQ(Read(P("real.vellumor")), "v1");
}

TEST_F(DocumentTest, AnEmptySnapshotAbortsTheWrite) {
  DocumentsOptions<std::string> o;
  o.Snapshot = [](const std::string& s) { return s; };
  textKind k(dir, o);
  Doc d = open(k, "a.vellumor", "precious");
  d->Set("edit");
  // The snapshot function can no longer run on the UI thread, so the write gets no content. It
  // must fail with ErrNoContent, as writing anyway would replace "precious" with an empty file.
  k.host.stopped = true;  // the UI thread has shut down
  auto r = d->write(P("a.vellumor"), detail::writeAutosave);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrNoContent));
  EXPECT_EQ(Read(P("a.vellumor")), "precious");
  EXPECT_TRUE(d->IsEdited());
}

TEST_F(DocumentTest, EditsDuringAWriteKeepTheDocumentEditedUnlessTheyUndoThemselves) {
  DocumentsOptions<std::string> o;
  o.Equal = [](const std::string& a, const std::string& b) { return a == b; };
  std::function<void()> during;
  o.Write = [&](Writer& w, const std::string& s) -> base::Result<> {
    if (during) std::exchange(during, nullptr)();
    return w.Write(s);
  };
  textKind k(dir, o);
  Doc d = open(k, "a.vellumor", "v0");
  d->Set("v1");
  // The write already holds v1 when v2 arrives, so the file gets v1 and the document must stay
  // edited.
  during = [&] { d->Set("v2"); };
  ASSERT_TRUE(d->write(P("a.vellumor"), detail::writeSave));
  EXPECT_EQ(Read(P("a.vellumor")), "v1");
  EXPECT_TRUE(d->IsEdited());
  // The later edit goes back to what is being written: clean after the write.
  d->Set("v3");
  // Two edits happened, but the content ends equal to the v3 being written. Counting changes alone
  // would leave the document edited; Equal is what settles it.
  during = [&] {
    d->Set("v4");
    d->Set("v3");
  };
  ASSERT_TRUE(d->write(P("a.vellumor"), detail::writeSave));
  EXPECT_EQ(Read(P("a.vellumor")), "v3");
  EXPECT_FALSE(d->IsEdited());
}

TEST_F(DocumentTest, NotificationsCoalesceAndReachTheWindow) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  std::vector<DocumentState> seen;
  // Registered after open has drained, so the notices counted below come only from the edits that
  // follow.
  d->OnStateChange([&](const DocumentState& s) { seen.push_back(s); });
  d->Set("a");
  d->Set("b");
  k.host.Drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].Edited);
  EXPECT_TRUE(k.host.windows[0]->edited);
  // Edited and back before the UI thread runs: one notice with the final state.
  d->SetEdited(false);
  d->Set("c");
  d->SetEdited(false);
  k.host.Drain();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1].Edited);
  EXPECT_FALSE(k.host.windows[0]->edited);
}

TEST_F(DocumentTest, RevertReadsTheFileAgain) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  int reloads = 0;
  d->OnReload([&] { ++reloads; });
  d->Set("mine");
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs"));
  // Revert drops the edit "mine" and takes the other program's text without treating it as a
  // conflict.
  ASSERT_TRUE(d->Revert());
  k.host.Drain();
  EXPECT_EQ(d->Content(), "theirs");
  EXPECT_FALSE(d->IsEdited());
  EXPECT_EQ(reloads, 1);
  auto u = k.docs->New();
  auto r = u->Revert();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "vexo: an untitled document has no file to revert to");
}

TEST_F(DocumentTest, ClosingStopsTheTimer) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  d->Set("v1");
  k.host.quitting = true;  // closes without a question
  k.host.windows[0]->Close();
  // Well past both the 5 s quiet delay and the 30 s deadline, so a timer still running would have
  // written v1.
  k.host.clock.Advance(1min);
  EXPECT_EQ(Read(P("a.vellumor")), "v0");
  // Stands for a timer call that arrives after the close: persist must leave the file of a closed
  // document alone.
  d->persist();
  EXPECT_EQ(Read(P("a.vellumor")), "v0");
  // The unsaved work went to a recovery copy instead.
  EXPECT_EQ(Read(base::JoinPath(k.docs->Kind().recovery.Dir(), d->id)), "v1");
}

}  // namespace
}  // namespace vexo::document
