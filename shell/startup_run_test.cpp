// The program's two first runs on the headless back end, as start-up makes them: over a
// library in a temporary APPDATA with one canvas, no arguments show the library window with
// its tile, and the canvas as argument shows its window with the canvas drawn.
#include <gtest/gtest.h>

#include "shell/doc_window.h"
#include "internal/app/fixture_test.h"
#include "internal/doc/file.h"
#include "shell/shell_fixture_test.h"
#include "shell/startup.h"
#include "vexo/base/task.h"
#include "vexo/internal/headless/window.h"
#include "vexo/ui/color.h"

namespace plenith {
namespace {

using testing::appFixture;
using testing::scopedEnv;
using testing::scratch;
using vexo::ui::Color;
using vexo::ui::RGB;

// One canvas of each kind drawn so far, under a known camera: a canvas point p shows at
// p + (100, 100) in the window.
doc::Canvas fixtureCanvas() {
  doc::Canvas c = doc::New();
  c.Camera = {100, 100, 1};
  using app::testing::card;
  c.Nodes = {
      card(doc::Kind::Frame, 0, 0, 800, 560, "Week"),
      card(doc::Kind::Sticky, 40, 60, 200, 200, "Milk"),
      card(doc::Kind::Markdown, 280, 60, 300, 240, "# Plan\n\nShip it on Friday."),
      card(doc::Kind::Text, 40, 300, 240, 0, "A label"),
      card(doc::Kind::Code, 280, 320, 400, 200, "int main() {}"),
  };
  return c;
}

// A library in a temporary APPDATA holding "Plan.vellumor", found as start-up finds it.
struct fixtureLibrary {
  fixtureLibrary()
      : env{{"APPDATA", s.path("appdata")},
            {"HOME", s.path("home")},
            {"XDG_CACHE_HOME", s.path("cache")}} {
    startLibrary();
    canvas = vexo::base::JoinPath(shell().libraryDir, "Plan.vellumor");
    EXPECT_TRUE(vexo::base::WriteFileAtomic(canvas, doc::Write(fixtureCanvas()).value()));
  }
  // As the program does after its loop: the library waits for its cover renders, which would
  // otherwise still draw while the process exits.
  ~fixtureLibrary() { shell().libraryModel.reset(); }
  scratch s;
  scopedEnv env;
  std::string canvas;
};

// The pixel at (x, y) of a window's last presented frame; none before one.
struct shownFrame {
  std::optional<vexo::headless::Frame> f;
  Color at(int64_t x, int64_t y) const {
    const uint8_t* p = &f->Pixels[size_t(y * f->Stride + x * 4)];
    return RGB(p[2], p[1], p[0]);
  }
  // How many pixels of the rectangle are dark, as text is.
  int dark(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    int n = 0;
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) n += at(x, y).R < 110 && at(x, y).G < 110;
    }
    return n;
  }
};

shownFrame frameOf(appFixture& f, const std::shared_ptr<vexo::window::Window>& w) {
  auto native = std::dynamic_pointer_cast<vexo::headless::Window>(vexo::window::NativeOrNil(w));
  if (!native) return {};
  f.backend->Drain();
  f.backend->Drain();
  return {native->HeadlessSurface()->LastFrame()};
}

TEST(StartupRunTest, NoArgumentsShowTheLibraryWithItsTile) {
  appFixture f;
  fixtureLibrary lib;
  ASSERT_TRUE(shell().libraryModel);
  shownFrame shown;
  size_t windows = 0, documents = 1;
  f.a->WhenReady([&] {
    ready(*f.a, {});
    f.a->Loop().Post([&] {
      auto all = vexo::window::Windows();
      windows = all.size();
      documents = docWindows().size();
      if (!all.empty()) shown = frameOf(f, all.front());
      f.a->Quit();
    });
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(windows, 1u);
  EXPECT_EQ(documents, 0u);
  // The first start seeded the welcome canvas beside the fixture's.
  EXPECT_EQ(testing::libraryNames(shell().libraryDir),
            (std::vector<std::string>{"Plan", "Welcome to Vellumor"}));
  ASSERT_TRUE(shown.f);
  // The tile's name is the one text of the window.
  EXPECT_GT(shown.dark(0, 0, shown.f->Width, shown.f->Height), 10);
}

TEST(StartupRunTest, TheCanvasAsArgumentShowsItsWindow) {
  appFixture f;
  fixtureLibrary lib;
  shownFrame shown;
  std::string title;
  f.a->WhenReady([&] {
    vexo::base::Go([&] {
      openCanvasArgs(*f.a, {lib.canvas});
      f.a->Loop().Post([&] {
        if (docWindows().size() == 1) {
          auto rec = docWindows().begin()->second;
          title = rec->Title();
          shown = frameOf(f, rec->Window());
        }
        f.a->Quit();
      });
    });
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(title, "Plan.vellumor");
  ASSERT_TRUE(shown.f);
  EXPECT_EQ(shown.f->Width, 1280);
  EXPECT_EQ(shown.f->Height, 820);
  Color canvas = vexo::ui::LightTheme().Surface;
  // A grid dot at canvas (960, 48), outside every card, and none between two dots.
  EXPECT_NE(shown.at(1059, 147), canvas);
  EXPECT_EQ(shown.at(1071, 147), canvas);
  EXPECT_EQ(shown.at(1071, 159), canvas);
  // The sticky note's fill below its text.
  EXPECT_EQ(shown.at(240, 330), RGB(255, 236, 160));
  // Dark text in the Markdown card's first line.
  EXPECT_GT(shown.dark(396, 176, 600, 210), 20);
  // The title strip carries the name.
  EXPECT_GT(shown.dark(560, 0, 720, 38), 10);
}

}  // namespace
}  // namespace plenith
