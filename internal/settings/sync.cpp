// The Sync page: the runner, the S3 folders with their menus, the connection form and the
// feedback lines. See sync.h.
#include "internal/settings/sync.h"

#include <algorithm>
#include <memory>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/app/app.h"
#include "vexo/base/cancel.h"
#include "vexo/base/scope.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"
#include "vexo/loop/loop.h"
#include "vexo/ui/api.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/text_field.h"

namespace plenith::settings {

namespace ui = vexo::ui;
using locale::tr;
using locale::trf;
using locale::trNoop;
using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;
using namespace std::chrono_literals;

namespace {

// The label of an S3 folder's state, by the first rule that holds.
std::string_view s3StatusLabel(const Folder& f, const Status& s) {
  // A run in progress outranks the rest, even an error still held in the status. The comparison is
  // with the exact English text, ellipsis character included: "Checking changes…" gives
  // "Checking…", while "Uploading…" gives "Syncing…".
  if (s.Running) return s.Message == "Checking changes…" ? "Checking…" : "Syncing…";
  if (!s.Error.empty()) return "Needs attention";
  // Errors and waiting work come before the pause, so a paused folder with Waiting at 2 reads
  // "Waiting". A paused folder that has synced before reads "Paused", not "Up to date".
  if (s.Report.Waiting > 0) return "Waiting";
  if (!f.Auto) return "Paused";
  return s.LastSync != SyncTime{} ? "Up to date" : "Not synced";
}

}  // namespace

// A null Clock in the record selects the app's clock. The result is a borrowed reference, so a
// clock set in the record must outlive the deadlines made from it.
vexo::base::Clock& syncClock(const SyncSettings& host) {
  return host.Clock ? *host.Clock : vexo::app::App().Clock();
}

Result<> syncCheck(const SyncSettings& host, const std::string& endpoint, const Credentials& keys) {
  // The scope is made first, so its 45 seconds also cover building the store, not just the test
  // request.
  vexo::base::CancelScope scope(vexo::base::Deadline::After(syncClock(host), kCheckDeadline));
  // This comes before the endpoint is parsed: a host with its own check gets the text as typed and
  // needs no manager for it.
  if (host.CheckConnection) return host.CheckConnection(scope, endpoint, keys);
  Connection conn = TRY(ParseEndpoint(endpoint));
  if (!host.Manager) return Fail(NewError("Could not start S3 sync."));
  std::unique_ptr<S3> store = TRY(host.Manager->NewS3(conn, keys));
  return store->Test(scope);
}

// The copy is made on the first call with a host and then handed out again, so changes made to the
// host record afterwards do not reach it. Without a host the result is null.
std::shared_ptr<const SyncSettings> syncSettingsView::hostCopy() {
  if (!shared && host) shared = std::make_shared<const SyncSettings>(*host);
  return shared;
}

// A call made while busy is dropped, not queued, and its success never runs. Callers that change
// the page's state before calling have to allow for that.
void syncSettingsView::run(const ui::Context* c, std::function<Result<>()> work,
                           std::function<void()> success) {
  if (busy) return;
  // These fields are set before the work is handed over, because a host's Async may call done
  // before it returns. Setting them later would leave the page busy and erase the outcome.
  busy = true;
  message.clear();
  problem.clear();
  // The completion holds the page by raw pointer, so this weak reference to life is what tells it
  // whether the page still exists. It must be checked before any member is touched.
  std::weak_ptr<int> alive = life;
  auto done = [this, alive, success = std::move(success)](const Result<>& r) {
    if (alive.expired()) return;
    // Cleared before success is called, so a success callback can start the next operation through
    // run.
    busy = false;
    if (!r) {
      problem = r.error().Message();
    } else if (success) {
      success();
    }
  };
  // The host decides when and where both functions run. It has to call done on the UI thread, as
  // done writes the page's fields; until then the page stays busy.
  if (host && host->Async) {
    host->Async(std::move(work), std::move(done));
  } else {
    // Never on the UI thread: a manager may take up to its deadline.
    std::optional<ui::Services> redraw;
    // The services are copied out now because the completion runs after this call has returned,
    // when the frame's context can no longer be relied on.
    if (c) redraw = c->Services();
    vexo::base::Go([work = std::move(work), done = std::move(done), redraw]() mutable {
      Result<> r = work();
      vexo::loop::PostMain([done = std::move(done), r = std::move(r), redraw] {
        // The state changes first and the redraw is asked for second, so the new frame shows the
        // outcome.
        done(r);
        if (redraw) redraw->Invalidate();
      });
    });
  }
  // Shows the busy state at once, or the outcome when Async has already completed inside the call.
  if (c) c->Services().Invalidate();
}

// Leaves name, endpoint, message and problem alone; callers reset those themselves where they need
// to. It also sets adding to false, so code that opens the new-folder form must set adding after
// this call.
void syncSettingsView::closeForm() {
  adding = false;
  editing.clear();
  Wipe(credentials);
}

// Picks one mode per frame from the state: no host, no manager, a folder's history, or the list or
// form. The first two return before feedback, so no outcome lines appear there.
void syncSettingsView::view(ui::Context& c, const ui::Theme& t) {
  if (!host) {
    ui::Text(c, tr(c, "S3 sync is unavailable in this preview.")).FontSize(chrome::textSize(c, 13)).TextColor(t.TextMuted);
    return;
  }
  if (!host->Manager) {
    ui::Text(c, tr(c, "Could not start S3 sync.")).FontSize(chrome::textSize(c, 13)).TextColor(t.Danger);
    if (!host->UnavailableReason.empty()) {
      ui::Text(c, host->UnavailableReason).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted).FillWidth();
    }
    return;
  }
  if (!historyFolder.empty()) {
    snapshotsView(c, t);
    feedback(c, t);
    return;
  }
  // Read anew each frame, so folders added or removed elsewhere show up. The vector lives until
  // the end of this call, and the row builders below refer into it.
  std::vector<Folder> all = host->Manager->Folders();
  if (host->CloudKitAccount) cloudKitView(c, t, all);
  if (!adding && editing.empty()) {
    s3Folders(c, t, all);
  } else {
    form(c, t);
  }
  feedback(c, t);
}

void syncSettingsView::s3Folders(ui::Context& c, const ui::Theme& t, const std::vector<Folder>& all) {
  std::vector<settingsBuilder> rows;
  for (const Folder& f : all) {
    // The builder keeps a reference to f, an element of the caller's vector, so it must not be
    // kept beyond the caller's frame. Other providers' folders are left out of this list.
    if (f.Provider == "s3") rows.push_back([&c, &t, &f, this] { folderRow(c, t, f); });
  }
  if (rows.empty()) {
    rows.push_back([&] {
      ui::Row(c).MinHeight(52).Padding(10).AlignItems(ui::AlignCenter).Children([&] {
        ui::Text(c, tr(c, "No S3 folders added")).FontSize(chrome::textSize(c, 13)).TextColor(t.TextMuted);
      });
    });
  }
  settingsBuilder add = [&] {
    c.Key("add-s3-folder");
    ui::Element b = ui::ButtonBase(c);
    b.Width(24)
        .Height(24)
        .Radius(5)
        .Background(t.Background)
        .Border(1, t.Border.Alpha(0.65f))
        .Center()
        .Label(tr(c, "Add S3 Folder"))
        .Tooltip(tr(c, "Add S3 Folder"))
        .Disabled(busy);
    b.Children([&] {
      if (auto svg = chrome::icon("plus")) ui::Icon(c, svg).FontSize(14).TextColor(t.Text);
    });
    if (b.Clicked() && !busy) {
      // Drops the keys and the folder id of an earlier form. It has to come before adding is set,
      // since it resets that flag.
      closeForm();
      adding = true;
      name.clear();
      endpoint.clear();
      message.clear();
      problem.clear();
      // A one-time request: the Name field takes the focus on its next build and clears the flag.
      focus = true;
    }
  };
  settingsSectionAction(c, trNoop("S3 Folders"), add, rows);
}

void syncSettingsView::folderRow(ui::Context& c, const ui::Theme& t, const Folder& f) {
  // Read once, so the label, the error line and the menu's disabled items agree within a frame.
  const Status st = host->Manager->Status(f.ID);
  // Asks for another frame in 200 ms, so progress shows without any input while the folder runs.
  if (st.Running) c.After(200ms);
  // Keyed by ID because two folders may carry the same name.
  c.Key("s3-folder:" + f.ID);
  ui::Row(c)
      .FillWidth()
      .MinHeight(56)
      .PaddingY(8)
      .PaddingX(10)
      .Gap(10)
      .AlignItems(ui::AlignCenter)
      .Children([&] {
        if (auto svg = chrome::icon("folder")) {
          ui::Icon(c, svg).FontSize(18).TextColor(t.TextMuted).Shrink(0);
        }
        ui::Column(c).Grow(1).MinWidth(0).Gap(3).Children([&] {
          ui::Text(c, f.Name).FontSize(chrome::textSize(c, 13)).SingleLine().Ellipsis("…").FillWidth();
          ui::Text(c, f.Connection.URL())
              .FontSize(chrome::textSize(c, 11))
              .TextColor(t.TextMuted)
              .SingleLine()
              .Ellipsis("…")
              .FillWidth();
        });
        ui::Text(c, tr(c, s3StatusLabel(f, st)))
            .FontSize(chrome::textSize(c, 11))
            .TextColor(t.TextMuted)
            .NoWrap()
            .Shrink(0)
            .Tooltip(st.Message.empty() ? std::string() : tr(c, st.Message));
        c.Key("s3-folder-menu:" + f.ID);
        ui::Element b = ui::ButtonBase(c);
        b.Width(24)
            .Height(24)
            .Radius(5)
            .Center()
            .Label(trf(c, "Actions for %s", f.Name))
            .Tooltip(tr(c, "Folder actions"))
            .Disabled(busy);
        b.Children([&] {
          if (auto svg = chrome::icon("ellipsis")) ui::Icon(c, svg).FontSize(15).TextColor(t.TextMuted);
        });
        const bool running = st.Running;
        // The folder and its running flag are captured by value, so a choice acts on the folder as
        // this frame drew it, not on a reference into the frame's list.
        b.Menu([this, &c, f, running](ui::Menu& m) {
          if (m.Item(tr(c, "Snapshots…")).Disabled(running).Chosen()) loadSnapshots(&c, f.ID, false);
          m.Separator();
          if (m.Item(tr(c, "Open Folder")).Chosen()) {
            run(&c, [h = hostCopy(), f]() -> Result<> {
              // Without an OpenFolder callback the choice counts as a success and does nothing.
              return h->OpenFolder ? h->OpenFolder(f) : Result<>{};
            });
          }
          // Goes straight to the manager instead of through run: the page does not become busy,
          // and an earlier message or problem stays on screen.
          if (m.Item(tr(c, "Sync Now")).Disabled(running).Chosen()) host->Manager->Request(f.ID, true);
          if (m.Item(tr(c, "Connection…")).Disabled(running).Chosen()) edit(&c, f);
          if (m.Item(tr(c, f.Auto ? "Pause Sync" : "Resume Sync")).Disabled(running).Chosen()) {
            togglePause(&c, f, false);
          }
          m.Separator();
          if (m.Item(tr(c, "Remove from Sync")).Disabled(running).Chosen()) {
            run(&c, [h = hostCopy(), id = f.ID] { return h->Manager->Remove(id); },
                [this] { closeForm(); });
          }
        });
      });
  // The full error goes below the row, whose label says just "Needs attention". It also stays
  // visible during a new run for as long as the status holds it.
  if (!st.Error.empty()) {
    ui::Text(c, st.Error).FontSize(chrome::textSize(c, 11)).TextColor(t.Danger).FillWidth().Padding(0, 10, 8, 10);
  }
}

void syncSettingsView::togglePause(const ui::Context* c, const Folder& f, bool forcedOnResume) {
  Folder flipped = f;
  flipped.Auto = !f.Auto;
  std::shared_ptr<const SyncSettings> h = hostCopy();
  // Save gets no credentials, just the changed folder. The request waits for a successful save:
  // with Auto true before, flipped.Auto is false and nothing is requested; with Auto false before,
  // the folder is requested.
  run(c, [h, flipped] { return h->Manager->Save(std::nullopt, flipped); },
      [h, flipped, forcedOnResume] {
        if (flipped.Auto) h->Manager->Request(flipped.ID, forcedOnResume);
      });
}

ui::Element syncTextField(ui::Context& c, const ui::Theme& t, std::string& value, bool busy) {
  ui::Element e = ui::TextInputBase(c, value);
  e.FontSize(chrome::textSize(c, 13)).PaddingY(0).Background(t.Background).Border(1, t.Border.Alpha(0.65f)).Radius(5).Disabled(busy);
  return e;
}

// Leaves 180 px for the rest of the row, but never goes below 140: a width of 560 gives 380, and a
// width of 300 gives 140 instead of 120.
float syncFieldWidth(const ui::Context& c) { return std::max(140.0f, c.Size().first - 180); }

void syncSettingsView::field(ui::Context& c, const ui::Theme& t, std::string_view label,
                             std::string& value, std::string_view placeholder, bool masked) {
  // The key and the "Name" comparison below use the untranslated label, so they do not depend on
  // the language.
  c.Key("sync-input:" + std::string(label));
  ui::Element e = syncTextField(c, t, value, busy);
  e.Label(trf(c, "S3 %s", tr(c, label)))
      .Placeholder(tr(c, placeholder))
      .Width(syncFieldWidth(c))
      .MinWidth(0)
      .Height(26)
      .PaddingX(7);
  if (masked) e.Password();
  if (label == "Name" && focus) {
    focus = false;
    e.Focus();
  }
}

// The fields edit the page's members directly. The buttons therefore copy what they need before
// starting work, which must not read the page from another thread.
void syncSettingsView::form(ui::Context& c, const ui::Theme& t) {
  settingsSection(
      c, adding ? "New S3 Folder" : "Connection",
      {[&] {
         settingsRow(c, trNoop("Name"), [&] {
           field(c, t, trNoop("Name"), name, trNoop("Folder name (optional)"), false);
         });
       },
       [&] {
         settingsRow(c, trNoop("Endpoint"),
                     [&] { field(c, t, trNoop("Endpoint"), endpoint, kExampleEndpoint, false); });
       },
       [&] {
         settingsRow(c, trNoop("Access Key"), [&] {
           field(c, t, trNoop("Access Key"), credentials.AccessKey, trNoop("Access key"), true);
         });
       },
       [&] {
         settingsRow(c, trNoop("Secret Key"), [&] {
           field(c, t, trNoop("Secret Key"), credentials.SecretKey, trNoop("Secret key"), true);
         });
       }});
  ui::Text(c, tr(c, "Include the bucket in the endpoint."))
      .FontSize(chrome::textSize(c, 11))
      .TextColor(t.TextMuted)
      .PaddingY(0)
      .PaddingX(4);
  ui::Row(c).FillWidth().Justify(ui::AlignEnd).Gap(8).Disabled(busy).Children([&] {
    if (settingsButton(c, trNoop("Test Connection")) && !busy) {
      // Shared because std::function may copy the closure: all copies then point to one set of
      // keys, and the wipe at the end of the work clears it on success and on failure.
      auto keys = std::make_shared<Credentials>(credentials);
      run(&c,
          [h = hostCopy(), ep = endpoint, keys] {
            vexo::base::ScopeExit wipe([&] { Wipe(*keys); });
            return syncCheck(*h, ep, *keys);
          },
          [this] { message = "Connection verified"; });
    }
    if (settingsButton(c, trNoop("Cancel")) && !busy) {
      closeForm();
      message.clear();
      problem.clear();
    }
    if (settingsButton(c, adding ? "Add Folder" : "Save") && !busy) {
      auto keys = std::make_shared<Credentials>(credentials);
      // Carries the saved folder from the work to the success callback, which needs its ID after
      // closeForm has emptied editing.
      auto out = std::make_shared<Folder>();
      run(
          &c,
          [h = hostCopy(), nm = name, ep = endpoint, keys, id = editing, out]() -> Result<> {
            vexo::base::ScopeExit wipe([&] { Wipe(*keys); });
            // Nothing is stored without a passing connection test.
            TRY(syncCheck(*h, ep, *keys));
            if (id.empty()) {
              *out = TRY(h->Manager->AddS3(nm, ep, *keys));
              return {};
            }
            // Looked up again by ID, because the folder may have been removed while the form was
            // open. Starting from the current record also keeps the fields that the form does not
            // edit.
            std::vector<Folder> folders = h->Manager->Folders();
            auto it = std::find_if(folders.begin(), folders.end(),
                                   [&](const Folder& f) { return f.ID == id; });
            if (it == folders.end()) return Fail(NewError("this S3 folder is no longer connected"));
            Folder f = *it;
            f.Connection = TRY(ParseEndpoint(ep));
            std::string trimmed(vexo::base::TrimSpace(nm));
            // A name of blanks falls back to the bucket: "  " with an endpoint ending in
            // /archive/old is saved as "archive".
            f.Name = trimmed.empty() ? f.Connection.Bucket : trimmed;
            TRY(h->Manager->Save(*keys, f));
            *out = f;
            return {};
          },
          [this, out, h = hostCopy()] {
            // Runs on success alone, so a failed save leaves the form open with its text and keys
            // for another try.
            closeForm();
            message = "S3 folder connected";
            h->Manager->Request(out->ID, true);
          });
    }
  });
}

// The form opens at once with the name and endpoint, while the keys arrive when the work
// completes. Until then busy keeps the fields disabled, so typing cannot be overwritten.
void syncSettingsView::edit(const ui::Context* c, const Folder& f) {
  adding = false;
  editing = f.ID;
  name = f.Name;
  endpoint = f.Connection.URL();
  message.clear();
  problem.clear();
  // Clears keys of a form opened earlier, so they cannot appear under this folder if loading
  // fails.
  Wipe(credentials);
  auto out = std::make_shared<Credentials>();
  run(c,
      [h = hostCopy(), id = f.ID, out]() -> Result<> {
        Result<Credentials> k = h->Manager->Credentials(id);
        if (!k) {
          const vexo::base::Error& e = k.error();
          // Missing keys are no failure here: the form opens with empty key fields. The text is
          // compared too, so an error with the same message but another identity also counts.
          if (vexo::base::Is(e, ErrCredentialsMissing) || e.Message() == ErrCredentialsMissing.Message()) {
            return {};
          }
          return Fail(e);
        }
        *out = std::move(*k);
        return {};
      },
      [this, out] {
        // Copied whole, including parts without a field such as the token, and then the transfer
        // copy is wiped.
        credentials = *out;
        Wipe(*out);
      });
}

void syncSettingsView::feedback(ui::Context& c, const ui::Theme& t) {
  if (busy) {
    ui::Text(c, tr(c, "Working…")).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted);
    // Keeps frames coming while work runs, so its end is noticed even if nothing else asks for a
    // redraw.
    c.After(120ms);
  }
  if (!message.empty()) ui::Text(c, tr(c, message)).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted);
  // Shown as it came, unlike message, which is passed through tr.
  if (!problem.empty()) ui::Text(c, problem).FontSize(chrome::textSize(c, 12)).TextColor(t.Danger);
}

}  // namespace plenith::settings
