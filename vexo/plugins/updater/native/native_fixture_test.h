// Helpers of the updater window's tests: a session that records what a window sends, and the
// screens they show.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexo/plugins/updater/native/native.h"

namespace vexo::updater::native::testing {

using frontend::Button;
using frontend::View;

// A session that records the answers and size requests a window sends.
class recordingSession final : public frontend::Session {
 public:
  // Current copies this on each call, so a test changes the screen by assigning it and running
  // another Frame.
  View view;
  // One string per answer: prompt, action and checkbox, as in "2 install false".
  std::vector<std::string> answers;
  std::vector<std::pair<int, int>> fits;
  frontend::Texts texts{.Title = "Software Update", .ReleaseNotes = "Release Notes:", .AutomaticDownloads = "Auto"};
  // Fit takes this because a window's go may run the size request off the UI thread.
  std::mutex mu;

  // The signal is new on each call and not kept here, so the fixture never fires it; tests run the
  // next Frame themselves.
  std::pair<View, frontend::SignalRef> Current() override { return {view, std::make_shared<frontend::Signal>()}; }
  frontend::SignalRef Done() override { return std::make_shared<frontend::Signal>(); }
  void Fit(int w, int h) override {
    std::lock_guard lock(mu);
    fits.emplace_back(w, h);
  }
  std::optional<std::string> icon;  // the icon's file bytes
  std::optional<std::string> Icon() override { return icon; }
  // The tests build their window directly around the session, so there is none to hand out.
  std::shared_ptr<frontend::Window> NewWindow(std::optional<frontend::Content>) override { return nullptr; }
  void Respond(int prompt, const frontend::Action& action, bool automaticDownloads) override {
    answers.push_back(fmt::format("{} {} {}", prompt, action, automaticDownloads));
  }
  frontend::Texts Texts() override { return texts; }
  bool User() override { return true; }
};

// One button is Aside, one Cancel and one Default, so Escape gives later and Enter gives install.
// Release stays false; a test that wants the notes sets it together with Notes.
inline View offer() {
  return View{.Prompt = 2,
              .Title = "A new version of Vellumor is available!",
              .Message = "Vellumor 1.1 is now available—you have 1.0.",
              .Checkbox = true,
              .Buttons = {{.Action = "skip", .Label = "Skip This Version", .Aside = true},
                          {.Action = "later", .Label = "Remind Me Later", .Cancel = true},
                          {.Action = "install", .Label = "Install Update", .Default = true}}};
}

// Progress is a fraction of 1: 0.5 is read back as "50%" from the accessibility tree.
inline View downloadingHalf() {
  return View{.Prompt = 4,
              .Title = "Downloading update…",
              .Message = "1.2 MB of 2.5 MB",
              .Bar = true,
              .Progress = 0.5,
              .Buttons = {{.Action = "cancel", .Label = "Cancel", .Cancel = true}}};
}

}  // namespace vexo::updater::native::testing
