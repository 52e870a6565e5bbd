// The command palette of a canvas window: its lists by the window's state, and opening, typing,
// choosing and dismissing through the window's input.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyLetter;

struct commandHost : testing::fakeHost, canvasCommandHost {
  void NewCanvas() override { calls += "new;"; }
  void ShowLibrary() override { calls += "library;"; }
  void ShowSettings() override { calls += "settings;"; }
  std::string calls;
};

std::vector<std::string> names(App& a) {
  std::vector<std::string> out;
  for (const auto& cmd : a.paletteCommands()) out.push_back(cmd.name);
  return out;
}

std::vector<std::string> tail(std::vector<std::string> v, size_t n) {
  return {v.end() - std::ptrdiff_t(std::min(n, v.size())), v.end()};
}

// The lists by state: the window's commands, the card kinds the preferences allow, the
// selection's commands only while nothing is edited, one fit while a frame is full screen.
TEST(PaletteTest, CanvasList) {
  auto host = std::make_shared<commandHost>();
  auto a = New(host, canvasOf({card(doc::Kind::Sticky, 0, 0, 200, 200)}));
  prefs::BlockPreferences kept = prefs::Current().Blocks;
  prefs::Current().Blocks.Code = false;
  std::vector<std::string> all = names(*a);
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5),
            (std::vector<std::string>{"New Canvas", "Library", "Settings…", "Search the canvas",
                                      "New Markdown Block"}));
  EXPECT_EQ(std::count(all.begin(), all.end(), "New Code Block"), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), "New Frame"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "Insert PDF…"), 1);
  EXPECT_EQ(all.back(), "Zoom to Fit");
  prefs::Current().Blocks.Code = true;
  all = names(*a);
  EXPECT_EQ(std::count(all.begin(), all.end(), "New Code Block"), 1);
  prefs::Current().Blocks = kept;

  a->Editor().Select({a->Editor().Doc->Nodes[0]->ID});
  a->cycleColor();
  EXPECT_EQ(tail(names(*a), 4),
            (std::vector<std::string>{"Edit Text", "Duplicate", "Frame Selection", "Undo"}));
  a->edit(a->Editor().Doc->Nodes[0]->ID);
  EXPECT_EQ(names(*a).back(), "Zoom to Fit");

  // The commands of the host run when chosen, after the palette has let go of them.
  vexo::ui::Context none;
  for (const auto& cmd : a->paletteCommands()) {
    if (cmd.name == "Library" || cmd.name == "Settings…") cmd.run(none);
  }
  EXPECT_EQ(host->calls, "library;settings;");

  // A preview without a host: no window commands, no dialogs.
  auto preview = New({}, canvasOf({}));
  std::vector<std::string> bare = names(*preview);
  EXPECT_EQ(bare.front(), "Search the canvas");
  EXPECT_EQ(std::count(bare.begin(), bare.end(), "Insert Picture…"), 0);
}

// While a notebook is open: the window's three and the notebook's six; a Markdown view lists
// "Edit Text" until it is edited.
TEST(PaletteTest, ModeLists) {
  auto host = std::make_shared<commandHost>();
  auto a = New(host, canvasOf({}));
  a->nb.open = doc::ID("n:0000000000000001");
  EXPECT_EQ(names(*a), (std::vector<std::string>{"New Canvas", "Library", "Settings…", "Pen",
                                                 "Eraser", "Add Page", "Zoom In", "Zoom Out",
                                                 "Fit Width"}));
  a->nb.open = {};
  a->md.id = doc::ID("n:0000000000000001");
  EXPECT_EQ(tail(names(*a), 2), (std::vector<std::string>{"Settings…", "Edit Text"}));
}

// Ctrl+Shift+P opens the palette; typing filters, Enter closes it and the command runs once,
// at the start of the next frame, whether a frame builds once or three times. While it is
// open the canvas's own keys do nothing, and Escape closes it without running anything.
TEST(PaletteTest, OpenTypeEnterEscape) {
  for (int passes : {1, 3}) {
    SCOPED_TRACE(passes);
    view v(canvasOf({card(doc::Kind::Sticky, 0, 0, 200, 200)}), passes);
    v.key(KeyLetter('P'), vexo::platform::ModCtrl | vexo::platform::ModShift);
    ASSERT_TRUE(v.app->palette.open);
    v.key(KeyLetter('N'));
    EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
    v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "zoom  in"});
    EXPECT_EQ(v.app->palette.query, "zoom  in");
    double z = v.ed().Cam().Z;
    v.key(Key::Enter);
    v.t->Frame();
    EXPECT_FALSE(v.app->palette.open);
    EXPECT_GT(v.ed().Cam().Z, z);
    double once = v.ed().Cam().Z;
    v.t->Frame();
    v.t->Frame();
    EXPECT_EQ(v.ed().Cam().Z, once);
    EXPECT_FALSE(v.app->palette.takingFocus());

    v.app->OpenCommandPalette();
    v.t->Frame();
    v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "new note"});
    v.key(Key::Escape);
    v.t->Frame();
    v.t->Frame();
    EXPECT_FALSE(v.app->palette.open);
    EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
  }
}

// The arrows move the highlight with wrap-around; typing puts it back on the first row.
TEST(PaletteTest, Arrows) {
  view v(canvasOf({}));
  v.app->OpenCommandPalette();
  v.t->Frame();
  v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "zoom"});
  v.key(Key::Up);
  EXPECT_EQ(v.app->palette.active, 2);  // the last of Zoom In, Zoom Out and Zoom to Fit
  v.key(Key::Down);
  EXPECT_EQ(v.app->palette.active, 0);
  v.key(Key::Down);
  EXPECT_EQ(v.app->palette.active, 1);
  v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = " "});
  EXPECT_EQ(v.app->palette.active, 0);
}

}  // namespace
}  // namespace plenith::app
