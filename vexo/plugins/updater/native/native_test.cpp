#include "vexo/plugins/updater/native/native.h"

#include <gtest/gtest.h>

#include "vexo/base/source_path.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/golden_posix_test.h"

namespace vexo::updater::native {
namespace {

using frontend::Button;
using frontend::View;

// A session that records the answers and size requests a window sends.
class recordingSession final : public frontend::Session {
 public:
  View view;
  std::vector<std::string> answers;
  std::vector<std::pair<int, int>> fits;
  frontend::Texts texts{.Title = "Software Update", .ReleaseNotes = "Release Notes:", .AutomaticDownloads = "Auto"};
  std::mutex mu;

  std::pair<View, frontend::SignalRef> Current() override { return {view, std::make_shared<frontend::Signal>()}; }
  frontend::SignalRef Done() override { return std::make_shared<frontend::Signal>(); }
  void Fit(int w, int h) override {
    std::lock_guard lock(mu);
    fits.emplace_back(w, h);
  }
  std::optional<std::string> Icon() override { return std::nullopt; }
  std::shared_ptr<frontend::Window> NewWindow(std::optional<frontend::Content>) override { return nullptr; }
  void Respond(int prompt, const frontend::Action& action, bool automaticDownloads) override {
    answers.push_back(fmt::format("{} {} {}", prompt, action, automaticDownloads));
  }
  frontend::Texts Texts() override { return texts; }
  bool User() override { return true; }
};

View offer() {
  return View{.Prompt = 2,
              .Title = "A new version of Vellumor is available!",
              .Message = "Vellumor 1.1 is now available—you have 1.0.",
              .Checkbox = true,
              .Buttons = {{.Action = "skip", .Label = "Skip This Version", .Aside = true},
                          {.Action = "later", .Label = "Remind Me Later", .Cancel = true},
                          {.Action = "install", .Label = "Install Update", .Default = true}}};
}

TEST(Window, KeysAnswerOncePerPrompt) {
  auto s = std::make_shared<recordingSession>();
  s->view = offer();
  window w(s);
  auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, 480, 148);
  t->Frame();
  t->Send(ui::testing::keyDown(platform::Key::Enter));
  t->Send(ui::testing::keyDown(platform::Key::Enter));
  t->Send(ui::testing::keyDown(platform::Key::Escape));
  EXPECT_EQ(s->answers, std::vector<std::string>{"2 install false"});
  // A new prompt takes answers again; a button both Default and Cancel answers to Escape.
  s->view = View{.Prompt = 3, .Title = "Update Error!", .Buttons = {{.Action = "ok", .Label = "OK", .Default = true, .Cancel = true}}};
  t->Frame();
  t->Send(ui::testing::keyDown(platform::Key::Escape));
  t->Send(ui::testing::keyDown(platform::Key::Enter));
  EXPECT_EQ(s->answers, (std::vector<std::string>{"2 install false", "3 ok false"}));
}

TEST(Window, TabMovesThroughTheButtons) {
  auto s = std::make_shared<recordingSession>();
  s->view = offer();
  window w(s);
  auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, 620, 200);
  t->Frame();
  // The checkbox, then the buttons in display order; Space presses the focused one.
  for (int i = 0; i < 3; ++i) t->Send(ui::testing::keyDown(platform::Key::Tab));
  t->Send(ui::testing::keyDown(platform::Key::Space));
  t->Frame();
  EXPECT_EQ(s->answers, std::vector<std::string>{"2 later false"});
}

TEST(Window, AsksForItsSizeOnceTheLayoutSettles) {
  auto s = std::make_shared<recordingSession>();
  s->view = offer();
  window w(s);
  w.go = [](std::function<void()> fn) { fn(); };
  auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, 480, 148);
  t->Frame();
  ASSERT_EQ(s->fits.size(), 1u);
  auto [width, height] = s->fits[0];
  EXPECT_GT(width, 40 + 84 * 3);
  EXPECT_GT(height, 18 + 12 + 20);
  t->Frame();
  EXPECT_EQ(s->fits.size(), 1u);  // the same size is not asked for again
}

// A dialog in a right-to-left language: the icon side, the aside group and the checkbox move to
// the right; English notes stay left to right.
TEST(Window, RightToLeftDialog) {
  auto s = std::make_shared<recordingSession>();
  s->texts.RTL = true;
  s->view = offer();
  s->view.Release = true;
  s->view.Notes = markdown::Parse("- English notes\n- stay left to right");
  window w(s);
  w.go = [](std::function<void()> fn) { fn(); };
  auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, 620, 440);
  t->Frame();
  t->Frame();
  ui::testing::expectGolden(t->Image(), base::SourcePath("vexo/plugins/updater/native/testdata/dialog_rtl_light.png"));
}

TEST(Notes, Direction) {
  struct Case {
    const char* notes;
    bool rtl;
  } cases[] = {
      {"", false},
      {"123 — שלום", true},
      {"- 1.2: مرحبا", true},
      {"English first, then עברית", false},
      {"```\nקוד\n```", true},
      {"> ...\n> ܫܠܡܐ", true},
      {"12345 !!!", false},
  };
  for (const Case& c : cases) EXPECT_EQ(rightToLeft(markdown::Parse(c.notes)), c.rtl) << c.notes;
}

TEST(Theme, Derived) {
  ui::Theme light = theme(ui::LightTheme()), dark = theme(ui::DarkTheme());
  EXPECT_EQ(light.Accent, ui::Hex("#007aff"));
  EXPECT_EQ(dark.Background, ui::Hex("#1e1e1e"));
  EXPECT_EQ(dark.Border, ui::RGBA(255, 255, 255, 38));
  EXPECT_EQ(light.Selection.A, 64);  // 255 × 0.25, rounded
  EXPECT_EQ(light.Focus.A, 140);     // 255 × 0.55, rounded
}

// The roles as the platform's tree gives them.
constexpr platform::AccessRole kPlatformButton = 2, kPlatformProgress = 8;

View downloadingHalf() {
  return View{.Prompt = 4,
              .Title = "Downloading update…",
              .Message = "1.2 MB of 2.5 MB",
              .Bar = true,
              .Progress = 0.5,
              .Buttons = {{.Action = "cancel", .Label = "Cancel", .Cancel = true}}};
}

TEST(Window, AccessibilityNamesTheButtonsAndTheProgress) {
  auto s = std::make_shared<recordingSession>();
  s->view = downloadingHalf();
  window w(s);
  w.go = [](std::function<void()> fn) { fn(); };
  auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, 480, 148);
  t->Frame();
  platform::SurfaceEvent on;
  on.Kind = platform::SurfaceEventKind::AccessConnected;
  t->Send(on);
  t->Frame();
  std::vector<std::string> buttons;
  const platform::AccessNode* bar = nullptr;
  for (const auto& n : t->Host().access.Nodes) {
    if (n.Role == kPlatformButton) buttons.push_back(n.Label);
    if (n.Role == kPlatformProgress) bar = &n;
  }
  EXPECT_EQ(buttons, std::vector<std::string>{"Cancel"});
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->Label, "Downloading update…");
  EXPECT_EQ(bar->Value, "50%");

  s->view = offer();
  t->Frame();
  t->Frame();
  buttons.clear();
  for (const auto& n : t->Host().access.Nodes) {
    if (n.Role == kPlatformButton) buttons.push_back(n.Label);
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"Skip This Version", "Remind Me Later", "Install Update"}));
}

// The dialog's screens offscreen, light and dark, against committed pictures.
TEST(Window, Screens) {
  View withNotes = offer();
  withNotes.Release = true;
  withNotes.Notes = markdown::Parse("## New\n\n- Faster sync\n- **Sharper** PDF pages\n\n> Back up first.\n\n```\nvellumor --repair\n```");
  View rtlNotes = withNotes;
  rtlNotes.Notes = markdown::Parse("## חדש\n\n- סנכרון מהיר יותר\n- דפי PDF חדים יותר\n\n> גבו קודם.");
  View checking{.Prompt = 1,
                .Title = "Checking for updates…",
                .Bar = true,
                .Progress = -1,
                .Buttons = {{.Action = "cancel", .Label = "Cancel", .Cancel = true}}};
  View ready{.Prompt = 5,
             .Title = "Ready to Relaunch",
             .Message = "Vellumor 1.1 is installed and starts the next time you open Vellumor.",
             .Buttons = {{.Action = "later", .Label = "Later", .Cancel = true},
                         {.Action = "relaunch", .Label = "Relaunch Now", .Default = true}}};
  struct Shot {
    const char* name;
    View view;
    int width, height;
  } shots[] = {
      {"checking", checking, 480, 148},      {"offered", withNotes, 620, 440}, {"progress", downloadingHalf(), 480, 148},
      {"relaunch", ready, 480, 148},         {"notes_rtl", rtlNotes, 620, 440},
  };
  for (const Shot& shot : shots) {
    for (bool dark : {false, true}) {
      auto s = std::make_shared<recordingSession>();
      s->view = shot.view;
      window w(s);
      w.go = [](std::function<void()> fn) { fn(); };
      auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, shot.width, shot.height);
      t->SetDark(dark);
      t->Frame();
      t->Frame();
      ui::testing::expectGolden(t->Image(), base::SourcePath(fmt::format("vexo/plugins/updater/native/testdata/{}_{}.png",
                                                                         shot.name, dark ? "dark" : "light")));
    }
  }
}

}  // namespace
}  // namespace vexo::updater::native
