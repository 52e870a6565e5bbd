/*
 * Drives the update window offscreen and checks what it sends back and exposes, not how it looks.
 * The window tests put a screen in a recording session, run a Frame to lay it out, send events
 * where needed, and then read the recorded answers, the size requests or the accessibility tree.
 * The window takes a changed screen in its per-frame pass, so a Frame must come between assigning
 * the view and sending keys to it. The direction and theme tests call their functions directly,
 * without a window.
 */
#include "vexo/plugins/updater/native/native.h"

#include <gtest/gtest.h>

#include "vexo/plugins/updater/native/native_fixture_test.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"

namespace vexo::updater::native {
namespace {

using namespace testing;

TEST(Window, KeysAnswerOncePerPrompt) {
  auto s = std::make_shared<recordingSession>();
  s->view = offer();
  window w(s);
  auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, 480, 148);
  t->Frame();
  t->Send(ui::testing::keyDown(platform::Key::Enter));
  // The first Enter has already answered prompt 2, so this key and the Escape after it must add
  // nothing, although Escape has a button of its own.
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
  // Three Tabs reach the checkbox, Skip This Version and then Remind Me Later, so Space must give
  // later and not the default install.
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
  // Stops the test here when there is no request, since the next line reads the first element.
  ASSERT_EQ(s->fits.size(), 1u);
  auto [width, height] = s->fits[0];
  // Only lower bounds, 292 and here 50 for the height: the exact size depends on how the fonts
  // measure.
  EXPECT_GT(width, 40 + 84 * 3);
  EXPECT_GT(height, 18 + 12 + 20);
  t->Frame();
  EXPECT_EQ(s->fits.size(), 1u);  // the same size is not asked for again
}

// Digits, punctuation and list or quote markers are passed over until a letter decides. Text
// inside a code fence counts too, and notes without a letter, like "12345 !!!", fall back to left
// to right.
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
  // The products are 63.75 and 140.25, so one rounds up and the other down; plain truncation would
  // give 63 here and fail.
  EXPECT_EQ(light.Selection.A, 64);  // 255 × 0.25, rounded
  EXPECT_EQ(light.Focus.A, 140);     // 255 × 0.55, rounded
}

// The roles as the platform's tree gives them.
constexpr platform::AccessRole kPlatformButton = 2, kPlatformProgress = 8;

TEST(Window, AccessibilityNamesTheButtonsAndTheProgress) {
  auto s = std::make_shared<recordingSession>();
  s->view = downloadingHalf();
  window w(s);
  w.go = [](std::function<void()> fn) { fn(); };
  auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, 480, 148);
  t->Frame();
  platform::SurfaceEvent on;
  on.Kind = platform::SurfaceEventKind::AccessConnected;
  // The tree is read only after accessibility is connected and one more Frame has run.
  t->Send(on);
  t->Frame();
  std::vector<std::string> buttons;
  // Points into the host's node list, so it is used before the next Frame can replace that list.
  const platform::AccessNode* bar = nullptr;
  for (const auto& n : t->Host().access.Nodes) {
    if (n.Role == kPlatformButton) buttons.push_back(n.Label);
    if (n.Role == kPlatformProgress) bar = &n;
  }
  EXPECT_EQ(buttons, std::vector<std::string>{"Cancel"});
  ASSERT_TRUE(bar);
  // The bar has no text of its own in the view; its label is the screen's title.
  EXPECT_EQ(bar->Label, "Downloading update…");
  EXPECT_EQ(bar->Value, "50%");

  s->view = offer();
  t->Frame();
  t->Frame();
  // Without this the Cancel of the download screen would stay at the front of the list.
  buttons.clear();
  for (const auto& n : t->Host().access.Nodes) {
    if (n.Role == kPlatformButton) buttons.push_back(n.Label);
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"Skip This Version", "Remind Me Later", "Install Update"}));
}

}  // namespace
}  // namespace vexo::updater::native
