/*
 * Drives the history page through a fake manager by clicking labels, and checks both the visible
 * texts and the view's fields. A test clicks, lets the started work end with finish, and then
 * looks at the result. Where a field is written directly, a frame is drawn first so that the page
 * reflects the new value before the next click. Most of the tests start from a shared fixture
 * whose history is already open.
 */
#include <gtest/gtest.h>

#include "internal/settings/syncfake_test.h"

namespace plenith::settings {
namespace {

using testing::syncPage;

std::vector<std::string> historyIDs(const syncSettingsView& v) {
  std::vector<std::string> out;
  for (const auto& s : v.history) out.push_back(s.ID);
  return out;
}

// Both ends are included: idsFrom(45, 26) gives the twenty IDs from snap-45 down to snap-26.
std::vector<std::string> idsFrom(int newest, int oldest) {
  std::vector<std::string> out;
  for (int i = newest; i >= oldest; --i) {
    char id[20];
    std::snprintf(id, sizeof id, "snap-%02d", i);
    out.push_back(id);
  }
  return out;
}

// A page over a folder with a history of 45 snapshots, opened on its history.
struct historyPage : syncPage {
  Folder f;
  historyPage() : syncPage({}, 4000) {
    // The folder and its history must exist before the frame, which draws the menu that is used
    // next.
    f = mgr->addS3Folder("Papers", "papers");
    mgr->seedHistory(f.ID, 45);
    t->Frame();
    // The fatal ASSERT macros return from the function and cannot be used in a constructor, so
    // this is an EXPECT.
    EXPECT_TRUE(pick("Actions for Papers", "Snapshots…"));
    finish();
  }
};

TEST(SyncSnapshots, PagesOfTwentyNewestFirst) {
  historyPage p;
  EXPECT_EQ(p.v.historyFolder, p.f.ID);
  EXPECT_EQ(historyIDs(p.v), idsFrom(45, 26));
  // Listing must use the read limit and not the longer-lived state of an earlier call, hence the
  // last recorded one.
  EXPECT_EQ(p.mgr->deadlines.back(), kReadDeadline);
  EXPECT_TRUE(p.shows("Snapshot snap-45"));
  EXPECT_TRUE(p.shows("Papers")) << "the header names the folder";
  EXPECT_FALSE(p.shows("S3 Folders"));
  // Index 5 is snap-40, counting down from snap-45, and its own name is the title.
  EXPECT_EQ(snapshotTitle(nullptr, p.v.history[5]), "Milestone 40");
  EXPECT_EQ(snapshotTitle(nullptr, p.v.history[0]), "Manual snapshot") << "snap-45";
  EXPECT_EQ(snapshotTitle(nullptr, p.v.history[1]), "Automatic snapshot");
  ASSERT_TRUE(p.click("Load More"));
  p.finish();
  EXPECT_EQ(historyIDs(p.v), idsFrom(45, 6));
  ASSERT_TRUE(p.click("Load More"));
  p.finish();
  // The third page holds just the remaining five, and its empty cursor removes the button.
  EXPECT_EQ(historyIDs(p.v), idsFrom(45, 1));
  EXPECT_EQ(p.v.historyNext, "");
  EXPECT_FALSE(p.shows("Load More"));

  // A page that overlaps what is loaded adds only the new snapshots.
  ASSERT_TRUE(p.click("Refresh"));
  p.finish();
  // Set by hand so that the next page begins inside the range from 45 to 26 that is already
  // loaded.
  p.v.historyNext = "snap-30";
  p.t->Frame();
  ASSERT_TRUE(p.click("Load More"));
  p.finish();
  EXPECT_EQ(historyIDs(p.v), idsFrom(45, 11));

  ASSERT_TRUE(p.click("Back"));
  EXPECT_EQ(p.v.historyFolder, "");
  EXPECT_TRUE(p.v.history.empty());
  EXPECT_TRUE(p.shows("S3 Folders"));
}

TEST(SyncSnapshots, TitlesAndSubtitles) {
  SnapshotInfo s{.ID = "a", .Reason = "manual", .FileCount = 1};
  EXPECT_EQ(snapshotTitle(nullptr, s), "Manual snapshot");
  s.Reason = "sync";
  EXPECT_EQ(snapshotTitle(nullptr, s), "Automatic snapshot");
  s.Name = "Before trip";
  EXPECT_EQ(snapshotTitle(nullptr, s), "Before trip");
  // Only the ending is compared, because the time before it depends on the local zone.
  EXPECT_TRUE(snapshotSubtitle(nullptr, s).ends_with(" · 1 file")) << snapshotSubtitle(nullptr, s);
  s.FileCount = 0;
  EXPECT_TRUE(snapshotSubtitle(nullptr, s).ends_with(" · 0 files"));
}

TEST(SyncSnapshots, ANamedSnapshotReloadsTheList) {
  historyPage p;
  // Loads a second page first, so that the later check can tell a reload of page one from a list
  // that was merely extended.
  ASSERT_TRUE(p.click("Load More"));
  p.finish();
  p.v.checkpointName = "Before trip";
  p.t->Frame();
  ASSERT_TRUE(p.click("Create Snapshot"));
  p.finish();
  EXPECT_EQ(p.mgr->deadlines.back(), kReadDeadline) << "the reload";
  // Creating and reloading are two calls: the write limit is recorded first, then the read limit.
  EXPECT_EQ(p.mgr->deadlines[p.mgr->deadlines.size() - 2], kWriteDeadline);
  // The new snapshot is number 46, so the first page of twenty now ends at 27.
  EXPECT_EQ(historyIDs(p.v), idsFrom(46, 27)) << "from the first page again";
  EXPECT_EQ(p.v.history[0].Name, "Before trip");
  EXPECT_EQ(p.v.checkpointName, "");
  EXPECT_TRUE(p.shows("Snapshot created"));

  // With 300 bytes the name is over the limit of 256, so the manager refuses it.
  p.v.checkpointName = std::string(300, 'x');
  p.t->Frame();
  ASSERT_TRUE(p.click("Create Snapshot"));
  p.finish();
  EXPECT_TRUE(p.shows("snapshot name must be at most 256 bytes"));
  EXPECT_EQ(p.v.checkpointName.size(), 300u) << "kept after a failure";
}

TEST(SyncSnapshots, FilesOfASnapshotWithASearch) {
  historyPage p;
  ASSERT_TRUE(p.click("Snapshot snap-45"));
  p.finish();
  ASSERT_TRUE(p.v.snapshot);
  EXPECT_EQ(p.v.snapshot->ID, "snap-45");
  EXPECT_FALSE(p.shows("Refresh"));
  std::vector<std::string> all = snapshotFiles(*p.v.snapshot, "");
  ASSERT_EQ(all.size(), 195u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  for (const char* hidden : {"Gone.vellumor", "Work", "Empty.vellumor"}) {
    EXPECT_EQ(std::count(all.begin(), all.end(), hidden), 0) << hidden;
  }
  EXPECT_TRUE(p.shows("Restore " + all[0]));
  EXPECT_TRUE(p.shows("Restore " + all[99]));
  // Index 99 is the hundredth and last row; index 100 would be the next one.
  EXPECT_FALSE(p.shows("Restore " + all[100])) << "at most 100 rows";
  EXPECT_TRUE(p.shows("Showing the first 100 files. Search to find a specific file."));

  // Outer blanks and different case must not matter, while the blank inside the query does count.
  p.v.historyQuery = "  WORK/note 00 ";
  p.t->Frame();
  EXPECT_EQ(snapshotFiles(*p.v.snapshot, p.v.historyQuery),
            (std::vector<std::string>{"Work/Note 001.vellumor", "Work/Note 003.vellumor",
                                      "Work/Note 005.vellumor", "Work/Note 007.vellumor",
                                      "Work/Note 009.vellumor"}));
  EXPECT_TRUE(p.shows("Restore Work/Note 009.vellumor"));
  EXPECT_FALSE(p.shows("Showing the first 100 files. Search to find a specific file."));
  p.v.historyQuery = "nothing like it";
  p.t->Frame();
  EXPECT_TRUE(p.shows("No matching files"));

  // A search that matches is set again, so that the steps below can tell where Back keeps it and
  // where it is cleared.
  p.v.historyQuery = "note 00";
  p.t->Frame();
  ASSERT_TRUE(p.click("Restore Work/Note 001.vellumor"));
  EXPECT_EQ(p.v.restorePath, "Work/Note 001.vellumor");
  EXPECT_TRUE(p.shows("Restore saved file?"));
  ASSERT_TRUE(p.click("Back"));
  EXPECT_EQ(p.v.restorePath, "");
  EXPECT_EQ(p.v.historyQuery, "note 00") << "the search stays";
  ASSERT_TRUE(p.click("Back"));
  EXPECT_FALSE(p.v.snapshot);
  EXPECT_EQ(p.v.historyQuery, "") << "leaving the files clears the search";
  EXPECT_TRUE(p.shows("Snapshot snap-45"));
}

TEST(SyncSnapshots, RestoringOneFileMakesANewSnapshot) {
  historyPage p;
  ASSERT_TRUE(p.click("Snapshot snap-30"));
  p.finish();
  ASSERT_TRUE(p.click("Restore home/Note 000.vellumor"));
  ASSERT_TRUE(p.click("Cancel"));
  EXPECT_EQ(p.v.restorePath, "");
  ASSERT_TRUE(p.click("Restore home/Note 000.vellumor"));

  // The fake now reports one waiting canvas, which the page has to treat as a failure although the
  // call itself succeeds.
  p.mgr->waiting = 1;
  ASSERT_TRUE(p.click("Restore File"));
  p.finish();
  EXPECT_EQ(p.v.problem, "close the open canvas to receive its remote changes");
  EXPECT_TRUE(p.shows("Restore saved file?")) << "the confirmation stays";
  EXPECT_EQ(p.mgr->deadlines.back(), kWriteDeadline);

  // The second try starts from the confirmation that is still open, without choosing the file
  // again.
  p.mgr->waiting = 0;
  ASSERT_TRUE(p.click("Restore File"));
  p.finish();
  EXPECT_EQ(p.v.restorePath, "");
  EXPECT_FALSE(p.v.snapshot);
  // The restore added number 46 to the 45 seeded snapshots, and the list starts from its first
  // page.
  EXPECT_EQ(historyIDs(p.v), idsFrom(46, 27));
  EXPECT_EQ(p.mgr->snaps["snap-46"].Files["home/Note 000.vellumor"].Hash, "h0+restored");
  EXPECT_TRUE(p.shows("File restored as a new snapshot"));
}

TEST(SyncSnapshots, EmptyAndVanishedHistories) {
  syncPage p;
  // Only this folder is kept in a variable, because its ID is compared after the folder has been
  // removed.
  Folder a = p.mgr->addS3Folder("Papers", "papers");
  p.mgr->addS3Folder("Drafts", "drafts");
  p.t->Frame();
  ASSERT_TRUE(p.pick("Actions for Papers", "Snapshots…"));
  p.finish();
  EXPECT_TRUE(p.shows("No snapshots yet"));
  EXPECT_FALSE(p.shows("Load More"));
  {
    // The lock covers just the removal and is released before the next frame asks for the folders.
    std::lock_guard l(p.mgr->mu);
    p.mgr->folders.erase(p.mgr->folders.begin());
  }
  p.t->Frame();
  EXPECT_TRUE(p.shows("S3 Folder")) << "the header of a folder that is gone";
  ASSERT_TRUE(p.click("Refresh"));
  p.finish();
  EXPECT_EQ(p.v.problem, "sync folder not found");
  EXPECT_TRUE(p.shows("No snapshots yet"));
  // A failed reload reports its problem but does not close the history; only Back does that.
  EXPECT_EQ(p.v.historyFolder, a.ID) << "the screen stays";
}

}  // namespace
}  // namespace plenith::settings
