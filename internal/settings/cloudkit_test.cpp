/*
 * Runs the iCloud section against a fake manager and a host whose account name or error the test
 * picks. A click queues an operation, finish lets it complete, and then the tests read the view's
 * message or problem, the folder list and the sync requests. Taking the requests also empties
 * them, so each comparison covers what happened since the last take. Statuses are set directly in
 * the fake, and need a new frame before the page shows them.
 */
#include <gtest/gtest.h>

#include "internal/settings/syncfake_test.h"

namespace plenith::settings {
namespace {

using testing::syncPage;
using vexo::base::Result;

// A page whose host names the iCloud account the test sets.
struct cloudPage : syncPage {
  std::string account = "user-0001";
  std::string accountError;
  std::vector<std::string> opened;
  // The hooks are installed while the base is being constructed, before account and opened exist.
  // They capture just this, and must not be called until construction is complete.
  cloudPage()
      : syncPage([this](SyncSettings& h) {
          h.CloudKitAccount = [this](const vexo::base::CancelScope& scope) -> Result<std::string> {
            // The comparison is exact, so it relies on the page's clock standing still between the
            // making of the deadline and this call.
            EXPECT_EQ(scope.GetDeadline()->Remaining(), kReadDeadline);
            if (!accountError.empty()) return vexo::base::Fail(vexo::base::NewError(accountError));
            return account;
          };
          h.OpenFolder = [this](const Folder& f) -> Result<> {
            opened.push_back(f.ID);
            return {};
          };
        }) {}
};

TEST(SyncCloudKit, ConnectFindsOrAddsTheAccountsFolder) {
  cloudPage p;
  EXPECT_TRUE(p.shows("iCloud"));
  EXPECT_TRUE(p.shows("Sync canvas folders between your Apple devices using iCloud."));
  EXPECT_TRUE(p.shows("Connect iCloud"));
  EXPECT_FALSE(p.shows("Check iCloud Account"));
  EXPECT_TRUE(p.shows("S3 Folders")) << "above the S3 section";

  // The failing account comes first, while the list is empty, to show that an error leaves no
  // half-added folder behind.
  p.accountError = "iCloud is signed out";
  ASSERT_TRUE(p.click("Connect iCloud"));
  p.finish();
  EXPECT_EQ(p.v.problem, "iCloud is signed out");
  EXPECT_TRUE(p.mgr->Folders().empty());

  p.accountError.clear();
  ASSERT_TRUE(p.click("Connect iCloud"));
  p.finish();
  ASSERT_EQ(p.mgr->Folders().size(), 1u);
  std::string id = p.mgr->Folders()[0].ID;
  EXPECT_EQ(p.v.message, "iCloud folder connected");
  // The pair is the folder ID and the force flag; connecting asks for one forced sync.
  EXPECT_EQ(p.mgr->takeRequests(), (std::vector<std::pair<std::string, bool>>{{id, true}}));
  EXPECT_TRUE(p.shows("Check iCloud Account"));
  ASSERT_TRUE(p.click("Check iCloud Account"));
  p.finish();
  EXPECT_EQ(p.mgr->Folders().size(), 1u) << "the same account keeps its folder";
  EXPECT_EQ(p.mgr->takeRequests(), (std::vector<std::pair<std::string, bool>>{{id, true}}));
  // A different account name must not reuse the first folder, so the count goes from 1 to 2.
  p.account = "user-0002";
  ASSERT_TRUE(p.click("Check iCloud Account"));
  p.finish();
  EXPECT_EQ(p.mgr->Folders().size(), 2u) << "another account adds a folder";
  // A blank account name passes the host hook as a success, so the refusal has to come from adding
  // the folder.
  p.account = "  ";
  ASSERT_TRUE(p.click("Check iCloud Account"));
  p.finish();
  EXPECT_EQ(p.v.problem,
            "the iCloud account changed; pause this folder and reconnect with its original account");
}

TEST(SyncCloudKit, FolderEntriesAndTheirMenu) {
  cloudPage p;
  ASSERT_TRUE(p.click("Connect iCloud"));
  p.finish();
  std::string id = p.mgr->Folders()[0].ID;
  (void)p.mgr->takeRequests();
  EXPECT_TRUE(p.shows("Not synced"));

  ASSERT_TRUE(p.click("Sync iCloud Now"));
  EXPECT_EQ(p.mgr->takeRequests(), (std::vector<std::pair<std::string, bool>>{{id, true}}));
  // A sync request goes directly to the manager, so no operation is waiting and finish is not
  // needed.
  EXPECT_TRUE(p.ops.empty());
  ASSERT_TRUE(p.click("Open iCloud Folder"));
  p.finish();
  EXPECT_EQ(p.opened, std::vector<std::string>{id});

  ASSERT_TRUE(p.pick("iCloud Folder Actions", "Pause Sync"));
  p.finish();
  EXPECT_TRUE(p.shows("Paused"));
  // Pausing must not ask for a sync; the resume below is what produces the request.
  EXPECT_TRUE(p.mgr->takeRequests().empty());
  ASSERT_TRUE(p.pick("iCloud Folder Actions", "Resume Sync"));
  p.finish();
  EXPECT_EQ(p.mgr->takeRequests(), (std::vector<std::pair<std::string, bool>>{{id, true}}))
      << "resuming an iCloud folder forces its sync";

  p.mgr->statuses[id] = {.Error = "quota exceeded"};
  p.t->Frame();
  EXPECT_TRUE(p.shows("quota exceeded"));
  EXPECT_TRUE(p.shows("Sync failed"));
  p.mgr->statuses[id] = {.Running = true};
  p.t->Frame();
  EXPECT_TRUE(p.shows("Syncing…"));
  // A running sync disables the entry's three controls even though the page itself is not busy.
  for (const char* b : {"Open iCloud Folder", "Sync iCloud Now", "iCloud Folder Actions"}) {
    ASSERT_TRUE(p.node(b)) << b;
    EXPECT_TRUE(p.node(b)->States & vexo::platform::AccessDisabled) << b;
  }
  // Back to an idle status, otherwise the menu button would stay disabled for the steps that
  // follow.
  p.mgr->statuses[id] = {};
  p.t->Frame();

  ASSERT_TRUE(p.pick("iCloud Folder Actions", "Disconnect iCloud Folder"));
  p.finish();
  EXPECT_EQ(p.v.problem, "keep at least one folder");
  // The fake refuses to remove its last folder, so a second one is needed before the disconnect
  // can succeed.
  p.mgr->addS3Folder("Papers", "papers");
  ASSERT_TRUE(p.pick("iCloud Folder Actions", "Disconnect iCloud Folder"));
  p.finish();
  EXPECT_EQ(p.v.message, "Disconnected; local and cloud files were kept");
  EXPECT_TRUE(p.shows("Connect iCloud"));
}

TEST(SyncCloudKit, HistoryHidesAnOpenFormUntilBack) {
  cloudPage p;
  ASSERT_TRUE(p.click("Connect iCloud"));
  p.finish();
  p.mgr->seedHistory(p.mgr->Folders()[0].ID, 3);
  ASSERT_TRUE(p.click("Add S3 Folder"));
  // Set on the view directly, to have unsaved form text that must survive the visit to the
  // history.
  p.v.name = "Kept";
  ASSERT_TRUE(p.pick("iCloud Folder Actions", "Snapshots…"));
  p.finish();
  EXPECT_TRUE(p.shows("Snapshot snap-03"));
  EXPECT_FALSE(p.shows("New S3 Folder"));
  // The form is hidden, not closed: adding stays true, which is what brings it back after Back.
  EXPECT_TRUE(p.v.adding);
  ASSERT_TRUE(p.click("Back"));
  EXPECT_TRUE(p.shows("New S3 Folder"));
  EXPECT_EQ(p.v.name, "Kept");
}

}  // namespace
}  // namespace plenith::settings
