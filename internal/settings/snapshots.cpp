// The Sync page's history mode: a folder's snapshots newest first by pages, a named snapshot
// on request, the files of one snapshot with a search, and the restore of one file as a new
// current snapshot. The screen follows from the page's fields: restorePath, else snapshot,
// else the list.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/library/window.h"
#include "internal/locale/locale.h"
#include "internal/settings/sync.h"
#include "vexo/base/strings.h"
#include "vexo/base/unicode.h"
#include "vexo/ui/api.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/text_field.h"

namespace plenith::settings {

namespace ui = vexo::ui;
using locale::tr;
using locale::trf;
using locale::trNoop;
using vexo::base::Fail;
using vexo::base::Result;

namespace {

// The creation time in local time, numeric and 24-hour without a language.
std::string snapshotTime(const ui::Context* c, SyncTime t) {
  // The zone is asked for at the snapshot's own time, not at the present moment.
  auto zt = vexo::i18n::ZonedTime::At(t, library::localZone(t));
  return c ? locale::localDate(*c, zt, "yMdjms", "%Y-%m-%d %H:%M:%S")
           : locale::localDate(zt, "yMdjms", "%Y-%m-%d %H:%M:%S");
}

}  // namespace

// The snapshot's own name wins and is not translated. Without one, only the reason "manual" gives
// the manual title; any other reason, even an empty one, counts as automatic. A null context
// selects the overloads that need none.
std::string snapshotTitle(const ui::Context* c, const SnapshotInfo& s) {
  if (!s.Name.empty()) return s.Name;
  std::string_view key = s.Reason == "manual" ? "Manual snapshot" : "Automatic snapshot";
  return c ? tr(*c, key) : tr(key);
}

std::string snapshotSubtitle(const ui::Context* c, const SnapshotInfo& s) {
  std::string at = snapshotTime(c, s.Created);
  // Only exactly one file takes the singular, so zero gives "0 files". The numbered placeholders
  // let a translation change the order of time and count.
  if (s.FileCount == 1) {
    return c ? trf(*c, "%[1]s · %[2]d file", at, s.FileCount) : trf("%[1]s · %[2]d file", at, s.FileCount);
  }
  return c ? trf(*c, "%[1]s · %[2]d files", at, s.FileCount) : trf("%[1]s · %[2]d files", at, s.FileCount);
}

// Finds the query anywhere in the path, ignoring case and outer blanks: "  WORK/note 00 " becomes
// "work/note 00" and matches "Work/Note 001.vellumor". An empty or blank query matches all files.
// The paths are returned with their own spelling, because the restore needs them unchanged.
std::vector<std::string> snapshotFiles(const Snapshot& s, std::string_view query) {
  std::string q = vexo::base::ToLower(vexo::base::TrimSpace(query));
  std::vector<std::string> out;
  for (const auto& [path, e] : s.Files) {
    // Deleted entries, directories and entries without a hash are not offered for restoring.
    if (e.Deleted || e.Directory || e.Hash.empty()) continue;
    if (q.empty() || vexo::base::ToLower(path).find(q) != std::string::npos) out.push_back(path);
  }
  // The map's order is byte order already.
  return out;
}

// Starts reading one page of the history: the next one if more is set, else the first. The context
// may be null, as it is when a finished create or restore reloads the list.
void syncSettingsView::loadSnapshots(const ui::Context* c, const std::string& folder, bool more) {
  std::string cursor;
  if (more) {
    cursor = historyNext;
  } else {
    // A fresh load drops the old state before the read, so after a failed read the list is empty
    // rather than stale. Clearing snapshot and restorePath also brings the page back to the list,
    // which the restore relies on.
    history.clear();
    historyNext.clear();
    snapshot.reset();
    historyQuery.clear();
    restorePath.clear();
  }
  historyFolder = folder;
  // The work fills this object and leaves the view's fields alone; they are changed in the second
  // function, which runs only if the work succeeded. Both functions share ownership, so the result
  // lives as long as either needs it.
  auto page = std::make_shared<SnapshotPage>();
  std::shared_ptr<const SyncSettings> h = hostCopy();
  run(c,
      [h, folder, cursor, page]() -> Result<> {
        // The time limit counts from when the work runs, not from the click.
        vexo::base::CancelScope scope(vexo::base::Deadline::After(syncClock(*h), kReadDeadline));
        *page = TRY(h->Manager->ListSnapshots(scope, folder, cursor, kHistoryPage));
        return {};
      },
      [this, page] {
        // Pages can overlap, so IDs already listed are skipped. With 45 to 26 loaded and a page of
        // 30 to 11, the five from 30 to 26 are dropped and 25 to 11 are appended.
        std::unordered_set<std::string> seen;
        for (const SnapshotInfo& s : history) seen.insert(s.ID);
        for (SnapshotInfo& s : page->Snapshots) {
          // The ID is copied into the set before the snapshot is moved from; the order matters.
          if (seen.insert(s.ID).second) history.push_back(std::move(s));
        }
        // An empty cursor means the last page, and the Load More button then goes away.
        historyNext = page->Next;
      });
}

void syncSettingsView::openSnapshot(const ui::Context* c, const std::string& id) {
  auto out = std::make_shared<Snapshot>();
  std::shared_ptr<const SyncSettings> h = hostCopy();
  run(c,
      [h, folder = historyFolder, id, out]() -> Result<> {
        vexo::base::CancelScope scope(vexo::base::Deadline::After(syncClock(*h), kReadDeadline));
        *out = TRY(h->Manager->ReadSnapshot(scope, folder, id));
        return {};
      },
      [this, out] {
        // Setting snapshot is what switches to the file screen. The path is cleared with it,
        // because a leftover one would take precedence and open the confirmation. The list stays
        // loaded for Back.
        snapshot = out;
        restorePath.clear();
        historyQuery.clear();
      });
}

void syncSettingsView::snapshotsView(ui::Context& c, const ui::Theme& t) {
  // Shown when the folder is no longer among the manager's folders.
  std::string folderName = "S3 Folder";
  for (const Folder& f : host->Manager->Folders()) {
    if (f.ID == historyFolder) folderName = f.Name;
  }
  ui::Row(c).FillWidth().Gap(8).AlignItems(ui::AlignCenter).Disabled(busy).Children([&] {
    // The button is drawn by the call itself, so the busy test must come second; in front it would
    // make the button disappear during work instead of just ignoring clicks. The other buttons
    // here follow the same order.
    if (settingsButton(c, trNoop("Back")) && !busy) {
      // One click goes back one level. Leaving the confirmation keeps the search text, leaving the
      // files clears it, and leaving the list ends the history and drops its messages.
      if (!restorePath.empty()) {
        restorePath.clear();
      } else if (snapshot) {
        snapshot.reset();
        historyQuery.clear();
      } else {
        historyFolder.clear();
        history.clear();
        message.clear();
        problem.clear();
      }
    }
    ui::Text(c, folderName)
        .FontSize(chrome::textSize(c, 13))
        .TextColor(t.TextMuted)
        .Grow(1)
        .MinWidth(0)
        .SingleLine()
        .Ellipsis("…");
    if (!snapshot && settingsButton(c, trNoop("Refresh")) && !busy)
      loadSnapshots(&c, historyFolder, false);
  });
  // Back may have ended the history just above, and then there is nothing left to draw.
  if (historyFolder.empty()) return;
  // Tested before snapshot, which stays set during the confirmation because the restore needs its
  // ID.
  if (!restorePath.empty()) {
    restoreView(c, t);
    return;
  }
  if (snapshot) {
    snapshotFilesView(c, t);
    return;
  }
  std::vector<settingsBuilder> rows;
  // The builders hold references to the elements of history, so the list must not change until
  // they have run.
  for (const SnapshotInfo& s : history) {
    rows.push_back([&c, &t, &s, this] {
      // Made from the ID and not the position, so a row keeps its key when newer snapshots push it
      // down.
      c.Key("snapshot:" + s.ID);
      ui::Element row = ui::ButtonBase(c);
      row.FillWidth().PaddingY(10).PaddingX(12).Label(trf(c, "Snapshot %s", s.ID)).Disabled(busy);
      if (row.Hovered()) row.Background(t.Text.Alpha(0.04f));
      row.Children([&] {
        ui::Row(c).FillWidth().Gap(10).AlignItems(ui::AlignCenter).Children([&] {
          ui::Column(c).Grow(1).MinWidth(0).Gap(4).Children([&] {
            ui::Text(c, snapshotTitle(&c, s)).FontSize(chrome::textSize(c, 13)).FillWidth().SingleLine().Ellipsis("…");
            ui::Text(c, snapshotSubtitle(&c, s)).FontSize(chrome::textSize(c, 11)).TextColor(t.TextMuted);
          });
          if (auto svg = chrome::icon("chevron-right")) ui::Icon(c, svg).FontSize(13).TextColor(t.TextMuted);
        });
      });
      if (row.Clicked() && !busy) openSnapshot(&c, s.ID);
    });
  }
  // Also reached while a first page is being read or after that read failed, since the list was
  // emptied beforehand.
  if (rows.empty()) {
    rows.push_back([&] {
      ui::Text(c, tr(c, "No snapshots yet")).FontSize(chrome::textSize(c, 13)).TextColor(t.TextMuted).Padding(12);
    });
  }
  settingsSection(c, trNoop("Snapshots"), rows);
  if (!historyNext.empty()) {
    ui::Row(c).FillWidth().Justify(ui::AlignCenter).Disabled(busy).Children([&] {
      if (settingsButton(c, trNoop("Load More")) && !busy) loadSnapshots(&c, historyFolder, true);
    });
  }
  settingsSection(c, trNoop("New Snapshot"), {[&] {
                    settingsRow(c, trNoop("Name"), [&] {
                      c.Key("snapshot-name");
                      syncTextField(c, t, checkpointName, busy)
                          .Label(tr(c, "Snapshot name"))
                          .Placeholder(tr(c, "Optional"))
                          .Width(syncFieldWidth(c))
                          .Height(26)
                          .PaddingX(7);
                    });
                  }});
  ui::Text(c, tr(c, "Snapshots contain saved files. Earlier snapshots and their data are retained."))
      .FontSize(chrome::textSize(c, 11))
      .TextColor(t.TextMuted)
      .FillWidth();
  ui::Row(c).FillWidth().Justify(ui::AlignEnd).Disabled(busy).Children([&] {
    if (settingsButton(c, trNoop("Create Snapshot")) && !busy) {
      std::shared_ptr<const SyncSettings> h = hostCopy();
      // Folder and name are copied into the work, so later edits of the fields do not affect it.
      run(&c,
          [h, folder = historyFolder, nm = checkpointName]() -> Result<> {
            vexo::base::CancelScope scope(vexo::base::Deadline::After(syncClock(*h), kWriteDeadline));
            TRY(h->Manager->CreateSnapshot(scope, folder, nm));
            return {};
          },
          [this] {
            // The name is cleared only after success, so a rejected one stays in the field for
            // correction. The reload gets a null context because the frame's context is not
            // captured here.
            checkpointName.clear();
            loadSnapshots(nullptr, historyFolder, false);
            message = "Snapshot created";
          });
    }
  });
}

void syncSettingsView::snapshotFilesView(ui::Context& c, const ui::Theme& t) {
  ui::Text(c, snapshot->Name.empty() ? snapshotTime(&c, snapshot->Created) : snapshot->Name)
      .FontSize(chrome::textSize(c, 13))
      .FontWeight(600)
      .FillWidth();
  c.Key("snapshot-search");
  syncTextField(c, t, historyQuery, busy)
      .Label(tr(c, "Search snapshot files"))
      .Placeholder(tr(c, "Search files"))
      .FillWidth()
      .Height(28)
      .PaddingX(8);
  // Filtered again on each build, so the rows follow the search text without a stored result.
  std::vector<std::string> files = snapshotFiles(*snapshot, historyQuery);
  std::vector<settingsBuilder> rows;
  for (size_t i = 0; i < files.size() && i < size_t(kSnapshotFileRows); ++i) {
    // The index is captured by value because the loop variable changes, the list by reference
    // because it lives until the end of this method.
    rows.push_back([&c, &files, i, this] {
      const std::string& path = files[i];
      ui::Row(c).FillWidth().PaddingY(10).PaddingX(12).Gap(10).AlignItems(ui::AlignCenter).Children([&] {
        ui::Text(c, path).FontSize(chrome::textSize(c, 13)).Grow(1).MinWidth(0).SingleLine().Ellipsis("…");
        c.Key("restore-file:" + path);
        ui::Element b = ui::Button(c, tr(c, "Restore…"));
        b.Label(trf(c, "Restore %s", path)).FontSize(chrome::textSize(c, 12)).Height(26).Radius(5).Disabled(busy);
        if (b.Clicked() && !busy) restorePath = path;
      });
    });
  }
  if (rows.empty()) {
    rows.push_back([&] {
      ui::Text(c, tr(c, "No matching files")).FontSize(chrome::textSize(c, 13)).TextColor(t.TextMuted).Padding(12);
    });
  }
  settingsSection(c, trNoop("Files"), rows);
  // With 195 files 100 rows and this hint appear; with exactly 100 there is no hint. The number is
  // written out in the text, so it must be changed together with kSnapshotFileRows.
  if (files.size() > size_t(kSnapshotFileRows)) {
    ui::Text(c, tr(c, "Showing the first 100 files. Search to find a specific file."))
        .FontSize(chrome::textSize(c, 11))
        .TextColor(t.TextMuted)
        .FillWidth();
  }
}

// Needs both restorePath and snapshot to be set. Cancel clears only the path, which leads back to
// the file list.
void syncSettingsView::restoreView(ui::Context& c, const ui::Theme& t) {
  settingsSection(c, trNoop("Restore saved file?"), {[&] {
                    ui::Column(c).Padding(12).Gap(10).Children([&] {
                      ui::Text(c, restorePath).FontSize(chrome::textSize(c, 13)).FontWeight(600).FillWidth();
                      ui::Text(c, tr(c, "This creates a new current snapshot. Saved changes are "
                                        "synchronized first so the current file remains "
                                        "recoverable. Close this canvas before restoring."))
                          .FontSize(chrome::textSize(c, 12))
                          .TextColor(t.TextMuted)
                          .FillWidth();
                    });
                  }});
  ui::Row(c).FillWidth().Justify(ui::AlignEnd).Gap(8).Disabled(busy).Children([&] {
    if (settingsButton(c, trNoop("Cancel")) && !busy) restorePath.clear();
    if (settingsButton(c, trNoop("Restore File")) && !busy) {
      std::shared_ptr<const SyncSettings> h = hostCopy();
      run(&c,
          [h, folder = historyFolder, id = snapshot->ID, path = restorePath]() -> Result<> {
            vexo::base::CancelScope scope(vexo::base::Deadline::After(syncClock(*h), kWriteDeadline));
            Report r = TRY(h->Manager->RestoreFile(scope, folder, id, path));
            // A restore can return without an error and still have canvases waiting. Turning that
            // into a failure keeps the confirmation open for another try.
            if (r.Waiting > 0) return Fail(ErrCanvasOpen);
            return {};
          },
          [this] {
            // The reload also clears the path and the snapshot, so the user lands on the list with
            // the new snapshot on top.
            loadSnapshots(nullptr, historyFolder, false);
            message = "File restored as a new snapshot";
          });
    }
  });
}

}  // namespace plenith::settings
