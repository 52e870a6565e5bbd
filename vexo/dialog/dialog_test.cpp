/*
 * Runs the dialog functions against a headless back end, which records each dialog shown and
 * replies with answers queued beforehand. The fixture ties one application to one back end, and
 * its Run calls the test body on the UI thread once the application is ready, then quits. Most
 * checks compare three things: the options passed in, the recorded dialog and the result that
 * comes back. The published texts are shared by the whole process, so tests that set them must
 * clear them again.
 */
#include "vexo/dialog/dialog.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/app/app.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/window/window.h"

namespace vexo::dialog {
namespace {

struct fixture {
  std::shared_ptr<headless::Backend> backend = headless::New();
  std::unique_ptr<app::Application> app;

  fixture() {
    // Exit does nothing here, so a call to it cannot end the test process.
    app = std::make_unique<app::Application>(app::Options{
        .Backend = backend,
        .Exit = [](int) {},
        .Launch = launch::Process{.Args = {"prog"}, .Executable = "/bin/Tool.exe"},
    });
    Install(*app);
    window::Install(*app);
  }
  // The published texts are not part of the application and would outlive it, so they are cleared
  // for the next test.
  ~fixture() { platform::SetTexts(nullptr); }
  headless::Dialogs& dialogs() { return backend->HeadlessDialogs(); }
  // Runs the application, fn once it is ready, then quits.
  void Run(const std::function<void()>& fn) {
    // An ASSERT that fails inside fn returns from fn alone, so Quit still follows and the loop
    // ends instead of hanging the test.
    app->WhenReady([this, fn] {
      fn();
      app->Quit();
    });
    // Run blocks until the quit, so fn may capture the caller's locals by reference.
    ASSERT_TRUE(app->Run());
  }
};

// Checks how the cancel index is chosen: a usable CancelButton first, then the first button whose
// text means cancel or no, then 0.
TEST(DialogTest, MessageButtonsAndCancelIndex) {
  struct row {
    const char* name;
    std::vector<std::string> buttons;
    int64_t cancelButton;
    int64_t want;
  };
  // An index of 0 counts as not given: with "Save, Don't Save, Cancel" the text search runs and
  // finds 2. Index 5 of two buttons is unusable too, so "No" at 1 is found. In "no, Cancel" the
  // search stops at 0, since position decides and not which word it is.
  const row rows[] = {
      {"save, don't save, cancel", {"Save", "Don't Save", "Cancel"}, 0, 2},
      {"yes, no", {"Yes", "No"}, 0, 1},
      {"keep, discard", {"Keep", "Discard"}, 0, 0},
      {"any case", {"OK", "CANCEL"}, 0, 1},
      {"first match", {"no", "Cancel"}, 0, 0},
      {"given index wins", {"Yes", "No", "Cancel"}, 1, 1},
      {"given index wins over texts", {"Cancel", "Other"}, 1, 1},
      {"index past the buttons", {"Yes", "No"}, 5, 1},
      {"negative index", {"Keep", "Discard"}, -1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MessageOptions o{.Buttons = r.buttons, .CancelButton = r.cancelButton};
    EXPECT_EQ(cancelIndex(o, messageButtons(o)), r.want);
  }
  EXPECT_EQ(messageButtons({}), (std::vector<std::string>{"OK"}));
  // The published texts of the current language: its own "Cancel" counts exactly.
  platform::SetTexts(std::make_shared<const platform::Texts>(
      platform::Texts{.OK = "OK", .Cancel = "Abbrechen"}));
  // "Abbrechen" equals the published Cancel text, which gives 1.
  MessageOptions de{.Buttons = {"Speichern", "Abbrechen"}};
  EXPECT_EQ(cancelIndex(de, de.Buttons), 1);
  // Published texts are compared with case, unlike the English words above, so "abbrechen" matches
  // nothing and the index falls back to 0.
  MessageOptions lower{.Buttons = {"Speichern", "abbrechen"}};
  EXPECT_EQ(cancelIndex(lower, lower.Buttons), 0);
  // This test has no fixture whose destructor would clear the texts.
  platform::SetTexts(nullptr);
}

TEST(DialogTest, OptionsReachTheBackEndAndAnswersComeBack) {
  fixture f;
  f.Run([&] {
    // Each answer is queued before its dialog opens, because a dialog that finds none fails, as
    // the last case of this test shows.
    f.dialogs().AnswerOpenDialog(std::vector<std::string>{"/docs"});
    auto dirs = Open({.Title = "Pick", .DefaultPath = "/home", .ButtonLabel = "Use",
                      .Filters = {{"Canvas", {"vellumor"}}, {"All", {"*"}}},
                      .Directory = true,
                      .ShowHiddenFiles = true});
    ASSERT_TRUE(dirs);
    EXPECT_EQ(*dirs, (std::vector<std::string>{"/docs"}));
    ASSERT_EQ(f.dialogs().OpenDialogs.size(), 1u);
    const auto& shown = f.dialogs().OpenDialogs[0];
    // Directory switches the panel from files to folders; without it files can be chosen, as the
    // empty options below show.
    EXPECT_FALSE(shown.OpenFiles);
    EXPECT_TRUE(shown.OpenDirectories);
    EXPECT_EQ(shown.Title, "Pick");
    EXPECT_EQ(shown.DefaultPath, "/home");
    EXPECT_EQ(shown.ButtonLabel, "Use");
    EXPECT_TRUE(shown.ShowHiddenFiles);
    ASSERT_EQ(shown.Filters.size(), 2u);
    EXPECT_EQ(shown.Filters[0].Name, "Canvas");
    EXPECT_EQ(shown.Filters[0].Extensions, (std::vector<std::string>{"vellumor"}));
    EXPECT_EQ(shown.Filters[1].Extensions, (std::vector<std::string>{"*"}));

    // Cancelling: no paths, no path, no error.
    f.dialogs().AnswerOpenDialog(std::vector<std::string>{});
    auto none = Open({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(f.dialogs().OpenDialogs[1].OpenFiles);
    f.dialogs().AnswerSaveDialog(std::string());
    auto path = Save({.NameFieldLabel = "Name:", .CreateDirectories = true});
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, "");
    EXPECT_EQ(f.dialogs().SaveDialogs[0].NameFieldLabel, "Name:");
    EXPECT_TRUE(f.dialogs().SaveDialogs[0].CreateDirectories);

    // A box without buttons shows "OK"; a dismissal answers the cancel index.
    f.dialogs().AnswerMessageBox(platform::MessageBoxResult{.Response = -1});
    // The response of -1 is no button, so the answer becomes the cancel index, which is 0 for the
    // lone "OK".
    auto ok = Message({.Type = MessageType::Warning, .Message = "Careful"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Button, 0);
    EXPECT_EQ(f.dialogs().MessageBoxes[0].Buttons, (std::vector<std::string>{"OK"}));
    f.dialogs().AnswerMessageBox(
        platform::MessageBoxResult{.Response = 7, .CheckboxChecked = true});
    // Response 7 lies outside the three buttons and becomes the cancel index 2, found by the text
    // "Cancel". The checkbox state is taken from the answer, not from the false passed in.
    auto saved = Message({.Buttons = {"Save", "Don't Save", "Cancel"},
                          .DefaultButton = 0,
                          .DestructiveButtons = {1},
                          .CheckboxLabel = "Always",
                          .CheckboxChecked = false});
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Button, 2);
    EXPECT_TRUE(saved->CheckboxChecked);
    const auto& box = f.dialogs().MessageBoxes[1];
    EXPECT_EQ(box.CancelID, 2);
    EXPECT_EQ(box.DestructiveIDs, (std::vector<int64_t>{1}));
    EXPECT_EQ(box.CheckboxLabel, "Always");

    // A back-end failure comes back unchanged.
    auto failed = Save({});
    // No save answer is left in the queue, so the back end itself reports the error.
    ASSERT_FALSE(failed);
    EXPECT_TRUE(base::Is(failed.error(), headless::ErrNoAnswer()));
  });
}

TEST(DialogTest, FromAnotherThreadWhileTheUIThreadIsIdle) {
  fixture f;
  base::Result<MessageResult> got = MessageResult{};
  // Declared outside the callback, which returns at once and leaves the UI thread idle in its loop
  // while the worker asks.
  std::thread worker;
  f.app->WhenReady([&] {
    f.dialogs().AnswerMessageBox(platform::MessageBoxResult{.Response = 1});
    worker = std::thread([&] {
      got = Message({.Message = "From a worker", .Buttons = {"A", "B"}});
      // Quitting only after the answer has arrived keeps the loop running for as long as the
      // worker's dialog needs it.
      f.app->Quit();
    });
  });
  ASSERT_TRUE(f.app->Run());
  // The join must come before got is read, since the worker writes it without a lock.
  worker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Button, 1);
  ASSERT_EQ(f.dialogs().MessageBoxes.size(), 1u);
  EXPECT_EQ(f.dialogs().MessageBoxes[0].Message, "From a worker");
}

// Answers are handed out in the order the boxes appear: the outer box takes 1 and the inner one
// takes 2, although the inner call returns first.
TEST(DialogTest, NestedDialogsEachGetTheirOwnAnswer) {
  fixture f;
  std::vector<std::string> steps;
  f.Run([&] {
    f.dialogs().AnswerMessageBox(platform::MessageBoxResult{.Response = 1});
    f.dialogs().AnswerMessageBox(platform::MessageBoxResult{.Response = 2});
    f.dialogs().AnswerSaveDialog(std::string("/inner.txt"));
    // Opens the inner dialogs once the outer one is on screen and still unanswered.
    std::function<void()> inner = [&] {
      // Until the back end has recorded the outer box, the function posts itself again. It
      // captures itself by reference, so it has to stay in scope until the outer call returns.
      if (f.dialogs().MessageBoxes.empty()) {
        f.app->Loop().Post(inner);
        return;
      }
      steps.push_back("outer shown");
      auto box = Message({.Message = "inner", .Buttons = {"a", "b", "c"}});
      steps.push_back("inner box " + std::to_string(box ? box->Button : -9));
      auto path = Save({});
      steps.push_back("inner save " + (path ? *path : std::string("error")));
    };
    f.app->Loop().Post(inner);
    auto outer = Message({.Message = "outer", .Buttons = {"x", "y"}});
    steps.push_back("outer box " + std::to_string(outer ? outer->Button : -9));
  });
  // The inner steps come before the outer result because they run on the UI thread inside the
  // outer call's wait.
  EXPECT_EQ(steps, (std::vector<std::string>{"outer shown", "inner box 2", "inner save /inner.txt",
                                             "outer box 1"}));
}

TEST(DialogTest, AWorkerWaitsWhileTheUIThreadShowsItsOwnDialog) {
  fixture f;
  base::Result<std::string> workerGot = std::string();
  base::Result<std::vector<std::string>> uiGot = std::vector<std::string>{};
  std::thread worker;
  f.Run([&] {
    // Open and save answers are queued separately, so it does not matter which of the two dialogs
    // is shown first.
    f.dialogs().AnswerSaveDialog(std::string("/worker.txt"));
    f.dialogs().AnswerOpenDialog(std::vector<std::string>{"/ui.txt"});
    std::atomic<bool> done = false;
    worker = std::thread([&] {
      workerGot = Save({.Title = "worker"});
      // Set before the post, so that the step woken by it finds done already true.
      done = true;
      f.app->Loop().Post([] {});  // ends the wait below
    });
    uiGot = Open({.Title = "ui"});
    // The UI thread keeps serving while the worker waits for its answer.
    while (!done) f.backend->Step();
    // Joining any earlier would block the UI thread while the worker still depends on it.
    worker.join();
  });
  ASSERT_TRUE(workerGot);
  EXPECT_EQ(*workerGot, "/worker.txt");
  ASSERT_TRUE(uiGot);
  EXPECT_EQ(*uiGot, (std::vector<std::string>{"/ui.txt"}));
}

TEST(DialogTest, MisuseAndAStoppedLoop) {
  fixture f;
  // A dialog before Run is a programming error and fatal, so the message is caught rather than
  // returned.
  auto msg = base::CatchFatal([] { (void)Open({}); });
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg,
            "vexo: Dialog.Open called before App.Run; call it once the application is ready "
            "(App.WhenReady)");
  // Starts and stops the loop. A dialog after that gets an ordinary error, and no box reaches the
  // back end.
  f.Run([] {});
  auto late = Message({.Message = "too late"});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "vexo: the event loop has stopped");
  EXPECT_TRUE(f.dialogs().MessageBoxes.empty());
}

}  // namespace
}  // namespace vexo::dialog
