/*
 * Checks the page in two ways: run on a bare view with hand-made hosts, and whole pages driven by
 * clicks and typed text against a fake manager. In the page tests a click queues an operation, and
 * finish lets it complete, so the busy state in between can be examined. Results are read from
 * three places: the view's fields, the nodes the page shows, and the folders and requests the
 * manager recorded. The last test goes through the complete settings window with an Async that
 * finishes inside the call.
 */
#include "internal/settings/sync.h"

#include <gtest/gtest.h>

#include "internal/settings/syncfake_test.h"
#include "vexo/loop/loop.h"

namespace plenith::settings {
namespace {

namespace ui = vexo::ui;
using testing::syncPage;
using vexo::base::Result;
using namespace std::chrono_literals;

TEST(SyncSettingsView, RunDropsWhileBusyAndReportsTheOutcome) {
  std::function<Result<>()> pendingWork;
  std::function<void(const Result<>&)> pendingDone;
  // This Async stores both functions without calling them, so the test decides when the work runs
  // and when its outcome arrives.
  SyncSettings host{.Disabled = true,
                    .Async = [&](auto work, auto done) {
                      pendingWork = std::move(work);
                      pendingDone = std::move(done);
                    }};
  // Starts with an old message and an old problem, to show that a new operation clears both before
  // it finishes.
  syncSettingsView v{.host = &host, .message = "Saved.", .problem = "old"};
  int successes = 0, works = 0;
  v.run(nullptr, [&]() -> Result<> { ++works; return {}; }, [&] { ++successes; });
  EXPECT_TRUE(v.busy);
  EXPECT_EQ(v.message, "");
  EXPECT_EQ(v.problem, "");
  // This call has no success callback. Had it replaced the stored pair, successes would still be 0
  // after the completion below.
  v.run(nullptr, [&]() -> Result<> { ++works; return {}; });
  pendingDone(pendingWork());
  EXPECT_FALSE(v.busy);
  EXPECT_EQ(works, 1) << "the second operation was dropped";
  EXPECT_EQ(successes, 1);
  // Accepted because the completion above cleared busy. A failure puts the error's text in problem
  // and skips success, so the count stays at 1.
  v.run(nullptr, []() -> Result<> { return vexo::base::Fail(vexo::base::NewError("no route")); },
        [&] { ++successes; });
  pendingDone(pendingWork());
  EXPECT_EQ(v.problem, "no route");
  EXPECT_EQ(successes, 1);
}

// Without the host's Async the work still leaves the UI thread, and its outcome arrives only
// through the main loop.
TEST(SyncSettingsView, WithoutAsyncWorkRunsOnABackgroundTask) {
  (void)vexo::loop::Main();  // this thread is the UI thread
  SyncSettings host;
  syncSettingsView v{.host = &host};
  // Guards worker, which is written on the background task and read here.
  std::mutex mu;
  std::thread::id worker;
  v.run(nullptr,
        [&]() -> Result<> {
          std::lock_guard l(mu);
          worker = std::this_thread::get_id();
          return vexo::base::Fail(vexo::base::NewError("S3 403: AccessDenied"));
        });
  EXPECT_TRUE(v.busy) << "nothing completes inside the click";
  // The limit turns a completion that never arrives into a failed expectation instead of an
  // endless loop.
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (v.busy && std::chrono::steady_clock::now() < limit) {
    // Runs what was posted to the main loop on this thread. Without it done would never be called
    // and busy would stay true.
    vexo::loop::Main().Drain();
    std::this_thread::yield();
  }
  EXPECT_FALSE(v.busy);
  EXPECT_EQ(v.problem, "S3 403: AccessDenied");
  std::lock_guard l(mu);
  EXPECT_NE(worker, std::this_thread::get_id());
  // A default id would mean that the work never ran, which the comparison with this thread's id
  // alone would not show.
  EXPECT_NE(worker, std::thread::id());
}

TEST(SyncSettingsView, CompletionsAfterThePageIsGoneDoNothing) {
  std::function<void(const Result<>&)> done;
  SyncSettings host{.Async = [&](auto, auto d) { done = std::move(d); }};
  auto v = std::make_unique<syncSettingsView>();
  v->host = &host;
  bool ran = false;
  v->run(nullptr, [] { return Result<>{}; }, [&] { ran = true; });
  // Destroys life with the view, so the weak reference held by done expires.
  v.reset();
  // An empty result is a success, so ran would become true if done went past its check.
  done({});
  EXPECT_FALSE(ran);
}

TEST(SyncPage, UnavailableStates) {
  testing::settingsPage p;
  // A default view has a null host, the first state that view tests for.
  syncSettingsView none;
  p.start([&](ui::Context& c) { none.view(c, c.Theme()); }, 560, 400);
  EXPECT_TRUE(p.node("S3 sync is unavailable in this preview."));
  // There is a host but no manager, so the general line appears together with the host's own
  // reason.
  SyncSettings noManager{.UnavailableReason = "The credential store is locked."};
  syncSettingsView v{.host = &noManager};
  p.start([&](ui::Context& c) { v.view(c, c.Theme()); }, 560, 400);
  EXPECT_TRUE(p.node("Could not start S3 sync."));
  EXPECT_TRUE(p.node("The credential store is locked."));
  // The view returns before it builds the list or the feedback lines.
  EXPECT_FALSE(p.node("S3 Folders"));
  EXPECT_FALSE(p.node("Working…"));
}

TEST(SyncPage, ListsOnlyS3FoldersWithTheirState) {
  syncPage p;
  EXPECT_TRUE(p.shows("No S3 folders added"));
  Folder a = p.mgr->addS3Folder("Papers", "papers");
  p.mgr->addS3Folder("Drafts", "drafts");
  // These two have other providers. The manager returns them, and the page has to leave them out.
  p.mgr->folders.push_back({.ID = "loc", .Name = "Local", .Provider = "local"});
  p.mgr->folders.push_back({.ID = "ck", .Name = "Cloud", .Provider = "cloudkit"});
  struct row {
    Status st;
    bool autoSync;
    std::string label;
  };
  // Each row leads to one label through the order of the rules. The last has the same LastSync as
  // the "Up to date" row, but with Auto off the pause is found first.
  const row rows[] = {
      {{.Running = true, .Message = "Checking changes…"}, true, "Checking…"},
      {{.Running = true, .Message = "Uploading…"}, true, "Syncing…"},
      {{.Error = "S3 403: AccessDenied"}, true, "Needs attention"},
      {{.Report = {.Waiting = 2}}, true, "Waiting"},
      {{.LastSync = SyncTime{} + 1h}, true, "Up to date"},
      {{}, true, "Not synced"},
      {{.LastSync = SyncTime{} + 1h}, false, "Paused"},
  };
  for (const row& r : rows) {
    // Papers was added first, so it is folders[0]; its status and its Auto flag change together
    // before the next frame.
    p.mgr->statuses[a.ID] = r.st;
    p.mgr->folders[0].Auto = r.autoSync;
    p.t->Frame();
    EXPECT_TRUE(p.shows(r.label)) << r.label;
  }
  EXPECT_TRUE(p.shows("Papers"));
  EXPECT_TRUE(p.shows("https://s3.eu-west-1.example.com/papers"));
  EXPECT_TRUE(p.shows("Actions for Drafts"));
  EXPECT_FALSE(p.shows("Local"));
  EXPECT_FALSE(p.shows("Cloud"));
  EXPECT_FALSE(p.shows("No S3 folders added"));
  EXPECT_FALSE(p.shows("iCloud")) << "no iCloud section without the account callback";
}

TEST(SyncPage, FolderMenuFollowsTheFolderAndSyncNowFilesAForcedRequest) {
  syncPage p;
  Folder f = p.mgr->addS3Folder("Papers", "papers");
  p.t->Frame();
  // In these lists "-" stands for a separator, and parentheses mark a disabled item.
  EXPECT_EQ(p.items("Actions for Papers"),
            (std::vector<std::string>{"Snapshots…", "-", "Open Folder", "Sync Now", "Connection…",
                                      "Pause Sync", "-", "Remove from Sync"}));
  // An old problem left in place shows whether an item went through run, which would have cleared
  // it.
  p.v.problem = "old";
  ASSERT_TRUE(p.pick("Actions for Papers", "Sync Now"));
  // The pair holds the folder's ID and the forced flag, which Sync Now sets to true.
  EXPECT_EQ(p.mgr->takeRequests(), (std::vector<std::pair<std::string, bool>>{{f.ID, true}}));
  EXPECT_FALSE(p.v.busy);
  EXPECT_EQ(p.v.problem, "old") << "Sync Now is no operation of the page";
  EXPECT_TRUE(p.ops.empty());

  p.mgr->statuses[f.ID].Running = true;
  p.t->Frame();
  EXPECT_EQ(p.t->Host().afterAt - p.t->Now(), 200ms) << "a running folder keeps the row moving";
  // Open Folder remains enabled during a run, while the items that sync, change or remove the
  // folder, and its snapshots, are disabled.
  EXPECT_EQ(p.items("Actions for Papers"),
            (std::vector<std::string>{"(Snapshots…)", "-", "Open Folder", "(Sync Now)",
                                      "(Connection…)", "(Pause Sync)", "-", "(Remove from Sync)"}));
  p.mgr->statuses[f.ID].Running = false;
  // Set by hand, as no operation is pending here; the menu button is disabled by this flag alone.
  p.v.busy = true;
  p.t->Frame();
  EXPECT_TRUE(p.items("Actions for Papers").empty()) << "no menu opens while busy";
  p.v.busy = false;
}

TEST(SyncPage, PauseResumeOpenAndRemove) {
  std::vector<std::string> opened;
  syncPage p([&](SyncSettings& h) {
    h.OpenFolder = [&](const Folder& f) -> Result<> {
      opened.push_back(f.Path);
      return {};
    };
  });
  Folder f = p.mgr->addS3Folder("Papers", "papers");
  // A second folder is needed because the fake manager refuses to remove the last one, which the
  // end of this test relies on.
  p.mgr->addS3Folder("Drafts", "drafts");
  p.t->Frame();
  // The choice just queues the save; Auto changes in the manager when finish runs it.
  ASSERT_TRUE(p.pick("Actions for Papers", "Pause Sync"));
  p.finish();
  EXPECT_FALSE(p.mgr->Folders()[0].Auto);
  EXPECT_TRUE(p.mgr->takeRequests().empty()) << "pausing files no request";
  EXPECT_TRUE(p.shows("Paused"));
  ASSERT_TRUE(p.pick("Actions for Papers", "Resume Sync"));
  p.finish();
  EXPECT_TRUE(p.mgr->Folders()[0].Auto);
  // Resuming from the menu requests the folder without force, unlike Sync Now and a newly saved
  // connection.
  EXPECT_EQ(p.mgr->takeRequests(), (std::vector<std::pair<std::string, bool>>{{f.ID, false}}));
  ASSERT_TRUE(p.pick("Actions for Papers", "Open Folder"));
  p.finish();
  EXPECT_EQ(opened, std::vector<std::string>{f.Path});
  ASSERT_TRUE(p.pick("Actions for Papers", "Remove from Sync"));
  p.finish();
  EXPECT_FALSE(p.shows("Papers"));
  ASSERT_TRUE(p.pick("Actions for Drafts", "Remove from Sync"));
  p.finish();
  // The manager's refusal comes back as the problem line, and the folder stays listed.
  EXPECT_TRUE(p.shows("keep at least one folder"));
  EXPECT_TRUE(p.shows("Drafts"));
}

// Types into the field labelled label: focus by a click, then the text.
void type(syncPage& p, std::string_view label, std::string_view text) {
  // An ASSERT in a helper leaves the helper, not the test that called it, so a missing field shows
  // up as a failure here and the test goes on.
  ASSERT_TRUE(p.click(label)) << label;
  p.t->Send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = std::string(text)});
  p.t->Frame();
}

TEST(SyncPage, AddingNeedsAPassingConnectionTest) {
  syncPage p;
  p.v.message = "old";
  ASSERT_TRUE(p.click("Add S3 Folder"));
  EXPECT_TRUE(p.v.adding);
  EXPECT_EQ(p.v.message, "");
  EXPECT_TRUE(p.shows("New S3 Folder"));
  EXPECT_FALSE(p.shows("S3 Folders")) << "the list hides while the form is open";
  // Sent without clicking a field first: the text must reach Name through the focus that opening
  // the form requested.
  p.t->Send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "Field notes"});
  p.t->Frame();
  EXPECT_EQ(p.v.name, "Field notes") << "the Name field takes the keys";
  // The field cleared the flag when it took the focus; otherwise each frame would pull the focus
  // back to Name.
  EXPECT_FALSE(p.v.focus);
  // The first path part is the bucket and the remainder the prefix, so this gives "papers" and
  // "2024".
  type(p, "S3 Endpoint", "https://s3.eu-west-1.example.com/papers/2024");
  type(p, "S3 Access Key", p.mgr->goodAccess);
  type(p, "S3 Secret Key", "wrong-secret");
  ASSERT_TRUE(p.click("Add Folder"));
  EXPECT_TRUE(p.v.busy);
  EXPECT_TRUE(p.shows("Working…"));
  p.finish();
  EXPECT_EQ(p.v.problem, "S3 403: SignatureDoesNotMatch");
  EXPECT_TRUE(p.mgr->Folders().empty()) << "nothing is added without a passing test";
  // The form closes in the success callback, so after a failure it is still open and the typed
  // endpoint is kept.
  EXPECT_TRUE(p.v.adding);
  EXPECT_EQ(p.v.endpoint, "https://s3.eu-west-1.example.com/papers/2024");

  // Corrects just the secret; the other fields still hold what was typed before the failed
  // attempt.
  p.v.credentials.SecretKey = p.mgr->goodSecret;
  p.t->Frame();
  ASSERT_TRUE(p.click("Test Connection"));
  p.finish();
  EXPECT_EQ(p.v.message, "Connection verified");
  EXPECT_TRUE(p.mgr->Folders().empty()) << "a test saves nothing";
  ASSERT_TRUE(p.click("Add Folder"));
  p.finish();
  ASSERT_EQ(p.mgr->Folders().size(), 1u);
  Folder f = p.mgr->Folders()[0];
  EXPECT_EQ(f.Name, "Field notes");
  EXPECT_EQ(f.Connection.Prefix, "2024");
  // A new folder is requested with force once, after the manager has added it.
  EXPECT_EQ(p.mgr->takeRequests(), (std::vector<std::pair<std::string, bool>>{{f.ID, true}}));
  EXPECT_EQ(p.v.message, "S3 folder connected");
  EXPECT_TRUE(p.shows("S3 folder connected"));
  EXPECT_FALSE(p.v.adding);
  EXPECT_TRUE(p.v.credentials.SecretKey.empty());
  EXPECT_TRUE(p.shows("Field notes"));
  // Covers the failed attempt, the separate test and the passing one: each gets the full 45
  // seconds again.
  for (auto d : p.mgr->deadlines) EXPECT_EQ(d, kCheckDeadline) << "from the host's clock";
}

TEST(SyncPage, EditingAFolder) {
  syncPage p;
  Folder f = p.mgr->addS3Folder("Papers", "papers");
  // The false makes a folder without stored keys, used in the second half of the test.
  Folder bare = p.mgr->addS3Folder("Bare", "bare", false);
  p.t->Frame();
  ASSERT_TRUE(p.pick("Actions for Papers", "Connection…"));
  EXPECT_EQ(p.v.editing, f.ID);
  // The endpoint is there before finish, as edit fills the text fields at once and just the keys
  // wait for the work.
  EXPECT_EQ(p.v.endpoint, "https://s3.eu-west-1.example.com/papers");
  p.finish();
  EXPECT_EQ(p.v.credentials.AccessKey, p.mgr->goodAccess) << "the stored keys fill the fields";
  // The token has no field in the form, but it has to be loaded with the keys so that a later save
  // can pass it on.
  EXPECT_EQ(p.v.credentials.Token, "token-1");
  EXPECT_TRUE(p.shows("Connection"));
  // Two blanks are trimmed to an empty name, so the saved name comes from the new endpoint's
  // bucket, "archive", and not from the former "papers".
  p.v.name = "  ";
  p.v.endpoint = "https://s3.eu-west-1.example.com/archive/old";
  ASSERT_TRUE(p.click("Save"));
  p.finish();
  Folder saved = p.mgr->Folders()[0];
  EXPECT_EQ(saved.Name, "archive") << "an empty name takes the bucket's";
  EXPECT_EQ(saved.Connection.Prefix, "old");
  EXPECT_EQ(p.v.message, "S3 folder connected");
  EXPECT_EQ(p.v.editing, "");

  // Keys that are not stored open an empty form without a problem.
  ASSERT_TRUE(p.pick("Actions for Bare", "Connection…"));
  p.finish();
  EXPECT_EQ(p.v.problem, "");
  EXPECT_EQ(p.v.credentials.AccessKey, "");
  // Removed by another window meanwhile.
  p.v.credentials = {p.mgr->goodAccess, p.mgr->goodSecret, ""};
  {
    std::lock_guard l(p.mgr->mu);
    // Bare was added last, so this removes the folder whose form is open.
    p.mgr->folders.pop_back();
  }
  ASSERT_TRUE(p.click("Save"));
  p.finish();
  EXPECT_EQ(p.v.problem, "this S3 folder is no longer connected");
  EXPECT_EQ(p.v.editing, bare.ID) << "the form stays open";
  ASSERT_TRUE(p.click("Cancel"));
  EXPECT_EQ(p.v.editing, "");
  EXPECT_EQ(p.v.problem, "");
  // Cancel wipes the keys even though the save before it failed.
  EXPECT_TRUE(p.v.credentials.SecretKey.empty());
}

TEST(SyncPage, BusyDisablesTheFormAndDropsClicks) {
  syncPage p;
  ASSERT_TRUE(p.click("Add S3 Folder"));
  p.v.endpoint = "https://s3.eu-west-1.example.com/papers";
  p.v.credentials = {p.mgr->goodAccess, p.mgr->goodSecret, ""};
  p.t->Frame();
  ASSERT_TRUE(p.click("Test Connection"));
  // One operation is queued and not yet run, which keeps the page busy for the checks that follow.
  ASSERT_EQ(p.ops.size(), 1u);
  EXPECT_TRUE(p.shows("Working…"));
  EXPECT_EQ(p.t->Host().afterAt - p.t->Now(), 120ms) << "frames while the work runs";
  // The click finds the button but must not start anything, so the queue still holds one
  // operation.
  ASSERT_TRUE(p.click("Test Connection"));
  EXPECT_EQ(p.ops.size(), 1u);
  const auto* n = p.node("S3 Endpoint");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->States & vexo::platform::AccessDisabled);
  p.finish();
}

// The secret key: masked in the tree without a value, never copied, cut or dragged, never
// logged nor stored with the settings, and wiped from the page when the form closes.
TEST(SyncPage, TheSecretKeyStaysSecret) {
  syncPage p;
  const std::string secret = p.mgr->goodSecret;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(p.click("Add S3 Folder"));
  type(p, "S3 Endpoint", "https://s3.eu-west-1.example.com/papers");
  type(p, "S3 Access Key", p.mgr->goodAccess);
  type(p, "S3 Secret Key", secret);
  EXPECT_EQ(p.v.credentials.SecretKey, secret);
  // The field reports itself as a password and gives an empty value, although the view holds the
  // typed secret.
  const auto* field = p.node("S3 Secret Key");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->States & vexo::platform::AccessPassword);
  EXPECT_EQ(field->Value, "");
  EXPECT_EQ(field->Placeholder, "Secret key");
  // Goes through the whole accessibility tree, since the secret could also leak through the text
  // of another node.
  for (const auto& n : p.t->Host().access.Nodes) {
    for (const std::string* s : {&n.Label, &n.Value, &n.Description, &n.Placeholder}) {
      EXPECT_EQ(s->find(secret), std::string::npos) << "node " << n.Label;
    }
  }
  // Select all, then copy, cut and drag out of the field.
  using vexo::platform::SurfaceEventKind;
  // A known text in the clipboard makes any write by copy or cut visible.
  p.t->Host().clipboard = "before";
  // Selects the text first; with nothing selected, copy and cut would have nothing to take and the
  // check would prove little.
  p.t->Send({.Kind = SurfaceEventKind::KeyDown, .Key = vexo::platform::KeyLetter('A'),
             .Mods = vexo::platform::ModCtrl});
  for (char k : {'C', 'X'}) {
    p.t->Send({.Kind = SurfaceEventKind::KeyDown, .Key = vexo::platform::KeyLetter(k),
               .Mods = vexo::platform::ModCtrl});
  }
  // The same two actions arrive here as edit commands instead of key presses, a second way into
  // the field.
  for (const char* cmd : {"copy", "cut"}) p.t->Send({.Kind = SurfaceEventKind::EditCommand, .Text = cmd});
  p.t->Frame();
  EXPECT_EQ(p.t->Host().clipboard, "before");
  EXPECT_EQ(p.v.credentials.SecretKey, secret) << "cut took nothing away";
  const auto* f = p.node("S3 Secret Key");
  // The press lands 10 px inside the left edge at mid height, on the selected text, and the eight
  // moves end 160 px to the right and 240 px down, well outside the field.
  float x = float(f->Bounds.X + 10), y = float(f->Bounds.Y + f->Bounds.H / 2);
  p.t->Send({.Kind = SurfaceEventKind::PointerDown, .X = x, .Y = y, .Button = 0, .Clicks = 1});
  for (int i = 1; i <= 8; ++i) {
    p.t->Send({.Kind = SurfaceEventKind::PointerMove, .X = x + 20.0 * i, .Y = y + 30.0 * i});
  }
  p.t->Send({.Kind = SurfaceEventKind::PointerUp, .X = x + 160, .Y = y + 240, .Button = 0});
  EXPECT_FALSE(p.t->Host().dragData.has_value());

  ASSERT_TRUE(p.click("Add Folder"));
  p.finish();
  ASSERT_EQ(p.mgr->Folders().size(), 1u);
  EXPECT_TRUE(p.v.credentials.SecretKey.empty()) << "wiped after the save";
  EXPECT_TRUE(p.v.credentials.AccessKey.empty());
  // No name was typed, so the folder is listed under its bucket, "papers" in lower case.
  ASSERT_TRUE(p.pick("Actions for papers", "Connection…"));
  p.finish();
  // Loaded again from the manager, so the cancel below has a secret to wipe.
  EXPECT_EQ(p.v.credentials.SecretKey, secret);
  ASSERT_TRUE(p.click("Cancel"));
  EXPECT_TRUE(p.v.credentials.SecretKey.empty()) << "wiped after a cancel";
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find(secret), std::string::npos) << log;
  EXPECT_EQ(p.file().find(secret), std::string::npos);
}

// The shipped window has no Sync tab; a window made with an enabled record has one, and the
// page keeps its mode while another tab is shown.
TEST(SyncPage, InTheSettingsWindow) {
  testing::settingsPage w;
  vexo::base::FakeClock clock;
  auto mgr = std::make_shared<testing::fakeManager>();
  mgr->addS3Folder("Papers", "papers");
  // This Async runs the work and its completion inside the call, so no finish step is needed.
  w.start(SettingsView(w.dir, {.InitialTab = "Sync", .Async = [](auto work, auto done) { done(work()); },
                               .Manager = mgr, .Clock = &clock},
                       {}),
          560, 1400);
  ASSERT_TRUE(w.node("Papers"));
  ASSERT_TRUE(w.click("Add S3 Folder"));
  ASSERT_TRUE(w.node("New S3 Folder"));
  // Leaving the tab stops the page from being built but must not reset its state: the adding flag
  // has to survive until the return.
  ASSERT_TRUE(w.click("General"));
  EXPECT_TRUE(w.node("Appearance"));
  ASSERT_TRUE(w.click("Sync"));
  EXPECT_TRUE(w.node("New S3 Folder")) << "the open form comes back";
}

}  // namespace
}  // namespace plenith::settings
