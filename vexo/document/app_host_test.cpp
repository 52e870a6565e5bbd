#include "vexo/document/app_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "vexo/document/app_fixture_test.h"
#include "vexo/document/recent.h"

namespace vexo::document {
namespace {

using testing::appFixture;

// An edited untitled document at quit holds the quit, gets its recovery copy, and the
// application then quits with its window closed unasked.
TEST(AppHostTest, QuittingKeepsTheUnsavedDocument) {
  appFixture f;
  std::shared_ptr<Document<std::string>> d;
  f.a->WhenReady([&] {
    d = f.docs->New();
    d->Set("unsaved");
    EXPECT_EQ(f.docs->ForWindow(WrapWindow(window::Windows().front())), d);
    f.a->Quit();
  });
  ASSERT_TRUE(f.a->Run());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Window() == nullptr);
  EXPECT_EQ(f.copies(), std::vector<std::string>{"unsaved"});
  EXPECT_TRUE(f.backend->HeadlessDialogs().MessageBoxes.empty());
  EXPECT_TRUE(f.exits.empty());
}

// Three documents of a kind that asks: one question through the dialog service; "Don't Save"
// quits and keeps nothing. The loop is then slow to stop, and the forced stop ends the process
// when the quit time-out passes on the application's clock.
TEST(AppHostTest, ThreeDocumentsAskOnceAndTheQuitIsForcedAfterItsTimeout) {
  DocumentsOptions<std::string> o;
  o.AskOnQuit = true;
  o.Autosave = AutosaveRecoveryOnly;
  appFixture f(o);
  f.a->OnWillQuit([&](events::QuitEvent&) {
    f.a->Loop().Post([&] { f.clock.Advance(app::kQuitTimeout); });
  });
  f.a->WhenReady([&] {
    for (int i = 0; i < 3; ++i) f.docs->New()->Set("draft " + std::to_string(i));
    f.backend->HeadlessDialogs().AnswerMessageBox(platform::MessageBoxResult{.Response = 1});
    f.a->Quit();
  });
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(f.a->Run());
  std::string err = ::testing::internal::GetCapturedStderr();
  auto& boxes = f.backend->HeadlessDialogs().MessageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Message, "Do you want to save the changes to the following 3 documents?");
  EXPECT_EQ(boxes[0].Detail,
            "Untitled\nUntitled 2\nUntitled 3\n\nYour changes will be lost if you don\xe2\x80\x99t "
            "save them.");
  EXPECT_EQ(f.exits, std::vector<int>{app::kForcedStopStatus});
  EXPECT_NE(err.find("did not stop within"), std::string::npos) << err;
  EXPECT_TRUE(f.copies().empty());
}

// A task asleep before a recheck does not hold up waiting for the tasks, even when its timer
// belongs to a loop that no longer runs.
TEST(AppHostTest, WaitingForTheTasksEndsASleep) {
  appFixture f;
  f.a->WhenReady([&] { f.a->Quit(); });
  ASSERT_TRUE(f.a->Run());
  std::atomic<bool> slept{false};
  f.host->Go([&] {
    f.host->Sleep(std::chrono::hours(1));
    slept = true;
  });
  f.host->WaitTasks();
  EXPECT_TRUE(slept);
}

// A registry ended on the UI thread while the loop runs keeps the loop going while it waits,
// so a task that needs the UI thread before it can end does not hang it.
TEST(AppHostTest, ARegistryEndedWhileTheLoopRunsLetsItsTasksReachTheUIThread) {
  appFixture f;
  bool reached = false, ended = false;
  f.a->WhenReady([&] {
    f.host->Go([&] { f.host->OnMain([&] { reached = true; }); });
    f.reg.reset();
    ended = true;
    f.a->Quit();
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_TRUE(reached);
  EXPECT_TRUE(ended);
}

// The application's recent documents are the host's: additions reach the file and the
// system's list, a vanished file is hidden but kept, and clearing empties both. Clearing
// before the application runs is a programming error.
TEST(AppHostTest, TheApplicationsRecentDocumentsAreTheHosts) {
  appFixture f;
  std::string kept = base::JoinPath(f.dir, "kept.vellumor");
  std::string gone = base::JoinPath(f.dir, "gone.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(kept, "a"));
  auto fatal = base::CatchFatal([&] { (void)f.a->ClearRecentDocuments(); });
  ASSERT_TRUE(fatal);
  EXPECT_NE(fatal->find("App.ClearRecentDocuments called before App.Run"), std::string::npos);
  f.a->WhenReady([&] {
    f.a->Loop().OffMain([&] {
      EXPECT_TRUE(f.a->AddRecentDocument(kept));
      EXPECT_TRUE(f.a->AddRecentDocument(gone));
    });
    EXPECT_EQ(f.a->RecentDocuments(), std::vector<std::string>{kept});
    EXPECT_EQ(f.backend->HeadlessApp().RecentDocuments, (std::vector<std::string>{gone, kept}));
    auto file = base::JoinPath(base::JoinPath(f.dir, "Vellumor"), "recent-documents.json");
    EXPECT_EQ(base::ReadFile(file).value_or(""), encodeRecent({gone, kept}));
    EXPECT_TRUE(f.a->ClearRecentDocuments());
    EXPECT_TRUE(f.a->RecentDocuments().empty());
    EXPECT_TRUE(f.backend->HeadlessApp().RecentDocuments.empty());
    EXPECT_EQ(base::ReadFile(file).value_or(""), "[]");
    f.a->Quit();
  });
  ASSERT_TRUE(f.a->Run());
  // Without the host nothing is remembered, and nothing fails.
  f.reg.reset();
  f.host.reset();
  EXPECT_TRUE(f.a->AddRecentDocument(kept));
  EXPECT_TRUE(f.a->RecentDocuments().empty());
}

}  // namespace
}  // namespace vexo::document
