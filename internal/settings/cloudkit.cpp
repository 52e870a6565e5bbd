// The Sync page's iCloud section, shown only when the host can name the iCloud account: the
// introduction with the connect button and one entry per iCloud folder with its state, its
// buttons and its menu.
#include "internal/chrome/textsize.h"
#include "internal/library/window.h"
#include "internal/locale/locale.h"
#include "internal/settings/sync.h"
#include "vexo/ui/api.h"
#include "vexo/ui/menu.h"

namespace plenith::settings {

namespace ui = vexo::ui;
using locale::tr;
using locale::trNoop;
using vexo::base::Result;
using namespace std::chrono_literals;

// Builds the section anew from the current folder list: first the introduction row, then one row
// per folder whose provider is "cloudkit". The row builders hold references and pointers into this
// call's arguments, which works because settingsSection runs them before the method returns. Work
// handed to run, in contrast, finishes later and must own what it uses.
void syncSettingsView::cloudKitView(ui::Context& c, const ui::Theme& t, const std::vector<Folder>& all) {
  std::vector<const Folder*> folders;
  for (const Folder& f : all) {
    if (f.Provider == "cloudkit") folders.push_back(&f);
  }
  std::vector<settingsBuilder> rows;
  rows.push_back([&] {
    ui::Column(c).FillWidth().Padding(10).Gap(8).Children([&] {
      ui::Text(c, tr(c, "Sync canvas folders between your Apple devices using iCloud."))
          .FontSize(chrome::textSize(c, 12))
          .TextColor(t.TextMuted)
          .FillWidth();
      ui::Text(c, tr(c, "Local canvas files stay available offline. Move a canvas into the iCloud "
                        "folder to sync it."))
          .FontSize(chrome::textSize(c, 11))
          .TextColor(t.TextMuted)
          .FillWidth();
      ui::Row(c).Disabled(busy).Children([&] {
        // The button call stands first in the condition so that it is drawn even while busy; with
        // !busy in front, short-circuiting would make the button vanish.
        if (settingsButton(c, folders.empty() ? "Connect iCloud" : "Check iCloud Account") && !busy) {
          // Both callbacks outlive this frame, so they share ownership of the result slot and the
          // host copy instead of referring to locals.
          auto out = std::make_shared<Folder>();
          std::shared_ptr<const SyncSettings> h = hostCopy();
          run(&c,
              [h, out]() -> Result<> {
                // The deadline is made inside the operation, so its time counts from when the
                // operation starts, not from the click.
                vexo::base::CancelScope scope(vexo::base::Deadline::After(syncClock(*h), kReadDeadline));
                // A failure here returns at once, before AddCloudKit, so a signed-out account adds
                // no folder.
                std::string account = TRY(h->CloudKitAccount(scope));
                *out = TRY(h->Manager->AddCloudKit(account));
                return {};
              },
              [this, h, out] {
                message = "iCloud folder connected";
                // The new folder's ID is known only after AddCloudKit has filled out, so the first
                // forced sync is requested from the completion callback.
                h->Manager->Request(out->ID, true);
              });
        }
      });
    });
  });
  for (const Folder* fp : folders) {
    rows.push_back([&c, &t, fp, this] {
      const Folder& f = *fp;
      const Status st = host->Manager->Status(f.ID);
      // While a sync runs, ask for another frame in 200 ms so the state moves on without user
      // input; once it stops, the polling stops too.
      if (st.Running) c.After(200ms);
      // Translates the folder and its status into the library's record, so the wording comes from
      // syncPresentation. Paused is the reverse of Auto: a folder with Auto false shows as paused.
      library::LibrarySyncFolder rec{.Running = st.Running,
                                     .Pending = f.Pending,
                                     .Paused = !f.Auto,
                                     .Error = st.Error,
                                     .Message = st.Message,
                                     .LastSync = st.LastSync,
                                     .Waiting = st.Report.Waiting,
                                     .Conflicts = st.Report.Conflicts};
      library::syncShown shown = library::syncPresentation(&c, rec, library::localZone(st.LastSync));
      // Keyed by ID because the entries repeat the same button labels and folder names need not be
      // unique.
      c.Key("icloud-folder:" + f.ID);
      ui::Column(c).FillWidth().Padding(10).Gap(6).Children([&] {
        ui::Row(c).FillWidth().Gap(8).AlignItems(ui::AlignCenter).Children([&] {
          ui::Text(c, f.Name).FontSize(chrome::textSize(c, 13)).Grow(1);
          ui::Text(c, tr(c, shown.label)).FontSize(chrome::textSize(c, 11)).TextColor(t.TextMuted).Tooltip(shown.detail);
        });
        if (!st.Error.empty()) ui::Text(c, st.Error).FontSize(chrome::textSize(c, 11)).TextColor(t.Danger).FillWidth();
        ui::Row(c).Gap(8).AlignItems(ui::AlignCenter).Disabled(busy || st.Running).Children([&] {
          const bool idle = !busy && !st.Running;
          // As above, the button comes first so it is drawn when not idle. A host without
          // OpenFolder still shows the button, but a click does nothing.
          if (settingsButton(c, trNoop("Open iCloud Folder")) && idle && host->OpenFolder) {
            // The folder is copied into the operation, since f refers to the list of this frame.
            run(&c, [h = hostCopy(), f] { return h->OpenFolder(f); });
          }
          // Request goes straight to the manager without run, so it does not go through the page's
          // own queued operations.
          if (settingsButton(c, trNoop("Sync iCloud Now")) && idle)
            host->Manager->Request(f.ID, true);
          c.Key("icloud-actions:" + f.ID);
          ui::Element b = ui::ButtonBase(c);
          b.PaddingY(4).PaddingX(8).Radius(5).Label(tr(c, "iCloud Folder Actions"));
          b.Children([&] { ui::Text(c, "…").FontSize(chrome::textSize(c, 14)).TextColor(t.Text); });
          // The folder is captured by value here, so the menu keeps its own copy of the ID and of
          // Auto.
          b.Menu([this, &c, f](ui::Menu& m) {
            if (m.Item(tr(c, "Snapshots…")).Chosen()) loadSnapshots(&c, f.ID, false);
            if (m.Item(tr(c, f.Auto ? "Pause Sync" : "Resume Sync")).Chosen()) togglePause(&c, f, true);
            m.Separator();
            if (m.Item(tr(c, "Disconnect iCloud Folder")).Chosen()) {
              // Remove can refuse, for instance for the last remaining folder; the message is then
              // not set and the error shows as the page's problem.
              run(&c, [h = hostCopy(), id = f.ID] { return h->Manager->Remove(id); },
                  [this] { message = "Disconnected; local and cloud files were kept"; });
            }
          });
        });
      });
    });
  }
  settingsSection(c, trNoop("iCloud"), rows);
}

}  // namespace plenith::settings
