// The updater window's screens against committed pictures, drawn by the native text engine.
#include <gtest/gtest.h>

#include "vexo/base/source_path.h"
#include "vexo/plugins/updater/native/native_fixture_test.h"
#include "vexo/ui/api.h"
#include "vexo/ui/golden_posix_test.h"

namespace vexo::updater::native {
namespace {

using namespace testing;

// A dialog in a right-to-left language: the icon side, the aside group and the checkbox move to
// the right; English notes stay left to right.
TEST(Window, RightToLeftDialog) {
  auto s = std::make_shared<recordingSession>();
  // This turns the dialog alone. The notes take their direction from their own first letter, here
  // the E of "English", so both directions meet in one picture.
  s->texts.RTL = true;
  s->view = offer();
  s->view.Release = true;
  s->view.Notes = markdown::Parse("- English notes\n- stay left to right");
  window w(s);
  // Running the request inline keeps the whole test on one thread; Fit has returned before the
  // Frame that asked for it ends.
  w.go = [](std::function<void()> fn) { fn(); };
  auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, 620, 440);
  t->Frame();
  // The picture is taken after a second pass, when the size request of the first has already been
  // made.
  t->Frame();
  ui::testing::expectGolden(t->Image(), base::SourcePath("vexo/plugins/updater/native/testdata/dialog_rtl_light.png"));
}

// The dialog's screens offscreen, light and dark, against committed pictures.
TEST(Window, Screens) {
  // These notes hold a heading, a list, bold text, a quote and a code block, so one picture covers
  // most of the drawing in notes.cpp.
  View withNotes = offer();
  withNotes.Release = true;
  withNotes.Notes = markdown::Parse("## New\n\n- Faster sync\n- **Sharper** PDF pages\n\n> Back up first.\n\n```\nvellumor --repair\n```");
  // Copied after Release is set, so it keeps the release layout and the buttons; only the notes
  // differ.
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
  // The name becomes part of the picture's file name. The two screens with notes use the larger
  // size.
  struct Shot {
    const char* name;
    View view;
    int width, height;
  } shots[] = {
      {"checking", checking, 480, 148},      {"offered", withNotes, 620, 440}, {"progress", downloadingHalf(), 480, 148},
      {"relaunch", ready, 480, 148},         {"notes_rtl", rtlNotes, 620, 440},
  };
  for (const Shot& shot : shots) {
    // Five screens in two themes give ten pictures, such as offered_light.png and
    // offered_dark.png.
    for (bool dark : {false, true}) {
      // Each picture gets its own session and window, because a window remembers its prompt, its
      // checkbox and the size it last asked for.
      auto s = std::make_shared<recordingSession>();
      s->view = shot.view;
      window w(s);
      w.go = [](std::function<void()> fn) { fn(); };
      auto t = ui::NewTester([&](ui::Context& c) { w.view(c); }, shot.width, shot.height);
      // The theme is set before the first Frame, so both passes are laid out and drawn in it.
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
