/*
 * Drives text documents through closing, saving, opening and quitting against a fake host whose
 * dialogs are scripted. Tests build a textKind on the fixture's directory, queue button indexes in
 * `host.answers` and panel results in `host.savePaths`, trigger an action, then check the recorded
 * questions, the windows and the bytes on disk. Work handed to the host runs on Drain, so a test
 * drains after a quit request before it looks at the outcome. Where recovery matters, a second
 * textKind on the same directory plays the next launch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::fakeWindow;
using testing::tempDirTest;
using testing::textKind;

using Doc = std::shared_ptr<Document<std::string>>;

const std::string kQ = "\xe2\x80\x9c", kQEnd = "\xe2\x80\x9d";

class FlowTest : public tempDirTest {
 protected:
  // The file is written before the open, so the document starts unedited with a stamp that matches
  // the disk. Draining lets the posted work finish, so that windowOf has a window to return.
  Doc open(textKind& k, const std::string& name, const std::string& content) {
    EXPECT_TRUE(base::WriteFileAtomic(P(name), content));
    auto d = k.docs->Open(P(name)).value();
    k.host.Drain();
    return d;
  }
  // The cast is unchecked: it holds only because the windows here come from the fake host.
  static std::shared_ptr<fakeWindow> windowOf(const Doc& d) {
    return std::static_pointer_cast<fakeWindow>(d->Window());
  }
  static std::string copyOf(textKind& k, const Doc& d) {
    std::string s = k.docs->Kind().recovery.Dir();
    return s.empty() ? "<none>" : Read(base::JoinPath(s, d->id));
  }
};

TEST_F(FlowTest, ClosingWithoutQuestions) {
  textKind k(dir);
  Doc clean = open(k, "a.vellumor", "a");
  Doc edited = open(k, "b.vellumor", "b");
  auto cw = windowOf(clean), ew = windowOf(edited);
  cw->Close();
  EXPECT_TRUE(cw->destroyed);
  // The file on disk is unchanged since the open, so closing can write "b2" over it without
  // asking.
  edited->Set("b2");
  ew->Close();
  EXPECT_TRUE(ew->destroyed);
  EXPECT_EQ(Read(P("b.vellumor")), "b2");
  EXPECT_THAT(k.host.questions, IsEmpty());
  EXPECT_THAT(k.docs->List(), IsEmpty());
  EXPECT_EQ(k.reg.documentFor(cw), nullptr);
  EXPECT_EQ(k.reg.documentFor(nullptr), nullptr);
}

TEST_F(FlowTest, AChangedFileMakesTheCloseAsk) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  auto w = windowOf(d);
  d->Set("mine");
  // Replacing the file behind the document's back means that closing can no longer write "mine"
  // without destroying "theirs", so it has to ask.
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs"));
  // A second request while the question is open is refused.
  k.host.onQuestion = [&](const Question&) {
    // The close handlers are run by hand with a separate event, so that the refusal can be read
    // from that event while the outer Close() still waits for its answer.
    CloseEvent e;
    for (auto& fn : w->onClose.Snapshot()) fn(e);
    EXPECT_TRUE(e.DefaultPrevented());
  };
  k.host.answers = {2};  // Cancel
  w->Close();
  EXPECT_FALSE(w->destroyed);
  ASSERT_EQ(k.host.questions.size(), 1u);
  const Question& q = k.host.questions[0];
  EXPECT_EQ(q.Message, "Do you want to save the changes made to the document " + kQ +
                           "a.vellumor" + kQEnd + "?");
  EXPECT_EQ(q.Detail, "Your changes will be lost if you don\xe2\x80\x99t save them.");
  EXPECT_THAT(q.Buttons, ElementsAre("Save", "Don\xe2\x80\x99t Save", "Cancel"));
  EXPECT_EQ(q.CancelButton, 2);
  EXPECT_EQ(q.Type, "warning");
  // Left in place, the callback would send another nested close request during the second
  // question.
  k.host.onQuestion = nullptr;
  // Asked again; "Don't Save" closes and leaves no copy.
  k.host.answers = {1};
  w->Close();
  EXPECT_TRUE(w->destroyed);
  EXPECT_EQ(k.host.questions.size(), 2u);
  EXPECT_EQ(Read(P("a.vellumor")), "theirs");
  EXPECT_EQ(copyOf(k, d), "<none>");
}

TEST_F(FlowTest, ANewDocumentAsksToKeepAndSavesThroughThePanel) {
  textKind k(dir);
  auto d = k.docs->New();
  k.host.Drain();
  auto w = std::static_pointer_cast<fakeWindow>(d->Window());
  d->Set("draft");
  // "Save…", then the panel is cancelled: the window stays and nothing is shown.
  k.host.answers = {0};
  w->Close();
  EXPECT_FALSE(w->destroyed);
  ASSERT_EQ(k.host.questions.size(), 1u);
  EXPECT_EQ(k.host.questions[0].Message,
            "Do you want to keep this new document " + kQ + "Untitled" + kQEnd + "?");
  EXPECT_THAT(k.host.questions[0].Buttons, ElementsAre("Save\xe2\x80\xa6", "Delete", "Cancel"));
  ASSERT_EQ(k.host.panels.size(), 1u);
  EXPECT_EQ(k.host.panels[0].Filters.size(), 1u);
  // A name without extension gets the kind's.
  k.host.answers = {0};
  // "notes" has no extension, so the file written is "notes.vellumor", and that full name is also
  // what enters the recent list.
  k.host.savePaths = {P("notes")};
  w->Close();
  EXPECT_TRUE(w->destroyed);
  EXPECT_EQ(Read(P("notes.vellumor")), "draft");
  EXPECT_THAT(k.host.recent, ElementsAre(P("notes.vellumor")));
  // "Delete" on another: no copy is left.
  auto e = k.docs->New();
  k.host.Drain();
  e->Set("scrap");
  // Written at once instead of waiting for a timer, so that "Delete" has a real copy to remove.
  e->backup();
  EXPECT_EQ(copyOf(k, e), "scrap");
  k.host.answers = {1};
  std::static_pointer_cast<fakeWindow>(e->Window())->Close();
  EXPECT_EQ(copyOf(k, e), "<missing>");
}

TEST_F(FlowTest, ReadOnlyFilesOfferSaveAs) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  {
    // The flag is guarded by the document's mutex. Only the flag changes here, not the permissions
    // of the file.
    std::lock_guard lock(d->mu);
    d->readOnly = true;
  }
  d->Set("mine");
  k.host.answers = {1};
  // Button 1 declines the offer, which Save reports as ErrCanceled, so callers can tell it from a
  // failed write.
  auto r = d->Save();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrCanceled));
  EXPECT_EQ(k.host.questions.back().Message,
            "The document " + kQ + "a.vellumor" + kQEnd +
                " can\xe2\x80\x99t be saved because its file is read-only.");
  k.host.answers = {0};
  k.host.savePaths = {P("copy.txt")};
  ASSERT_TRUE(d->Save());
  EXPECT_EQ(Read(P("copy.txt")), "mine");  // an extension of its own is kept
  EXPECT_EQ(d->Path(), P("copy.txt"));
  // Being read-only belonged to the old file; once the document has moved to "copy.txt" the flag
  // must be gone.
  EXPECT_FALSE(d->IsReadOnly());
}

TEST_F(FlowTest, ConflictQuestionRevertsOrSavesAnyway) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "v0");
  d->Set("mine");
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs"));
  k.host.answers = {1};  // Revert
  ASSERT_TRUE(d->Save());
  // Save succeeds here although "mine" was dropped: reverting takes over the file's content and
  // leaves nothing edited.
  EXPECT_EQ(d->Content(), "theirs");
  EXPECT_FALSE(d->IsEdited());
  d->Set("mine again");
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "theirs again"));
  k.host.answers = {0};  // Save Anyway
  ASSERT_TRUE(d->Save());
  EXPECT_EQ(Read(P("a.vellumor")), "mine again");
  EXPECT_FALSE(d->HasConflict());
}

TEST_F(FlowTest, FailuresShowOnlyTheSystemsReason) {
  textKind k(dir);
  auto d = k.docs->New();
  d->Set("x");
  // The parent folders do not exist, so the panel yields a path but the write fails.
  k.host.savePaths = {P("no/such/folder/x.vellumor")};
  k.host.answers = {0};
  EXPECT_FALSE(d->saveOrShow());
  ASSERT_EQ(k.host.questions.size(), 1u);
  const Question& q = k.host.questions[0];
  EXPECT_EQ(q.Type, "error");
  EXPECT_EQ(q.Message, "The document " + kQ + "Untitled" + kQEnd + " could not be saved.");
  // The system's reason alone, without the operation and path around it.
  EXPECT_FALSE(q.Detail.empty());
  // Either word would show that wrapping leaked into the text: "vexo" from an error prefix,
  // "folder" from the path chosen above.
  EXPECT_THAT(q.Detail, ::testing::Not(::testing::HasSubstr("vexo")));
  EXPECT_THAT(q.Detail, ::testing::Not(::testing::HasSubstr("folder")));
  // Cancelling shows nothing.
  k.host.savePaths = {};
  EXPECT_FALSE(d->saveOrShow());
  EXPECT_EQ(k.host.questions.size(), 1u);
}

TEST_F(FlowTest, OpeningFromOutsideBeforeAndAfterTheStart) {
  textKind k(dir);
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "a"));
  ASSERT_TRUE(base::WriteFileAtomic(P("b.vellumor"), "b"));
  // Sent before Launch, so the paths have to be held. "b" goes first so that the later check
  // proves order of arrival, not order of name.
  for (auto& fn : k.host.openFile.Snapshot()) fn(P("b.vellumor"));
  for (auto& fn : k.host.openFile.Snapshot()) fn(P("a.vellumor"));
  for (auto& fn : k.host.openFile.Snapshot()) fn(P("x.txt"));  // no kind: ignored
  EXPECT_THAT(k.docs->List(), IsEmpty());
  k.host.Launch();
  auto docs = k.docs->List();
  ASSERT_EQ(docs.size(), 2u);  // and no untitled one
  EXPECT_EQ(docs[0]->Path(), P("b.vellumor"));
  EXPECT_EQ(docs[1]->Path(), P("a.vellumor"));
  // After the start a file opens at once, or focuses its window.
  for (auto& fn : k.host.openFile.Snapshot()) fn(P("a.vellumor"));
  EXPECT_EQ(k.docs->List().size(), 2u);
  EXPECT_EQ(windowOf(docs[1])->focused, 1);
  // A file that cannot be opened is reported.
  ASSERT_TRUE(base::WriteFileAtomic(P("c.vellumor"), ""));
  // The extension belongs to the kind, so unlike "x.txt" this path is tried, and its failure is
  // shown.
  ASSERT_TRUE(base::Remove(P("c.vellumor")));
  for (auto& fn : k.host.openFile.Snapshot()) fn(P("c.vellumor"));
  ASSERT_EQ(k.host.questions.size(), 1u);
  EXPECT_EQ(k.host.questions[0].Message,
            "The document " + kQ + "c.vellumor" + kQEnd + " could not be opened.");
}

TEST_F(FlowTest, NoUntitledKindsStartEmpty) {
  DocumentsOptions<std::string> o;
  o.NoUntitled = true;
  textKind k(dir, o);
  k.host.Launch();
  EXPECT_THAT(k.docs->List(), IsEmpty());
}

// ---- Quitting ----

class QuitTest : public FlowTest {};

TEST_F(QuitTest, NothingEditedQuitsAtOnce) {
  textKind k(dir);
  // With no edits, documentsBeforeQuit returns without preventing the event, so the first attempt
  // goes through.
  open(k, "a.vellumor", "a");
  k.host.Quit();
  k.host.Drain();
  EXPECT_EQ(k.host.quits, 1);
  EXPECT_THAT(k.host.questions, IsEmpty());
}

TEST_F(QuitTest, KindsThatDoNotAskSaveOrKeepCopies) {
  textKind k(dir);
  Doc file = open(k, "a.vellumor", "a");
  Doc conflicted = open(k, "b.vellumor", "b");
  auto untitled = k.docs->New();
  file->Set("a2");
  conflicted->Set("b2");
  // Gives the three documents different fates: "a2" can be written to its file, "b2" must not
  // overwrite "theirs", and "u" has no file. The last two therefore become recovery copies.
  ASSERT_TRUE(base::WriteFileAtomic(P("b.vellumor"), "theirs"));
  untitled->Set("u");
  k.host.Quit();
  k.host.Drain();
  EXPECT_EQ(k.host.quits, 1);
  EXPECT_THAT(k.host.questions, IsEmpty());
  EXPECT_EQ(Read(P("a.vellumor")), "a2");
  EXPECT_EQ(Read(P("b.vellumor")), "theirs");
  EXPECT_EQ(copyOf(k, conflicted), "<none>");  // the store was closed at quit
  // The first textKind is still alive, but closing its store released the folder's lock, so this
  // one can claim the copies.
  textKind next(dir);
  next.host.Launch();
  std::vector<std::string> contents;
  for (auto& d : next.docs->List()) contents.push_back(d->Content());
  EXPECT_THAT(contents, ::testing::UnorderedElementsAre("b2", "u"));
}

TEST_F(QuitTest, OneDocumentToAskAbout) {
  DocumentsOptions<std::string> o;
  o.AskOnQuit = true;
  textKind k(dir, o);
  auto d = k.docs->New();
  k.host.Drain();
  d->Set("draft");
  // A second quit while the question is open is refused.
  k.host.onQuestion = [&](const Question&) {
    // Arrives while quitResolving is set, so it is prevented without starting a second round of
    // questions.
    events::QuitEvent e;
    for (auto& fn : k.host.beforeQuit.Snapshot()) fn(e);
    EXPECT_TRUE(e.DefaultPrevented());
  };
  k.host.answers = {2};
  k.host.Quit();
  k.host.Drain();
  EXPECT_EQ(k.host.quits, 0);
  ASSERT_EQ(k.host.questions.size(), 1u);
  EXPECT_EQ(k.host.questions[0].Message,
            "Do you want to keep this new document " + kQ + "Untitled" + kQEnd + "?");
  // A single document is brought to the front before its question is shown.
  EXPECT_EQ(std::static_pointer_cast<fakeWindow>(d->Window())->focused, 1);
}

TEST_F(QuitTest, ThreeDocumentsInOneQuestion) {
  DocumentsOptions<std::string> o;
  o.AskOnQuit = true;
  // With recovery copies only, documents that have a file are not written at quit either, so all
  // three reach the question.
  o.Autosave = AutosaveRecoveryOnly;
  textKind k(dir, o);
  Doc a = open(k, "a.vellumor", "a");
  Doc b = open(k, "b.vellumor", "b");
  auto u = k.docs->New();
  for (auto& d : k.docs->List()) d->Set("edited");
  // Puts a copy on disk first; otherwise the check of the next start would pass without "Don't
  // Save" having removed anything.
  u->backup();
  k.host.answers = {1};  // Don't Save
  k.host.Quit();
  k.host.Drain();
  EXPECT_EQ(k.host.quits, 1);
  ASSERT_EQ(k.host.questions.size(), 1u);
  const Question& q = k.host.questions[0];
  EXPECT_EQ(q.Message, "Do you want to save the changes to the following 3 documents?");
  EXPECT_EQ(q.Detail,
            "a.vellumor\nb.vellumor\nUntitled\n\nYour changes will be lost if you don\xe2\x80\x99t save them.");
  EXPECT_THAT(q.Buttons, ElementsAre("Save All", "Don\xe2\x80\x99t Save", "Cancel"));
  // The question concerns several documents, so it is attached to none of their windows.
  EXPECT_EQ(q.Parent, nullptr);
  EXPECT_EQ(Read(P("a.vellumor")), "a");
  // Nothing is left for the next start.
  textKind next(dir, o);
  next.host.Launch();
  EXPECT_EQ(next.docs->List().size(), 1u);
  // The single document is the blank one made at launch; a surviving copy would hold "edited".
  EXPECT_EQ(next.docs->List()[0]->Content(), "");
}

TEST_F(QuitTest, SaveAllStopsAtACancelledPanel) {
  DocumentsOptions<std::string> o;
  o.AskOnQuit = true;
  o.Autosave = AutosaveRecoveryOnly;
  textKind k(dir, o);
  Doc a = open(k, "a.vellumor", "a");
  // Created between the two files so that the cancelled panel falls in the middle: "a" is already
  // saved and stays so, "b" is never reached.
  auto u = k.docs->New();
  Doc b = open(k, "b.vellumor", "b");
  for (auto& d : k.docs->List()) d->Set("edited");
  k.host.answers = {0};  // Save All; the panel of the untitled one is cancelled
  k.host.Quit();
  k.host.Drain();
  EXPECT_EQ(k.host.quits, 0);
  EXPECT_EQ(k.host.panels.size(), 1u);
  EXPECT_EQ(Read(P("a.vellumor")), "edited");
  EXPECT_EQ(Read(P("b.vellumor")), "b");
  EXPECT_FALSE(a->IsEdited());
  EXPECT_TRUE(b->IsEdited());
}

}  // namespace
}  // namespace vexo::document
