// The canvas's pen tray in the App: the illustrated pens and the colour well in the "Ink tools"
// panel, the default pen saved to the settings file, and Escape closing tray popovers before
// the canvas sees it.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/ink/pens.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/file.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyLetter;

const vexo::platform::AccessNode* trayNode(view& v, std::string_view label) {
  for (const auto& n : v.t->Host().access.Nodes) {
    if (n.Label == label && n.Bounds.H > 20) return &n;
  }
  return nullptr;
}

bool clickNode(view& v, std::string_view label) {
  const auto* n = trayNode(v, label);
  if (!n) return false;
  const double x = n->Bounds.X + n->Bounds.W / 2, y = n->Bounds.Y + n->Bounds.H / 2;
  v.down(x, y);
  v.up(x, y);
  v.t->Frame();
  return true;
}

TEST(TrayTest, MarkerBecomesTheDefaultPenInTheSettingsFile) {
  testing::prefsReset reset;
  std::string dir = vexo::base::MkdirTemp("", "tray-").value();
  ASSERT_TRUE(prefs::LoadPreferences(dir));
  view v(canvasOf({}));
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.key(KeyLetter('P'));
  v.t->Frame();
  const auto pens = ink::inkPenChoices();
  ASSERT_NE(trayNode(v, pens[0].name), nullptr) << "P shows the tray";
  ASSERT_NE(trayNode(v, "More colors"), nullptr);
  ASSERT_TRUE(clickNode(v, pens[1].name));
  EXPECT_EQ(prefs::Current().InkPen, "marker");
  EXPECT_EQ(v.app->currentTool, toolPen);
  auto text = vexo::base::ReadFile(vexo::base::JoinPath(dir, prefs::kFileName), 1 << 20);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("inkPen": "marker")"), std::string::npos) << *text;

  // The marker's width popover: Escape closes it and leaves the pen tool on.
  ASSERT_TRUE(clickNode(v, pens[1].name));
  ASSERT_TRUE(v.app->penTrayState("canvas-pens").widths);
  v.key(Key::Escape);
  v.t->Frame();
  v.t->Frame();
  EXPECT_FALSE(v.app->penTrayState("canvas-pens").widths);
  EXPECT_EQ(v.app->currentTool, toolPen) << "the Escape belonged to the popover";
  v.key(Key::Escape);
  EXPECT_EQ(v.app->currentTool, toolSelect) << "with nothing open, Escape leaves the pen";
  (void)prefs::LoadPreferences("");
  (void)vexo::base::RemoveAll(dir);
}

}  // namespace
}  // namespace plenith::app
