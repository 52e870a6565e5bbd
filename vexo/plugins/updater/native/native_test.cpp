#include "vexo/plugins/updater/native/native.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/input_fixture.h"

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

}  // namespace
}  // namespace vexo::updater::native
