// The update flow end to end under a fake clock: a signed release served in-process to the real
// updater module, a scripted front end that answers by the screen it sees, and the views each
// session set, in order.
#include <gtest/gtest.h>

#include <map>

#include "vexo/base/cancel.h"
#include "vexo/base/file.h"
#include "vexo/internal/update/builders_test.h"
#include "vexo/modules/updater.h"
#include "vexo/plugins/updater/settings_fixture_test.h"
#include "vexo/plugins/updater/session.h"

namespace vexo::updater {
namespace {

using frontend::View;
using namespace std::chrono_literals;

// Serves the manifest and the files from memory. Setting fail makes each manifest request fail
// with that error until it is reset.
struct source final : modules::UpdateSource {
  std::string manifest;
  std::optional<base::Error> fail;
  std::map<std::string, std::string> files;
  std::map<std::string, int> opened;
  base::Result<std::unique_ptr<base::Reader>> Manifest(std::stop_token, bool) override {
    if (fail) return base::Fail(*fail);
    return std::make_unique<base::StringReader>(manifest);
  }
  base::Result<std::unique_ptr<base::Reader>> Open(std::stop_token stop, std::string_view address) override {
    // Counted before the lookup, so a request for an unknown address counts too. The tests read
    // these counts to prove that an archive was, or was not, fetched.
    ++opened[std::string(address)];
    auto it = files.find(std::string(address));
    if (it == files.end()) return base::Fail(base::Errorf("GET {}: 404 Not Found", address));
    return std::make_unique<testing::archiveReader>(it->second, stop);
  }
};

// Writes each call into a log owned by the fixture, so a test can compare the order of window
// operations as plain strings.
class fakeWindow final : public frontend::Window {
 public:
  explicit fakeWindow(std::vector<std::string>& log) : log_(log) {}
  void Show() override { log_.push_back("show"); }
  void ShowInactive() override { log_.push_back("show inactive"); }
  void Focus() override { log_.push_back("focus"); }
  bool IsVisible() override { return true; }
  void Close() override {
    // The test and the session may both close the window. The flag keeps this to one "close" in
    // the log and one run of the callbacks, which cancel the session.
    if (std::exchange(closed_, true)) return;
    log_.push_back("close");
    for (auto& fn : onClosed_) fn();
  }
  void Resize(int w, int h) override { log_.push_back(fmt::format("size {}x{}", w, h)); }
  void OnClosed(std::function<void()> fn) override { onClosed_.push_back(std::move(fn)); }
  void Invalidate() override {}

 private:
  std::vector<std::string>& log_;
  std::vector<std::function<void()>> onClosed_;
  bool closed_ = false;
};

// The screen a view shows, by its title.
std::string screen(const View& v) {
  const Strings& e = english();
  if (v.Title == e.Checking) return "checking";
  if (v.Title == e.UpToDate) return "up to date";
  if (v.Title == e.Unavailable) return "unavailable";
  // Both error screens have the same title, so the message tells them apart.
  if (v.Title == e.Error) return v.Message == e.CheckError ? "check error" : "install error";
  // The full title contains the application's name, so its fixed beginning is compared.
  if (v.Title.starts_with("A new version")) return "available";
  if (v.Title == e.Downloading) return v.Message.empty() ? "downloading" : "downloading " + v.Message;
  if (v.Title == e.Installing) return "installing";
  if (v.Title == e.Ready) return "ready";
  return "? " + v.Title;
}

// Runs whole update sessions on the test's own thread. SetUp builds the installed program, the
// source and the module; a test then fills script_ with answers by screen name and calls make. The
// host runs tasks inline, so a check has finished when the call that began it returns, and views_
// and windowLog_ hold what happened in order.
class Flow : public ::testing::Test {
 public:
  using Answer = std::function<void(Flow&, frontend::Session&, const View&)>;

  void SetUp() override {
    tmp_ = base::MkdirTemp(base::TempDir(), "updater-flow-").value();
    testing::installOldProgram(tmp_);
    auto s = testing::settingsFor("https://updates.example.com/m.json", tmp_ + "/install/App/app");
    // The module and the updater run on the same fake clock, so advancing it moves both.
    s.Install.clock = &clock_;
    source_ = std::make_shared<source>();
    module_ = std::make_unique<modules::UpdaterModule>(s);
    module_->SetSource(source_);
    publish();
  }
  void TearDown() override {
    // The updater goes first, since its checker uses the module.
    updater_.reset();
    (void)base::RemoveAll(tmp_);
  }
  // A fresh folder, source and updater for the next row.
  void reset() {
    // TearDown has to come before SetUp, which replaces the module that the old updater refers to.
    // The clock, enabled_, resume_ and last_ keep their values, so a test that changed them must
    // allow for that.
    TearDown();
    views_.clear();
    windowLog_.clear();
    script_.clear();
    relaunched_ = opened_ = 0;
    window_.reset();
    SetUp();
  }

  // A release 1.1 whose archive spans several reads, so that its download reports progress.
  void publish(std::string notes = "## New\n- faster", bool badSignature = false,
               std::vector<update::Delta> deltas = {}) {
    using namespace update::testing;
    std::string program = "new program";
    // The product wraps as an unsigned number and always prints as eight digits, so the text grows
    // from 11 bytes by 8 a step and stops at 20003. The varied digits leave gzip few repeats to
    // fold away.
    for (int i = 0; program.size() < 20000; ++i) program += fmt::format("{:08x}", i * 2654435761u);
    program_ = program;
    // The sizes in the headers must equal the data that follows: 3 for "1.1", and the program's
    // own length. The 1024 zero bytes are the two empty blocks that end a tar archive.
    archive_ = gzip(tarHeader(".vexo-version", '0', 3) + tarData("1.1") +
                    tarHeader("app", '0', static_cast<int64_t>(program.size()), {}, 0755) + tarData(program) +
                    std::string(1024, '\0'));
    source_->files["https://u/full.tar.gz"] = archive_;
    update::Manifest m;
    m.Version = "1.1";
    m.Notes = std::move(notes);
    m.URL = "https://u/full.tar.gz";
    m.Size = static_cast<int64_t>(archive_.size());
    // For a bad signature the archive is signed with one byte more than is served. The download
    // itself still completes, and the failure comes when the signature is checked.
    m.Signature = signFile(badSignature ? archive_ + "x" : archive_);
    m.Deltas = std::move(deltas);
    source_->manifest = update::WriteManifest(m);
  }

  Host host() {
    Host h;
    h.Clock = &clock_;
    h.UserData = [this]() -> base::Result<std::string> { return tmp_ + "/data"; };
    h.Locale = [] { return std::string("en-US"); };
    h.AppName = "Vellumor";
    h.Version = "1.0";
    h.Enabled = [this] { return enabled_; };
    h.Check = releaseChecker(*module_);
    h.Go = [](std::function<void()> fn) { fn(); };
    h.Relaunch = [this] { ++relaunched_; };
    // Keeps the updater's callback so that a test can play a wake from sleep by calling resume_.
    h.OnResume = [this](std::function<void()> fn) {
      resume_ = std::move(fn);
      return std::function<void()>([] {});
    };
    h.NewWindow = [this](const WindowSpec& spec, frontend::Content) {
      windowLog_.push_back(fmt::format("new {}x{} {}", spec.Width, spec.Height, spec.Title));
      window_ = std::make_shared<fakeWindow>(windowLog_);
      return window_;
    };
    h.ViewSet = [this](frontend::Session& s, const View& v) {
      std::string name = screen(v);
      // Repeated names are folded into one. The archive is so small that each progress report
      // reads "0.0 MB of 0.0 MB", and the number of reports does not matter to the expected list.
      if (views_.empty() || views_.back() != name) views_.push_back(name);
      last_ = v;
      // All download screens share one script entry, whatever amount they show. The entry runs for
      // each view, including those folded in views_, so it can wait for a certain progress.
      std::string key = name.starts_with("downloading") ? "downloading" : name;
      if (auto it = script_.find(key); it != script_.end()) it->second(*this, s, v);
    };
    return h;
  }

  // Replaces the updater and starts its schedule; the default options leave automatic checks off.
  // The returned reference is good until the next make or reset.
  Updater& make(Options o = {.DisableAutomaticChecks = true}) {
    OpenFn open = [this](std::shared_ptr<frontend::Session> s) {
      ++opened_;
      auto w = s->NewWindow(frontend::Content{});
      // The last argument says that the application is not active. A session begun by the user is
      // still shown and focused, while a scheduled one is shown inactive.
      frontend::Show(*w, s->User(), false);
    };
    updater_ = std::make_unique<Updater>(std::move(o), std::move(open), host());
    updater_->start();
    return *updater_;
  }

  // Answers with the prompt of the view it is given, so the answer is current at that moment.
  static Answer press(std::string action, bool automaticDownloads = false) {
    return [action, automaticDownloads](Flow&, frontend::Session& s, const View& v) {
      s.Respond(v.Prompt, action, automaticDownloads);
    };
  }

  std::string program() { return base::ReadFile(tmp_ + "/install/App/app").value_or("<missing>"); }
  std::vector<std::string> installFolder() { return base::ReadDir(tmp_ + "/install").value(); }

  base::FakeClock clock_;
  std::string tmp_, archive_, program_;
  std::shared_ptr<source> source_;
  std::unique_ptr<modules::UpdaterModule> module_;
  std::unique_ptr<Updater> updater_;
  bool enabled_ = true;
  int relaunched_ = 0, opened_ = 0;
  std::function<void()> resume_;
  std::shared_ptr<fakeWindow> window_;
  std::vector<std::string> views_, windowLog_;
  std::map<std::string, Answer> script_;
  View last_;
};

// One user check per row, answered by the row's script.
TEST_F(Flow, UserSessions) {
  const std::string progress = "downloading ";
  // setUp may be empty, and changes the source after the fixture has published its release. views
  // lists the screens in order with repeats folded; installed says whether the new program must be
  // in place at the end.
  struct Row {
    const char* what;
    std::function<void(Flow&)> setUp;
    std::map<std::string, Answer> script;
    std::vector<std::string> views;
    bool installed;
    int relaunched = 0;
  } rows[] = {
      {"up to date", [](Flow& f) { f.source_->manifest = R"({"version":"1.0","url":"https://u/x","signature":"s"})"; },
       {{"up to date", press("ok")}}, {"checking", "up to date"}, false},
      {"offered, later", {}, {{"available", press("later")}}, {"checking", "available"}, false},
      {"check error", [](Flow& f) { f.source_->fail = base::NewError("GET m.json: 503 Service Unavailable"); },
       {{"check error", press("ok")}}, {"checking", "check error"}, false},
      {"installed and relaunched", {},
       {{"available", press("install")}, {"ready", press("relaunch")}},
       {"checking", "available", "downloading", "downloading 0.0 MB of 0.0 MB", "installing", "ready"}, true, 1},
      {"cancelled halfway", {},
       {{"available", press("install")},
        {"downloading", [](Flow&, frontend::Session& s, const View& v) {
           // The first download view has a progress of -1, as nothing is known yet. Waiting for
           // more than 0 makes the cancel fall after some bytes have come in.
           if (v.Progress > 0) s.Respond(v.Prompt, "cancel", false);
         }}},
       {"checking", "available", "downloading", "downloading 0.0 MB of 0.0 MB"}, false},
      {"window closed during the download", {},
       {{"available", press("install")},
        {"downloading", [](Flow& f, frontend::Session&, const View& v) {
           // Closing the window cancels the session through its OnClosed callback, so the flow
           // ends as it does for the Cancel button.
           if (v.Progress > 0) f.window_->Close();
         }}},
       {"checking", "available", "downloading", "downloading 0.0 MB of 0.0 MB"}, false},
      {"install error", [](Flow& f) { f.publish("notes", true); },
       {{"available", press("install")}, {"install error", press("ok")}},
       {"checking", "available", "downloading", "downloading 0.0 MB of 0.0 MB", "installing", "install error"}, false},
      {"a failed delta, then the full archive",
       [](Flow& f) {
         // The delta is 11 bytes long and correctly signed, so it is fetched whole and fails when
         // it is applied. Its download ends without a partial report, hence "installing" directly
         // after "downloading"; the full archive then brings the progress screen back.
         f.source_->files["https://u/bad.delta"] = "not a delta";
         f.publish("", false, {{"1.0", "https://u/bad.delta", 11, update::testing::signFile("not a delta")}});
       },
       {{"available", press("install")}, {"ready", press("later")}},
       {"checking", "available", "downloading", "installing", "downloading 0.0 MB of 0.0 MB", "installing", "ready"},
       true},
      {"install pressed twice", {},
       {{"available", [](Flow&, frontend::Session& s, const View& v) {
           // The first answer uses the prompt up, so the second is stale. If it were kept, it
           // would be waiting when the relaunch is offered and the script's "later" would be
           // refused.
           s.Respond(v.Prompt, "install", false);
           s.Respond(v.Prompt, "install", false);
         }},
        {"ready", press("later")}},
       {"checking", "available", "downloading", "downloading 0.0 MB of 0.0 MB", "installing", "ready"}, true},
      {"a stale prompt is ignored", {},
       {{"available", [](Flow&, frontend::Session& s, const View& v) {
           s.Respond(v.Prompt - 1, "install", false);  // an answer to the checking screen
           s.Respond(v.Prompt, "later", false);
         }}},
       {"checking", "available"}, false},
  };
  for (const Row& r : rows) {
    // reset publishes the standard release again, so the row's setUp has to follow it.
    reset();
    if (r.setUp) r.setUp(*this);
    script_ = r.script;
    make().CheckForUpdates();
    EXPECT_EQ(views_, r.views) << r.what;
    EXPECT_EQ(program(), r.installed ? program_ : "old program") << r.what;
    EXPECT_EQ(installFolder(), std::vector<std::string>{"App"}) << r.what;  // no staging folder stays
    EXPECT_EQ(relaunched_, r.relaunched) << r.what;
    EXPECT_EQ(opened_, 1) << r.what;
    EXPECT_EQ(windowLog_.back(), "close") << r.what;
    // The full archive is opened once in the rows that install, fail on the signature or stop
    // during the download, and not at all in the others. The delta has its own address and does
    // not count here.
    EXPECT_EQ(source_->opened["https://u/full.tar.gz"], r.installed || std::string(r.what) == "install error" ||
                                                                std::string(r.what).find("halfway") != std::string::npos ||
                                                                std::string(r.what).find("closed") != std::string::npos
                                                            ? 1
                                                            : 0)
        << r.what;
  }
}

// A front end that answers a prompt of a session that has ended, once a new check is offering
// the same release, changes nothing of the new one.
TEST_F(Flow, AStaleAnswerAfterANewCheckIsIgnored) {
  // Keeps the first session alive after its end, so that it can still be answered during the
  // second check.
  std::shared_ptr<session> first;
  int firstPrompt = 0;
  script_ = {{"available", [&](Flow& f, frontend::Session& s, const View& v) {
                auto& current = dynamic_cast<session&>(s);
                if (!first) {
                  first = current.shared_from_this();
                  firstPrompt = v.Prompt;
                  s.Respond(v.Prompt, "later", false);
                  return;
                }
                // Both sessions have passed the same screens, so their prompt numbers are equal.
                // The first has moved past its number by taking "later", and so refuses both
                // answers; true for automatic downloads must not be saved either.
                first->Respond(firstPrompt, "install", true);
                first->Respond(v.Prompt, "install", true);
                f.script_.erase("available");
                s.Respond(v.Prompt, "later", false);
              }}};
  auto& u = make();
  u.CheckForUpdates();
  u.CheckForUpdates();
  EXPECT_EQ(views_, (std::vector<std::string>{"checking", "available", "checking", "available"}));
  EXPECT_EQ(program(), "old program");
  EXPECT_FALSE(u.current().AutomaticDownloads);
  EXPECT_EQ(source_->opened["https://u/full.tar.gz"], 0);
}

TEST_F(Flow, WindowFollowsTheScreen) {
  // The window is made for the checking screen at 480x148 and grows to 620x440 when the offer
  // brings release notes.
  script_ = {{"available", press("later")}};
  make().CheckForUpdates();
  // The offer brings the shown window to the front again.
  EXPECT_EQ(windowLog_, (std::vector<std::string>{"new 480x148 Software Update", "show", "focus", "size 620x440", "show",
                                                  "focus", "close"}));
  EXPECT_TRUE(last_.Release);
  EXPECT_EQ(last_.Message, "Vellumor 1.1 is now available—you have 1.0. Would you like to install it now?");
  // The heading and the list item of the notes are one block each.
  ASSERT_EQ(last_.Notes.size(), 2u);
  EXPECT_EQ(last_.Buttons.size(), 3u);

  // Empty notes keep the small window; the front end's size requests are clamped.
  reset();
  publish("");
  script_ = {{"available", [](Flow&, frontend::Session& s, const View& v) {
                // 2000x10 is held to 1000x80 and 100x900 to 480x600, as the log below shows.
                s.Fit(2000, 10);
                s.Fit(100, 900);
                s.Respond(v.Prompt, "later", false);
              }}};
  make().CheckForUpdates();
  EXPECT_EQ(windowLog_, (std::vector<std::string>{"new 480x148 Software Update", "show", "focus", "size 1000x80",
                                                  "size 480x600", "show", "focus", "close"}));
  EXPECT_FALSE(last_.Release);
}

TEST_F(Flow, DevelopmentAndUnavailable) {
  enabled_ = false;
  script_ = {{"unavailable", press("ok")}};
  make().CheckForUpdates();
  EXPECT_EQ(views_, std::vector<std::string>{"unavailable"});
  EXPECT_EQ(last_.Message,
            "Vellumor cannot update itself where it is installed. If a package manager installed it, update it there.");
  reset();
  enabled_ = false;
  Host h = host();
  h.Development = true;
  script_ = {{"unavailable", press("ok")}};
  // This updater is used without start, so its default options arm nothing. The opener makes a
  // window but does not show it, which is enough for the flow to run.
  Updater u({}, [](auto s) { (void)s->NewWindow(std::nullopt); }, h);
  u.CheckForUpdates();
  EXPECT_EQ(last_.Message, "Development builds do not update themselves.");
  enabled_ = true;
}

TEST_F(Flow, ChoicesAreRemembered) {
  // One answer carries two choices: the version to skip and the ticked checkbox. Both must be in
  // memory and in the file.
  script_ = {{"available", press("skip", true)}};
  auto& u = make();
  u.CheckForUpdates();
  state st = u.current();
  EXPECT_EQ(st.SkippedVersion, "1.1");
  EXPECT_TRUE(st.AutomaticDownloads);
  EXPECT_EQ(u.available(), "");
  EXPECT_EQ(readState(base::ReadFile(tmp_ + "/data/updater.json").value()).value(), st);

  // A scheduled check of the skipped version ends silently; a user check offers it again.
  views_.clear();
  u.begin(false);
  // Automatic downloads are on by now, yet the skipped version is not installed: the skip is
  // tested first. No window is opened, so opened_ stays at 1.
  EXPECT_EQ(views_, std::vector<std::string>{"checking"});
  EXPECT_EQ(u.available(), "");
  EXPECT_EQ(opened_, 1);
  script_ = {{"available", press("later")}};
  u.CheckForUpdates();
  // A user check makes the version available again, and "later" leaves it so; "skip" had cleared
  // it.
  EXPECT_EQ(u.available(), "1.1");
  EXPECT_EQ(opened_, 2);
}

TEST_F(Flow, AutomaticDownloadsInstallSilentlyAndAUserCheckOffersTheRelaunch) {
  // Written before make, so the updater finds the setting when it loads its state.
  ASSERT_TRUE(base::WriteFileAtomic(tmp_ + "/data/updater.json", R"({"automaticDownloads":true})"));
  auto& u = make();
  u.begin(false);
  // The views are set as in a shown session, but no window is opened for them.
  EXPECT_EQ(views_, (std::vector<std::string>{"checking", "downloading", "downloading 0.0 MB of 0.0 MB", "installing"}));
  EXPECT_EQ(opened_, 0);
  EXPECT_EQ(program(), program_);
  EXPECT_EQ(u.armed(), std::nullopt);  // nothing more is checked in this process
  views_.clear();
  script_ = {{"ready", press("relaunch")}};
  u.CheckForUpdates();
  // The installed release is remembered, so this check goes straight to the relaunch without
  // asking the source. The archive count of 1 below confirms it.
  EXPECT_EQ(views_, std::vector<std::string>{"ready"});
  EXPECT_EQ(relaunched_, 1);
  EXPECT_EQ(source_->opened["https://u/full.tar.gz"], 1);
}

TEST_F(Flow, AnAutomaticSessionIsShownInactiveAndPromotedByAUserCheck) {
  auto& u = make();
  // The user's check is made from inside the scheduled one, while its checking screen is being
  // set. It promotes the running session instead of starting another, hence one window and one
  // list of screens.
  script_ = {{"checking", [](Flow& f, frontend::Session&, const View&) {
                // The user asks while the scheduled check runs: that session comes to the front.
                f.script_.erase("checking");
                f.updater_->CheckForUpdates();
              }},
             {"available", press("later")}};
  u.begin(false);
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(views_, (std::vector<std::string>{"checking", "available"}));
  // Entry 0 is the making of the window. "show" in place of "show inactive" proves that the
  // session already counted as the user's when it was opened.
  EXPECT_EQ(windowLog_.at(1), "show");
  reset();
  auto& v = make();
  script_ = {{"available", press("later")}};
  v.begin(false);
  // A scheduled session opens its window when there is an offer, so the window is made at the
  // large size and needs no resize.
  EXPECT_EQ(windowLog_, (std::vector<std::string>{"new 620x440 Software Update", "show inactive", "close"}));
}

TEST(NextCheck, Table) {
  using std::chrono::hours;
  using std::chrono::minutes;
  Time t0 = std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(2024), std::chrono::month(3), std::chrono::day(1)));
  // An empty failed time means no failure, and an interval of zero or less counts as a day. The
  // wanted times fit the later of last plus interval and failed plus a retry delay, the shorter of
  // an hour and the interval. A failure at 30 hours gives 31; one at 2 hours gives 24, since the
  // regular check is due later than the retry at 3.
  struct Case {
    const char* what;
    Time last, failed;
    std::chrono::nanoseconds interval;
    Time now, want;
  } cases[] = {
      {"a day after the last check", t0, {}, {}, t0 + hours(1), t0 + hours(24)},
      {"a failure when the last success is 30 hours old", t0, t0 + hours(30), hours(24), t0 + hours(30), t0 + hours(31)},
      {"a failure 2 hours after the last success", t0, t0 + hours(2), hours(24), t0 + hours(2), t0 + hours(24)},
      {"a last check in the future", t0 + hours(48), {}, hours(24), t0, t0 + hours(24)},
      {"a short interval retries after it", t0, t0 + minutes(30), minutes(10), t0 + minutes(30), t0 + minutes(40)},
      {"a negative interval is a day", t0, {}, -hours(1), t0, t0 + hours(24)},
  };
  for (const Case& c : cases) EXPECT_EQ(nextCheck(c.last, c.failed, c.interval, c.now), c.want) << c.what;
}

TEST_F(Flow, Schedule) {
  using std::chrono::hours;
  // This program's options: nothing is armed, nothing written, until the user asks.
  auto& off = make();
  EXPECT_EQ(off.armed(), std::nullopt);
  EXPECT_FALSE(base::Exists(tmp_ + "/data/updater.json").value());
  script_ = {{"available", press("later")}};
  off.CheckForUpdates();
  EXPECT_TRUE(base::Exists(tmp_ + "/data/updater.json").value());
  EXPECT_EQ(off.armed(), std::nullopt);

  // Automatic checks on: 10 s after launch even after a recent check, then a day later.
  reset();
  // One minute before the fake clock's time, so by the interval alone the next check would be
  // almost a day away.
  ASSERT_TRUE(base::WriteFileAtomic(tmp_ + "/data/updater.json", R"({"lastCheck":"2024-01-02T03:03:05Z"})"));
  script_ = {{"available", press("later")}};
  auto& u = make({});
  EXPECT_EQ(u.armed(), std::chrono::nanoseconds(std::chrono::seconds(10)));
  // The timer fires inside Advance and the check runs inline, so its screens can be compared
  // directly.
  clock_.Advance(std::chrono::seconds(10));
  EXPECT_EQ(views_, (std::vector<std::string>{"checking", "available"}));
  EXPECT_EQ(opened_, 1);  // shown, and answered "later"
  EXPECT_EQ(u.armed(), std::chrono::nanoseconds(hours(24)));

  // A failure when the last success is a day old: retried in an hour.
  source_->fail = base::NewError("offline");
  views_.clear();
  clock_.Advance(hours(24));
  // The failed check shows no error screen, because nobody asked for it.
  EXPECT_EQ(views_, std::vector<std::string>{"checking"});
  EXPECT_EQ(u.armed(), std::chrono::nanoseconds(hours(1)));
  // Resume from sleep re-arms from the same rule.
  clock_.Advance(std::chrono::minutes(20));
  ASSERT_TRUE(resume_);
  resume_();
  // The retry was due 60 minutes after the failure and 20 have passed, so 40 are left. Resuming
  // must not start the hour again.
  EXPECT_EQ(u.armed(), std::chrono::nanoseconds(std::chrono::minutes(40)));
  source_->fail.reset();
  clock_.Advance(std::chrono::minutes(40));
  // A success clears the way for the normal interval; the retry delay no longer applies.
  EXPECT_EQ(u.armed(), std::chrono::nanoseconds(hours(24)));
}

TEST_F(Flow, StateFile) {
  // A damaged file reads as defaults; a copy is kept beside it once, then it is written over.
  ASSERT_TRUE(base::WriteFileAtomic(tmp_ + "/data/updater.json", "{\"skippedVersion\": 1"));
  script_ = {{"available", press("skip")}};
  auto& u = make();
  u.CheckForUpdates();
  EXPECT_EQ(base::ReadFile(tmp_ + "/data/updater.json.damaged").value(), "{\"skippedVersion\": 1");
  std::string written = base::ReadFile(tmp_ + "/data/updater.json").value();
  // Settings still at their defaults are left out: this session changed the skipped version and
  // the time of the last check.
  EXPECT_TRUE(written.starts_with("{\"skippedVersion\":\"1.1\",\"lastCheck\":\"2024-01-02T03:04:05")) << written;
  EXPECT_EQ(base::ReadDir(tmp_ + "/data").value(), (std::vector<std::string>{"updater.json", "updater.json.damaged"}));

  // A state of defaults writes an empty object, which is why the fields below are all set to
  // something else.
  EXPECT_EQ(writeState({}), "{}");
  state full{.AutomaticChecks = false,
             .AutomaticDownloads = true,
             .SkippedVersion = "2.0",
             .LastCheck = Time(std::chrono::nanoseconds(1704164645123456789))};
  EXPECT_EQ(writeState(full),
            R"({"automaticChecks":false,"automaticDownloads":true,"skippedVersion":"2.0","lastCheck":"2024-01-02T03:04:05.123456789Z"})");
  // The time keeps its nanoseconds through the text form, so the state read back is equal in full.
  EXPECT_EQ(readState(writeState(full)).value(), full);
  // Valid JSON of the wrong kind and a time that cannot be parsed are both refused, not read as
  // defaults.
  EXPECT_FALSE(readState("[]"));
  EXPECT_FALSE(readState(R"({"lastCheck":"yesterday"})"));

  // An unwritable folder: checks work, nothing is remembered, and the failure is only logged.
  reset();
  Host h = host();
  h.UserData = [this]() -> base::Result<std::string> { return tmp_ + "/missing/folder"; };
  script_ = {{"available", press("skip")}};
  ::testing::internal::CaptureStderr();
  Updater lost({}, [](auto s) { (void)s->NewWindow(std::nullopt); }, h);
  lost.CheckForUpdates();
  std::string log = ::testing::internal::GetCapturedStderr();
  // The failed save does not end the session early: the offer is still reached and answered.
  EXPECT_EQ(views_, (std::vector<std::string>{"checking", "available"}));
  EXPECT_NE(log.find("updater: saving " + tmp_ + "/missing/folder/updater.json"), std::string::npos) << log;
}

TEST(Plugin, Registration) {
  // The plugin's updater belongs to the whole process, so the order of these steps matters: first
  // the call without a plugin, then a setup that fails, one that succeeds, and one too many.
  EXPECT_EQ(base::CatchFatal([] { CheckForUpdates(); }),
            "updater: the plugin is not used: call vexo.Use(updater.Plugin) before App.Run");
  auto host = [] {
    Host h;
    h.Enabled = [] { return false; };
    h.Go = [](std::function<void()> fn) { fn(); };
    return h;
  };
  auto bad = NewPlugin({.Strings = {{"de", Strings{.Available = "%s %s"}}}}, {}, host);
  EXPECT_EQ(bad.Name, "updater");
  // Available takes one string, the application's name, so a translation with two places is
  // refused during setup, before any dialog could use it.
  EXPECT_EQ(bad.Setup().error().Message(), "strings of \"de\": Available \"%s %s\" is not a format of 1 strings");
  // The failed setup must leave no updater behind, or the next one would be refused as a second
  // plugin.
  EXPECT_EQ(processUpdater(), nullptr);
  EXPECT_TRUE(NewPlugin({}, {}, host).Setup());
  EXPECT_NE(processUpdater(), nullptr);
  EXPECT_EQ(NewPlugin({}, {}, host).Setup().error().Message(), "another updater plugin is used");
}

}  // namespace
}  // namespace vexo::updater
