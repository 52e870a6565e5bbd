// The Sync page: its state, one per settings window, the one runner of its operations, and its
// views: the S3 folders with their menus and connection form (sync.cpp), a folder's snapshot
// history with its files and the restore of one file (snapshots.cpp), and the iCloud section
// (cloudkit.cpp). The real work is the sync folder manager's; the page collects input, starts
// operations one at a time and shows their outcome.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/settings/settings.h"
#include "internal/settings/syncfolders.h"
#include "vexo/base/error.h"
#include "vexo/ui/element.h"

namespace vexo::ui {
class Context;
struct Theme;
}  // namespace vexo::ui

namespace plenith::settings {

// Deadlines of the page's operations.
inline constexpr std::chrono::seconds kCheckDeadline{45}, kReadDeadline{60}, kWriteDeadline{600};
// History pages and the rows of one snapshot's files.
inline constexpr int64_t kHistoryPage = 20, kSnapshotFileRows = 100;

// What the Sync page keeps between frames. UI thread.
struct syncSettingsView {
  const SyncSettings* host = nullptr;  // never changed by the page
  std::string editing;                 // the S3 folder whose form is open
  bool adding = false;                 // the new-folder form is open
  std::string name;
  std::string endpoint;
  bool busy = false;  // an operation runs; every control is disabled
  bool focus = false;
  std::string message;  // the last success, an English text shown translated
  std::string problem;  // the last failure, shown verbatim
  std::string historyFolder;
  std::string historyNext;
  std::string historyQuery;
  std::string checkpointName;
  std::string restorePath;
  Credentials credentials;  // the form's keys; wiped when the form closes
  std::vector<SnapshotInfo> history;
  std::shared_ptr<const Snapshot> snapshot;  // the opened one
  // Completions that arrive after the page is gone find this expired and do nothing.
  std::shared_ptr<int> life = std::make_shared<int>(0);
  // A copy of the host record that operations hold, so work outliving the window stays valid.
  std::shared_ptr<const SyncSettings> shared;

  // Starts an operation unless one runs: work away from the UI thread (through the host's Async
  // when it has one, else on a background task whose completion comes back through the main
  // loop), then success on the UI thread when work gave no error, or the error as the problem.
  // With a context, the window redraws. Work must not touch the page.
  void run(const vexo::ui::Context* c, std::function<vexo::base::Result<>()> work,
           std::function<void()> success = {});

  // The page; the settings window builds it while the Sync tab is selected.
  void view(vexo::ui::Context& c, const vexo::ui::Theme& t);
  // Opens the connection form for one S3 folder, loading its stored keys.
  void edit(const vexo::ui::Context* c, const Folder& f);
  // Loads the first (more off) or next page of a folder's history and shows it.
  void loadSnapshots(const vexo::ui::Context* c, const std::string& folder, bool more);
  void openSnapshot(const vexo::ui::Context* c, const std::string& id);

 private:
  std::shared_ptr<const SyncSettings> hostCopy();
  void s3Folders(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::vector<Folder>& all);
  void folderRow(vexo::ui::Context& c, const vexo::ui::Theme& t, const Folder& f);
  void form(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void field(vexo::ui::Context& c, const vexo::ui::Theme& t, std::string_view label,
             std::string& value, std::string_view placeholder, bool masked);
  void feedback(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void closeForm();
  void snapshotsView(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void snapshotFilesView(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void restoreView(vexo::ui::Context& c, const vexo::ui::Theme& t);
  void cloudKitView(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::vector<Folder>& all);
  // Pause or resume: Save of a copy with Auto flipped; a resumed folder gets a request.
  void togglePause(const vexo::ui::Context* c, const Folder& f, bool forcedOnResume);
};

// A text field of the page: 13 px on the window's background with a faint border, disabled
// while busy; and the width of the fields in labelled rows.
vexo::ui::Element syncTextField(vexo::ui::Context& c, const vexo::ui::Theme& t, std::string& value,
                                bool busy);
float syncFieldWidth(const vexo::ui::Context& c);

// The connection test: the host's CheckConnection when it has one, else the manager's S3 store
// of the parsed endpoint; with a 45 s deadline on the host's clock. Any thread.
vexo::base::Result<> syncCheck(const SyncSettings& host, const std::string& endpoint,
                               const Credentials& keys);
// The clock of the host's deadlines.
vexo::base::Clock& syncClock(const SyncSettings& host);

// The two lines of a history row.
std::string snapshotTitle(const vexo::ui::Context* c, const SnapshotInfo& s);
std::string snapshotSubtitle(const vexo::ui::Context* c, const SnapshotInfo& s);
// The files of a snapshot that match the query (any case), in byte order.
std::vector<std::string> snapshotFiles(const Snapshot& s, std::string_view query);

}  // namespace plenith::settings
