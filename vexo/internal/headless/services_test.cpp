/*
 * Drives the in-memory clipboard, dialogs, file watch, tray and shell the way an application
 * would, then checks what they recorded. Each test builds its own Backend, so no state passes from
 * one to the next. Calls go in through the platform-facing accessors, while the headless types
 * script answers, inject user actions and expose the records. Dialog answers wait for Drain to run
 * the main loop; the clipboard, file watch and shell checks need no loop.
 */
#include "vexo/internal/headless/services.h"

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/handlers.h"

namespace vexo::headless {
namespace {

TEST(ClipboardTest, WritesReadsAndReleases) {
  Backend b;
  auto& c = b.Clipboard();
  EXPECT_EQ(c.ReadText(), "");
  // On an empty clipboard ReadText gives an empty string, while ReadData reports ErrUnavailable,
  // so only the latter tells "no data" from "empty text".
  EXPECT_TRUE(base::Is(c.ReadData({transfer::Format::Text}).error(), transfer::ErrUnavailable()));
  int released = 0;
  auto data = transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format::Text, "hi"),
                                                transfer::Bytes(transfer::Format("text/html"), "<b>hi</b>")})});
  ASSERT_TRUE(c.WriteData(data, [&] { ++released; }));
  EXPECT_EQ(c.AvailableFormats(), (std::vector<std::string>{"text/plain", "text/html"}));
  EXPECT_EQ(c.ReadHTML(), "<b>hi</b>");
  // The clipboard holds text and HTML here, yet the result carries just the format that was asked
  // for.
  auto read = c.ReadData({transfer::Format("text/html")});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Formats(), (std::vector<transfer::Format>{transfer::Format("text/html")}));
  ASSERT_TRUE(c.WriteText("next"));  // the clipboard lets go of the first data
  EXPECT_EQ(released, 1);
  EXPECT_EQ(c.ReadText(), "next");
  // An empty image is refused with an error; the next write shows that the clipboard still works
  // after it.
  EXPECT_FALSE(c.WriteImage(""));
  ASSERT_TRUE(c.WriteImage("\x89PNG"));
  EXPECT_EQ(c.ReadImage(), "\x89PNG");
  c.Clear();
  EXPECT_TRUE(c.Formats().empty());
}

TEST(ClipboardTest, FlushRendersProvidedData) {
  Backend b;
  int runs = 0;
  // The provider counts its runs: writing leaves the count at 0, and Flush raises it to 1 by
  // turning the promise into bytes.
  auto lazy = transfer::New({transfer::NewItem({transfer::Provide(
      transfer::Format::Text, [&]() -> base::Result<std::string> {
        ++runs;
        return std::string("rendered");
      })})});
  int released = 0;
  ASSERT_TRUE(b.Clipboard().WriteData(lazy, [&] { ++released; }));
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(b.Clipboard().Flush());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(b.Clipboard().ReadText(), "rendered");
  b.Clipboard().Close();
  // The second Close must not call the release callback again, so released stays at 1.
  b.Clipboard().Close();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(b.Clipboard().ReadText(), "");
}

TEST(DialogsTest, ScriptedAnswersCompleteOnTheLoop) {
  Backend b;
  auto& d = b.HeadlessDialogs();
  // Answers are queued for the message box and the open dialog but not for the save dialog, which
  // therefore completes with ErrNoAnswer.
  d.AnswerMessageBox(platform::MessageBoxResult{.Response = 1, .CheckboxChecked = true});
  d.AnswerOpenDialog(std::vector<std::string>{"C:\\a", "C:\\b"});
  std::optional<base::Result<platform::MessageBoxResult>> box;
  std::optional<base::Result<std::vector<std::string>>> open;
  std::optional<base::Result<std::string>> save;
  b.Dialogs().ShowMessageBox(nullptr, {.Type = platform::MessageBoxType::Question, .Message = "Save?"},
                             [&](auto r) { box = r; });
  b.Dialogs().ShowOpenDialog(nullptr, {.Multiple = false}, [&](auto r) { open = r; });
  b.Dialogs().ShowSaveDialog(nullptr, {}, [&](auto r) { save = r; });
  EXPECT_FALSE(box);  // not before the loop runs
  b.Drain();
  ASSERT_TRUE(box && *box);
  EXPECT_EQ((*box)->Response, 1);
  EXPECT_EQ(**open, (std::vector<std::string>{"C:\\a"}));  // one file when not Multiple
  EXPECT_TRUE(base::Is(save->error(), ErrNoAnswer()));
  ASSERT_EQ(d.MessageBoxes.size(), 1u);
  EXPECT_EQ(d.MessageBoxes[0].Buttons, (std::vector<std::string>{"OK"}));
}

TEST(FileWatchTest, NoticesOnlyForWatchedTargetsUntilClosed) {
  Backend b;
  std::vector<platform::FileWatchNotice> got;
  auto w = b.NewFileWatch([&](const platform::FileWatchNotice& n) { got.push_back(n); });
  ASSERT_TRUE(w);
  ASSERT_TRUE((*w)->Add({.ID = 1, .Path = "C:\\docs", .Directory = true}));
  // The concrete object behind w, needed because Notify is not part of the platform interface.
  auto hw = b.FileWatches().at(0);
  EXPECT_TRUE(hw->Notify({.Target = 1, .Kind = 2, .Name = "a.vellumor"}));
  EXPECT_FALSE(hw->Notify({.Target = 9}));
  (*w)->Remove(1);
  EXPECT_FALSE(hw->Notify({.Target = 1}));
  (*w)->Close();
  EXPECT_FALSE((*w)->Add({.ID = 2}));
  // Three notices were sent: target 1 while watched, target 9 which was never added, and target 1
  // after its removal. Only the first arrives, and without a Drain, since Notify calls back
  // directly.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Name, "a.vellumor");
  EXPECT_FALSE(b.NewFileWatch(nullptr));
}

// Keeps the callbacks in one list so that the test can check their order as well as their number.
class trayHandler : public platform::TrayHandler {
 public:
  std::vector<std::string> calls;
  void AppearanceChanged() override { calls.push_back("appearance"); }
  void Clicked() override { calls.push_back("click"); }
  void RightClicked() override { calls.push_back("right"); }
};

TEST(TrayTest, ClicksAndMenus) {
  Backend b;
  auto app = std::make_shared<RecordingAppHandler>();
  ASSERT_TRUE(b.Init(app, {}));
  auto h = std::make_shared<trayHandler>();
  auto t = b.NewTray(h);
  ASSERT_TRUE(t);
  auto tray = b.Trays().at(0);
  auto menu = std::make_shared<platform::Menu>();
  menu->Items.push_back(std::make_shared<platform::MenuItem>(platform::MenuItem{.ID = 3, .Label = "Quit"}));
  (*t)->SetMenu(menu);
  tray->Click();
  tray->RightClick();
  // Both clicks reach the handler, but only the right click shows the menu.
  EXPECT_EQ(tray->Shown.size(), 1u);
  // The item is found by its ID, and the change shows in the menu the tray already holds.
  b.UpdateMenuItem({.ID = 3, .Label = "Exit"});
  EXPECT_EQ(tray->Menu()->Items[0]->Label, "Exit");
  b.HeadlessTheme().SetSystemDark(true);
  b.Drain();
  EXPECT_TRUE((*t)->Dark());
  (*t)->Destroy();
  EXPECT_TRUE(b.Trays().empty());
  // The caller's pointer outlives Destroy, but SetImage now fails.
  EXPECT_FALSE((*t)->SetImage("png", false));
  EXPECT_EQ(h->calls, (std::vector<std::string>{"click", "right", "appearance"}));
}

TEST(ShellTest, RecordsAndFails) {
  Backend b;
  auto& s = b.HeadlessShell();
  ASSERT_TRUE(b.Shell().OpenExternal("https://example.com"));
  // The error is used up by OpenPath, which records no path; the TrashItem after it succeeds
  // again.
  s.FailNext = base::NewError("no handler");
  EXPECT_FALSE(b.Shell().OpenPath("C:\\x"));
  ASSERT_TRUE(b.Shell().TrashItem("C:\\y"));
  EXPECT_TRUE(base::Is(b.Shell().FileIcon("C:\\y", 32).error(), platform::NotSupported()));
  EXPECT_EQ(s.Externals, (std::vector<std::string>{"https://example.com"}));
  EXPECT_TRUE(s.Paths.empty());
  EXPECT_EQ(s.Trashed, (std::vector<std::string>{"C:\\y"}));
}

}  // namespace
}  // namespace vexo::headless
