// The Sync page of a settings window made with an enabled record, drawn by the software
// renderer with the system's fonts in its list, add, edit and history modes, light and dark,
// against committed pictures (testdata/sync-*.png; after an intended change run with
// VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "internal/settings/syncfake_test.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/text/system.h"
#include "vexo/ui/golden_posix_test.h"

namespace plenith::settings {
namespace {

vexo::text::System& syncGoldenText() {
  static vexo::text::System sys;
  return sys;
}

// The window in one mode, then its picture.
void syncGolden(std::string_view mode, bool dark) {
  setenv("TZ", "UTC", 1);  // the history's times
  tzset();
  testing::settingsPage w;
  vexo::base::FakeClock clock;
  auto mgr = std::make_shared<testing::fakeManager>();
  Folder papers = mgr->addS3Folder("Papers", "papers");
  Folder drafts = mgr->addS3Folder("Drafts", "drafts");
  mgr->folders.push_back({.ID = "loc", .Name = "Local", .Provider = "local"});
  mgr->statuses[papers.ID] = {.LastSync = SyncTime{} + std::chrono::hours(24 * 365 * 55)};
  mgr->statuses[drafts.ID] = {.Error = "S3 403: AccessDenied"};
  mgr->seedHistory(papers.ID, 45);
  w.t = std::make_unique<vexo::ui::Tester>(
      SettingsView(w.dir,
                   {.InitialTab = "Sync", .Async = [](auto work, auto done) { done(work()); },
                    .Manager = mgr, .Clock = &clock},
                   {}),
      560, 640, vexo::ui::TesterOptions{.Text = &syncGoldenText()});
  w.t->SetDark(dark);
  w.t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  w.t->Frame();
  if (mode == "add") {
    ASSERT_TRUE(w.click("Add S3 Folder"));
    for (auto [field, text] : {std::pair{"S3 Endpoint", "https://s3.eu-west-1.example.com/notes"},
                               std::pair{"S3 Access Key", "AKIDEXAMPLE"},
                               std::pair{"S3 Secret Key", "secret"}}) {
      ASSERT_TRUE(w.click(field));
      w.t->Send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = text});
      w.t->Frame();
    }
  } else if (mode == "edit" || mode == "history") {
    w.t->Host().menu = nullptr;
    ASSERT_TRUE(w.click("Actions for Papers"));
    ASSERT_TRUE(w.t->Host().menu);
    for (const auto& i : w.t->Host().menu->Items) {
      if (i->Label == (mode == "edit" ? "Connection…" : "Snapshots…")) w.t->Host().chosen(i->ID);
    }
    w.t->Frame();
  }
  w.t->Frame();
  vexo::ui::testing::expectGolden(
      w.t->Image(), vexo::base::SourcePath("internal/settings/testdata/sync-" + std::string(mode) +
                                           (dark ? "-dark" : "-light") + ".png"));
}

TEST(SyncGolden, ListAddEditAndHistoryLightAndDark) {
  for (const char* mode : {"list", "add", "edit", "history"}) {
    for (bool dark : {false, true}) {
      SCOPED_TRACE(std::string(mode) + (dark ? " dark" : " light"));
      syncGolden(mode, dark);
    }
  }
}

}  // namespace
}  // namespace plenith::settings
