/*
 * Runs duplicate, rename, moveTo, revert and the copyFile helper against files in a temporary
 * folder, with a fake host in place of panels and question boxes. A test queues the answers or
 * paths the fake will give, calls the action, then checks the bytes on disk as well as the
 * document's own path and content. Both sides matter, since an action that fails must leave the
 * file and the document where they were. The last part of the rename and move checks puts a file
 * system between document and disk that plants a competing file just before the rename.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::fakeWindow;
using testing::tempDirTest;
using testing::textKind;

using Doc = std::shared_ptr<Document<std::string>>;

class ActionsTest : public tempDirTest {
 protected:
  // Draining and then clearing the recent list removes what opening itself added, so a test sees
  // only the entries its own action makes.
  Doc open(textKind& k, const std::string& name, const std::string& content) {
    EXPECT_TRUE(base::WriteFileAtomic(P(name), content));
    auto d = k.docs->Open(P(name)).value();
    k.host.Drain();
    k.host.recent.clear();
    return d;
  }
  // The cast is unchecked, so it holds only while the kind under test makes fakeWindow windows.
  static std::shared_ptr<fakeWindow> windowOf(const Doc& d) {
    return std::static_pointer_cast<fakeWindow>(d->Window());
  }
};

TEST_F(ActionsTest, DuplicateMakesAnEditedUntitledCopy) {
  textKind k(dir);
  Doc d = open(k, "Plan.vellumor", "plan");
  // The cast gets back the typed document, whose Content is read below; a copy of another type
  // would give null.
  auto copy = std::dynamic_pointer_cast<Document<std::string>>(d->duplicate());
  k.host.Drain();
  ASSERT_NE(copy, nullptr);
  // The extension goes before the suffix is added: Plan.vellumor gives "Plan copy".
  EXPECT_EQ(copy->Name(), "Plan copy");
  EXPECT_EQ(copy->Path(), "");
  EXPECT_EQ(copy->Content(), "plan");
  // The copy has no file, so it counts as unsaved work even though its text equals the saved
  // original.
  EXPECT_TRUE(copy->IsEdited());
  EXPECT_NE(copy->id, d->id);
  EXPECT_EQ(k.docs->List().size(), 2u);

  Doc untitled = k.docs->New();
  EXPECT_EQ(untitled->duplicate()->Name(), untitled->Name() + " copy");
}

TEST_F(ActionsTest, RenameRefusesBadAndTakenNames) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "a");
  ASSERT_TRUE(base::WriteFileAtomic(P("b.vellumor"), "b"));
  // Refused on every system, so that a document named here opens on Windows too.
  for (std::string bad : {"x/y", "x\\y", ".", "..", "CON", "nul", "Nul.txt", "com1", "LPT9.md",
                          "trailing.", "trailing ", "a:b", "a*b", "a?b", "a|b", "a\"b", "<a>",
                          "tab\tname"}) {
    SCOPED_TRACE(bad);
    auto r = d->rename(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexo: invalid file name " + base::Quote(bad));
  }
  // This name passes the name check, so the call gets as far as finding the existing file. Rename
  // then fails, where moveTo would ask whether to replace.
  auto taken = d->rename("b.vellumor");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().Message(), "vexo: " + P("b.vellumor") + " already exists");
  EXPECT_EQ(Read(P("a.vellumor")), "a");
  EXPECT_EQ(Read(P("b.vellumor")), "b");
  EXPECT_EQ(d->Path(), P("a.vellumor"));
  // Names that only look like devices are fine.
  for (std::string ok : {"CONSOLE", "com10", "nul-notes.vellumor", ".hidden"}) {
    // A device name counts only when it is the whole part before the first dot: Nul.txt and com1
    // are refused above, while nul-notes.vellumor and com10 pass.
    EXPECT_FALSE(detail::invalidFileName(ok)) << ok;
  }
}

TEST_F(ActionsTest, RenameMovesTheFileAndFollows) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "a");
  // A name passed in is used as it stands, so the file becomes Notes with no extension. A path
  // from the panel does get one added.
  ASSERT_TRUE(d->rename("Notes"));
  k.host.Drain();
  EXPECT_EQ(d->Path(), P("Notes"));
  EXPECT_EQ(Read(P("Notes")), "a");
  EXPECT_EQ(Read(P("a.vellumor")), "<missing>");
  EXPECT_THAT(k.host.recent, ElementsAre(P("Notes")));
  EXPECT_EQ(windowOf(d)->file, P("Notes"));
  // The file keeps working: a save goes to the new name.
  d->Set("a2");
  ASSERT_TRUE(d->Save());
  EXPECT_EQ(Read(P("Notes")), "a2");
}

TEST_F(ActionsTest, RenameAsksWhenGivenNothing) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "a");
  // Queues a single path, so only the first panel in this test gets a choice.
  k.host.savePaths = {P("chosen")};
  ASSERT_TRUE(d->rename(""));
  ASSERT_EQ(k.host.panels.size(), 1u);
  EXPECT_EQ(k.host.panels[0].Title, "Rename");
  EXPECT_EQ(k.host.panels[0].NameFieldLabel, "Rename To");
  EXPECT_EQ(k.host.panels[0].DefaultPath, P("a.vellumor"));
  // The chosen path has no extension, so askPath adds the kind's first one: chosen becomes
  // chosen.vellumor.
  EXPECT_EQ(d->Path(), P("chosen.vellumor"));
  EXPECT_EQ(Read(P("chosen.vellumor")), "a");
  // Cancelling the panel changes nothing.
  auto r = d->rename("");
  // The queued path is used up, so the panel yields no choice and the rename ends as ErrCanceled.
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrCanceled));
  // An untitled document is saved instead.
  Doc u = k.docs->New();
  k.host.savePaths = {P("fresh.vellumor")};
  ASSERT_TRUE(u->rename("ignored"));
  EXPECT_EQ(u->Path(), P("fresh.vellumor"));
  // With no file to rename, the argument plays no part and the ordinary save panel picks the path.
  // Its empty title tells it from the Rename panel above.
  EXPECT_EQ(k.host.panels.back().Title, "");
}

TEST_F(ActionsTest, MoveTo) {
  textKind k(dir);
  ASSERT_TRUE(base::MkdirAll(P("sub")));
  Doc d = open(k, "a.vellumor", "mine");
  // Into its own folder: nothing happens.
  ASSERT_TRUE(d->moveTo(dir));
  EXPECT_THAT(k.host.questions, IsEmpty());
  EXPECT_THAT(k.host.recent, IsEmpty());

  ASSERT_TRUE(base::WriteFileAtomic(P("sub/a.vellumor"), "theirs"));
  k.host.answers = {1};  // Cancel
  auto r = d->moveTo(P("sub"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrCanceled));
  ASSERT_EQ(k.host.questions.size(), 1u);
  // The literal is split after the opening quotation mark because a hex escape takes in every hex
  // digit that follows, and the file name starts with the digit a.
  EXPECT_EQ(k.host.questions[0].Message,
            "An item named \xe2\x80\x9c" "a.vellumor\xe2\x80\x9d already exists in this location. "
            "Do you want to replace it?");
  EXPECT_THAT(k.host.questions[0].Buttons, ElementsAre("Replace", "Cancel"));
  EXPECT_EQ(Read(P("a.vellumor")), "mine");
  EXPECT_EQ(Read(P("sub/a.vellumor")), "theirs");

  k.host.answers = {0};  // Replace
  ASSERT_TRUE(d->moveTo(P("sub")));
  EXPECT_EQ(d->Path(), base::JoinPath(P("sub"), "a.vellumor"));
  EXPECT_EQ(Read(P("sub/a.vellumor")), "mine");
  EXPECT_EQ(Read(P("a.vellumor")), "<missing>");

  // The folder panel: nothing chosen cancels.
  r = d->moveTo("");
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrCanceled));
  k.host.openPaths = {dir};
  // The earlier move left no a.vellumor in this folder, so moving back raises no question and
  // needs no queued answer.
  ASSERT_TRUE(d->moveTo(""));
  EXPECT_EQ(d->Path(), P("a.vellumor"));
}

// Another program writes a file where a document is being renamed or moved, after the look for
// one and before the move: its file stays and the document stays where it was.
class racingWriter final : public base::FileSystem {
 public:
  // The path to race for, set before each action. It is compared as text, so it must be spelled
  // exactly as the document builds its target.
  std::string at;
  // Both kinds of rename are raced, so the test holds whichever one an action uses.
  base::Result<> Rename(const std::string& from, const std::string& to) override {
    race(to);
    return FileSystem::Rename(from, to);
  }
  base::Result<> RenameNoReplace(const std::string& from, const std::string& to) override {
    race(to);
    return FileSystem::RenameNoReplace(from, to);
  }

 private:
  void race(const std::string& to) {
    if (to != at) return;
    // Calls the base class directly to keep the planting out of the overrides. Exclusive creation
    // fails if something is already there, which shows that the target was still free at this
    // moment. A failed ASSERT leaves only this helper: the rename still runs, but the test is
    // marked failed.
    auto h = FileSystem::CreateExclusive(to, 0644);
    ASSERT_TRUE(h);
    ASSERT_TRUE(FileSystem::Write(*h, "theirs"));
    ASSERT_TRUE(FileSystem::Close(*h));
  }
};

TEST_F(ActionsTest, AFileWrittenAtTheTargetMeanwhileIsNeverReplaced) {
  textKind k(dir);
  ASSERT_TRUE(base::MkdirAll(P("sub")));
  Doc d = open(k, "a.vellumor", "mine");
  racingWriter racer;
  // Declared after racer, so it is destroyed first and never refers to a dead object.
  base::ScopedFileSystem use(racer);
  // Both cases share one document. The second relies on the first having failed without moving
  // a.vellumor.
  for (auto [what, target, act] :
       std::vector<std::tuple<std::string, std::string, std::function<base::Result<>()>>>{
           {"rename", P("b.vellumor"), [&] { return d->rename("b.vellumor"); }},
           {"move", base::JoinPath(P("sub"), "a.vellumor"), [&] { return d->moveTo(P("sub")); }},
       }) {
    SCOPED_TRACE(what);
    racer.at = target;
    auto r = act();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexo: " + target + " already exists");
    EXPECT_EQ(Read(target), "theirs");
    EXPECT_EQ(Read(P("a.vellumor")), "mine");
    EXPECT_EQ(d->Path(), P("a.vellumor"));
  }
  // The look for an existing file found none, so moveTo had nothing to ask about; the refusal
  // comes from the rename itself.
  EXPECT_THAT(k.host.questions, IsEmpty());
}

TEST_F(ActionsTest, MovingAnUntitledDocumentWritesIt) {
  textKind k(dir);
  Doc u = k.docs->New();
  u->Set("draft");
  // An untitled document would be written under its name plus the extension, so a file already
  // there raises the replace question just as in a real move.
  ASSERT_TRUE(base::WriteFileAtomic(P(u->Name() + ".vellumor"), "old"));
  k.host.answers = {1};
  EXPECT_FALSE(u->moveTo(dir));
  EXPECT_EQ(Read(P(u->Name() + ".vellumor")), "old");
  k.host.answers = {0};
  // Read before the move, so the expected path does not depend on what the move does to the name.
  std::string name = u->Name();
  ASSERT_TRUE(u->moveTo(dir));
  EXPECT_EQ(u->Path(), P(name + ".vellumor"));
  EXPECT_EQ(Read(P(name + ".vellumor")), "draft");
  EXPECT_FALSE(u->IsEdited());
}

TEST_F(ActionsTest, RevertAsksOnlyForAnEditedFile) {
  textKind k(dir);
  Doc d = open(k, "a.vellumor", "saved");
  // With no edits there is nothing to lose, so revert succeeds without a question.
  ASSERT_TRUE(d->revert());
  EXPECT_THAT(k.host.questions, IsEmpty());
  d->Set("changed");
  k.host.answers = {1};
  auto r = d->revert();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrCanceled));
  EXPECT_EQ(d->Content(), "changed");
  ASSERT_EQ(k.host.questions.size(), 1u);
  EXPECT_EQ(k.host.questions[0].Message,
            "Do you want to revert \xe2\x80\x9c" "a.vellumor\xe2\x80\x9d to the last saved version?");
  EXPECT_THAT(k.host.questions[0].Buttons, ElementsAre("Revert", "Cancel"));
  k.host.answers = {0};
  ASSERT_TRUE(d->revert());
  EXPECT_EQ(d->Content(), "saved");
  EXPECT_FALSE(d->IsEdited());
  // A box that cannot be shown cancels.
  d->Set("again");
  r = d->revert();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrCanceled));
}

TEST_F(ActionsTest, CopyFileFailures) {
  auto r = detail::copyFile(P("missing"), P("to"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrNotExist));
  // A missing source must not leave an empty target behind.
  EXPECT_EQ(Read(P("to")), "<missing>");
  ASSERT_TRUE(base::WriteFileAtomic(P("from"), std::string(200000, 'x')));
  ASSERT_TRUE(detail::copyFile(P("from"), P("to")));
  EXPECT_EQ(Read(P("to")), std::string(200000, 'x'));
  // Across volumes a move copies: without leave to replace, a file there stays.
  ASSERT_TRUE(base::WriteFileAtomic(P("theirs"), "theirs"));
  r = detail::copyFile(P("from"), P("theirs"), false);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrExist));
  EXPECT_EQ(Read(P("theirs")), "theirs");
}

}  // namespace
}  // namespace vexo::document
