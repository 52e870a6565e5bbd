// The library window over a temporary library with nested folders, a host that does the file
// work with the package's own operations, and clocks of the test's.
#include "internal/library/window.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "internal/doc/file.h"
#include "internal/library/tree_test.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/file.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/ui/api.h"

namespace plenith::library {
namespace {

using K = vexo::platform::SurfaceEventKind;
using vexo::platform::Key;

// Every operation is written to calls before it is tried, so a test sees attempts that failed too.
// Move, Rename, RenameFolder, Duplicate and New finish their file work before returning, while
// Delete and what tasks send through Update wait in later until the test pumps.
struct fakeLibraryHost : LibraryHost {
  void Delete(const std::string& path) override {
    calls.push_back("delete " + path);
    // As in the shell, the call returns with the file still there; it goes when pump runs this
    // function. The path is captured by value because the caller's string may be gone by then.
    later.push_back([path] { (void)library::Delete(path, nullptr); });
  }
  vexo::base::Result<> Duplicate(const std::string& path) override {
    calls.push_back("duplicate " + path);
    // The library:: qualifier is needed: inside this struct the bare name finds the member
    // function, which would call itself.
    TRY(library::Duplicate(path));
    return {};
  }
  void Export(const std::string& path) override { calls.push_back("export " + path); }
  void Import(const std::string& folder, const std::string& kind) override {
    calls.push_back("import " + kind + " into " + folder);
  }
  vexo::base::Result<> Move(const std::string& path, const std::string& folder) override {
    calls.push_back("move " + path + " to " + folder);
    TRY(library::Move(path, folder));
    return {};
  }
  vexo::base::Result<> New(const std::string& folder, const std::string& kind) override {
    calls.push_back("new " + kind + " in " + folder);
    // The call is already in calls at this point, so a refused New still counts as asked for.
    if (failNew) return vexo::base::Fail(vexo::base::Errorf("no room"));
    // No bytes are given, which suits an empty canvas, Markdown and a notebook; a "pdf" would be
    // refused here for lack of a PDF header, and its error returned.
    doc::Canvas c = TRY(NewLibraryDocument(kind, "Untitled", "", prefs::Preferences{}));
    std::string bytes = TRY(doc::Write(c));
    TRY(Create(folder, "Untitled", [&](const Sink& sink) { return sink(bytes); }));
    return {};
  }
  void Open(const std::string& path) override { calls.push_back("open " + path); }
  vexo::base::Result<> Rename(const std::string& path, const std::string& name) override {
    calls.push_back("rename " + path + " to " + name);
    TRY(library::Rename(path, name));
    return {};
  }
  vexo::base::Result<> RenameFolder(const std::string& folder, const std::string& name) override {
    calls.push_back("rename folder " + folder + " to " + name);
    TRY(library::RenameFolder(folder, name));
    return {};
  }
  void Settings() override { calls.push_back("settings"); }
  // Any task: what comes back waits for pump on the test's thread.
  void Update(std::function<void()> fn) override {
    // Listing and search tasks come here from their own threads while the test's thread reads the
    // queue, so both sides take the mutex.
    std::lock_guard l(mu);
    later.push_back(std::move(fn));
  }
  // Runs the first function that came back; false when none had.
  bool pump() {
    // The function is moved out under the lock and run after the lock is released. It may call
    // Update again, and std::mutex is not recursive, so running it inside the lock would deadlock.
    std::function<void()> fn;
    {
      std::lock_guard l(mu);
      if (later.empty()) return false;
      fn = std::move(later.front());
      later.pop_front();
    }
    fn();
    return true;
  }
  std::vector<std::string> calls;
  std::mutex mu;
  // First in, first out, so results are taken in the order they arrived unless a test swaps them.
  std::deque<std::function<void()>> later;
  bool failNew = false;
};

// A host with both optional sync capabilities. The model holds only a LibraryHost pointer, so the
// other two interfaces must sit on the same object; the plain fakeLibraryHost stands for a shell
// without sync.
struct syncingHost : fakeLibraryHost, librarySyncHost, librarySyncSettingsHost {
  std::vector<LibrarySyncFolder> SyncFolders() override { return folders; }
  void SyncNow(const std::string& id) override { calls.push_back("sync " + id); }
  void SettingsSync() override { calls.push_back("sync settings"); }
  std::vector<LibrarySyncFolder> folders;
};

// The file contents of a fresh document of the given kind. Only Markdown gets text; the other
// kinds are made from no bytes, so "pdf" cannot be asked for here.
std::string canvasBytes(std::string_view kind = "") {
  return doc::Write(NewLibraryDocument(kind, "x", kind == "markdown" ? "# Hi" : "", prefs::Preferences{}).value())
      .value();
}

// A library of nested folders and canvases with known times: the root holds "Plan" and
// "Zebra", "Projects" holds "Roadmap" and the folder "2024" with "Meeting notes", and the
// empty folder "NOTES 2024".
struct libraryTest : ::testing::Test {
  // Members are destroyed in reverse order, so the model goes before the host and before the
  // folder tree it lists.
  testing::tree lib;
  std::shared_ptr<fakeLibraryHost> host = std::make_shared<fakeLibraryHost>();
  std::unique_ptr<Library> l;
  // The model's wall clock. It moves only when a test adds to it, which lets the banner test check
  // its limit to the nanosecond.
  Time clock = Time(std::chrono::seconds(1'700'000'000));

  void SetUp() override {
    lib.file("Plan.vellumor", canvasBytes());
    lib.file("zebra.vellumor", canvasBytes("markdown"));
    lib.file("Projects/Roadmap.vellumor", canvasBytes());
    lib.file("Projects/2024/Meeting notes.vellumor", canvasBytes("markdown"));
    lib.folder("NOTES 2024");
    // Files written in quick succession could carry equal or close times, so both root canvases
    // get fixed ones: zebra is the newer, and comes first in the default order.
    lib.touch("Plan.vellumor", 100);
    lib.touch("zebra.vellumor", 200);
    // The root is listed inside this call, so the files above must exist first. The empty cover
    // folder means that there is no cover cache, and so no covers to prune after a root listing.
    l = NewLibrary(lib.dir, "", host, nullptr);
    l->now = [this] { return clock; };
    l->zone = [](Time) { return vexo::i18n::Zone{.IsUTC = true}; };
  }
  // Searches for query once the library's names are read.
  void searchFor(std::string query) {
    // The query is set as typed, surrounding spaces included, because trimming it is part of what
    // filter is tested for.
    l->search.query = std::move(query);
    l->filter();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The scope is read on a task and handed back through the host, so indexed turns true only
    // while this thread pumps. After 20 seconds the loop gives up and leaves the failure to the
    // caller's expectations.
    while (!l->search.indexed && std::chrono::steady_clock::now() < until) {
      if (!host->pump()) std::this_thread::yield();
    }
  }
  // Pumps until the listing of the last refresh shows.
  void relisted(Library& m) {
    // Takes the model as a parameter because some tests make a second library over the same host.
    // Since refreshing also covers pruning, orphaned covers are gone when this returns.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m.refreshing() && std::chrono::steady_clock::now() < until) {
      if (!host->pump()) std::this_thread::yield();
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // expectations still run.
    ASSERT_FALSE(m.refreshing());
  }
  void relisted() { relisted(*l); }
  // Waits until n results wait in the host's queue.
  void queued(size_t n) {
    // Waits without pumping, so the results stay in the queue and the test decides when, and in
    // which order, they are taken.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto count = [&] {
      std::lock_guard lock(host->mu);
      return host->later.size();
    };
    while (count() < n && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // The count must match exactly, so a test has to drain what earlier refreshes left before it
    // calls this.
    ASSERT_EQ(count(), n);
  }
  // Folders get a trailing slash to tell them from documents of the same name. The model keeps the
  // two in separate lists, and this joins them folders first.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& f : l->shownFolders) out.push_back(f.Name + "/");
    for (const auto& e : l->shown) out.push_back(e.Name);
    return out;
  }
};

// The expected values take 56 of margins off the width, then fit cards of at least 200 with gaps
// of 22. For 500: inner 444, (444 + 22) / 222 gives 2 columns, and (444 - 22) / 2 is 211. For 470:
// inner 414, 436 / 222 gives 1 column of 414. A width of 0 still gives one column, 1 wide.
TEST(LibraryColumns, TableOfWidths) {
  struct row {
    float w;
    int64_t columns;
    float cw;
  } rows[] = {{300, 1, 244}, {500, 2, 211}, {0, 1, 1}, {1440, 6, (1384 - 5 * 22) / 6.0f},
              {528, 2, 225}, {521, 2, 221.5f}, {470, 1, 414}};
  for (const auto& r : rows) {
    gridGeometry g = libraryColumns(r.w);
    EXPECT_EQ(g.columns, r.columns) << r.w;
    EXPECT_FLOAT_EQ(g.cw, r.cw) << r.w;
    EXPECT_FLOAT_EQ(g.picture, 1.1f * r.cw) << r.w;
    // A row is the picture, 46 of card text and the gap of 22 below it.
    EXPECT_FLOAT_EQ(g.pitch, 1.1f * r.cw + 46 + 22) << r.w;
  }
  EXPECT_NEAR(libraryColumns(300).picture, 268.4f, 1e-3);
}

// With no context the texts are the English ones. Minutes are cut, not rounded, so 61 seconds is 1
// min and 59:59 is 59 min. Days go by the calendar: 16 hours before 15:00 is 23:00 on the day
// before, hence "Yesterday" although less than 24 hours passed. A time in the future reads "Just
// now", and a date in another year carries its year.
TEST(LibraryWhen, RelativeTimesWithoutALanguage) {
  auto utc = [](Time) { return vexo::i18n::Zone{.IsUTC = true}; };
  // Wednesday 2024-01-10 15:00 UTC.
  Time now = Time(std::chrono::sys_days(std::chrono::year(2024) / 1 / 10).time_since_epoch() + std::chrono::hours(15));
  using namespace std::chrono;
  struct row {
    nanoseconds ago;
    std::string want;
  } rows[] = {
      {seconds(59), "Just now"},
      {-hours(3), "Just now"},
      {seconds(61), "1 min ago"},
      {minutes(59) + seconds(59), "59 min ago"},
      {hours(3), "Today 12:00"},
      {hours(16), "Yesterday"},
      {hours(24 * 4), "Saturday"},
      {hours(24 * 8), "Jan 2"},
      {hours(24 * 30), "Dec 11, 2023"},
  };
  for (const auto& r : rows) EXPECT_EQ(when(nullptr, now - r.ago, now, utc), r.want) << r.ago.count();
}

// Counted back from Wednesday 10 January 2024, three days give Sunday the 7th, nine days the 1st
// and one day yesterday.
TEST(LibraryWhen, DatesThroughTheCatalogsFormatting) {
  auto utc = [](Time) { return vexo::i18n::Zone{.IsUTC = true}; };
  Time now = Time(std::chrono::sys_days(std::chrono::year(2024) / 1 / 10).time_since_epoch());
  std::string weekday, month, yesterday;
  auto t = vexo::ui::NewTester(
      [&](vexo::ui::Context& c) {
        weekday = when(&c, now - std::chrono::hours(24 * 3), now, utc);
        month = when(&c, now - std::chrono::hours(24 * 9), now, utc);
        yesterday = when(&c, now - std::chrono::hours(24), now, utc);
      },
      100, 100);
  // The language is set before the frame, whose build writes the three strings through the
  // references it captured.
  t->Host().lang = "de";
  t->Frame();
  EXPECT_EQ(weekday, "Sonntag");
  EXPECT_EQ(month, "1. Jan.");
  EXPECT_EQ(yesterday, "Gestern");
}

TEST_F(libraryTest, ListsFoldersFirstInBothOrders) {
  // Newest first puts zebra, touched at 200, before Plan at 100; the folders stay sorted by name.
  EXPECT_EQ(names(), (std::vector<std::string>{"NOTES 2024/", "Projects/", "zebra", "Plan"}));
  l->order = kByName;
  // Setting the order alone changes nothing on screen; it is applied by the next listing.
  l->Refresh();
  relisted();
  EXPECT_EQ(names(), (std::vector<std::string>{"NOTES 2024/", "Projects/", "Plan", "zebra"}));
}

TEST_F(libraryTest, SearchCoversTheWholeLibraryWithLocations) {
  // The search starts inside Projects, yet it must also find the root's "NOTES 2024", so its scope
  // is the library and not the shown folder.
  l->Open(lib.path("Projects"));
  searchFor("  Notes ");
  // The spaces around the query and the difference in case are ignored: "  Notes " matches both
  // "NOTES 2024" and "Meeting notes", but not the folder "2024".
  EXPECT_EQ(names(), (std::vector<std::string>{"NOTES 2024/", "Meeting notes"}));
  EXPECT_EQ(l->resultLocation(nullptr, l->shown[0].Path), "Projects › 2024");
  EXPECT_EQ(l->resultLocation(nullptr, l->shownFolders[0].Path), "Library");
  // A query of only spaces counts as no search: the listing of Projects comes back, and cards no
  // longer carry a location.
  l->search.query = "   ";
  l->filter();
  EXPECT_EQ(names(), (std::vector<std::string>{"2024/", "Roadmap"}));
  EXPECT_EQ(l->resultLocation(nullptr, l->shown[0].Path), "");
}

// A refresh reads the folder on a task: the listing shown stays until its result is taken on
// the UI thread, and a result older than the latest refresh, from before another folder was
// opened, or for a model that went, is dropped.
TEST_F(libraryTest, RefreshListsOnATaskAndTheLatestWins) {
  const std::vector<std::string> before = names();
  lib.file("Older.vellumor", canvasBytes());
  l->Refresh();
  // Waiting here makes sure that the first task has read the folder before Newer is written, so
  // its result holds Older but not Newer.
  queued(1);
  EXPECT_EQ(names(), before);
  EXPECT_TRUE(l->refreshing());
  lib.file("Newer.vellumor", canvasBytes());
  l->Refresh();
  queued(2);
  {
    // The newer result first: the older one must not put back what it saw.
    std::lock_guard lock(host->mu);
    std::swap(host->later[0], host->later[1]);
  }
  relisted();
  auto now = names();
  EXPECT_NE(std::find(now.begin(), now.end(), "Newer"), now.end());
  EXPECT_NE(std::find(now.begin(), now.end(), "Older"), now.end());
  // Drains the older result if it is still queued. Taking it must change nothing, as its listing
  // lacks Newer.
  while (host->pump()) {
  }
  EXPECT_EQ(names(), now);

  l->Refresh();
  queued(1);
  // Open lists at once and outdates the refresh whose root listing still waits; if that were
  // taken, the root's cards would show under Projects.
  l->Open(lib.path("Projects"));
  while (host->pump()) {
  }
  EXPECT_EQ(l->folder, lib.path("Projects"));
  EXPECT_EQ(names(), (std::vector<std::string>{"2024/", "Roadmap"}));
  EXPECT_FALSE(l->refreshing());

  l->Refresh();
  queued(1);
  // The result now outlives its model. It must notice this and do nothing, since the model it
  // would write to is freed.
  l.reset();
  while (host->pump()) {
  }
}

TEST_F(libraryTest, OperationsGoThroughTheHostAndRefresh) {
  std::string plan = lib.path("Plan.vellumor");
  l->StartRename(plan);
  // A canvas is renamed without its extension, while a folder such as "Drafts.old" below keeps
  // everything after its dot.
  EXPECT_EQ(l->name, "Plan");
  EXPECT_TRUE(l->focus);
  l->name = "Plan B";
  l->commitRename();
  relisted();
  EXPECT_TRUE(lib.exists("Plan B.vellumor"));
  // Renaming keeps the modification time, so Plan B is still the older canvas and stays last.
  EXPECT_EQ(l->shown.back().Name, "Plan B");

  std::string drafts = lib.folder("Drafts.old");
  l->StartRename(drafts);
  EXPECT_EQ(l->name, "Drafts.old");
  // Names Windows forbids are refused by the library's one name check, for folders and canvases.
  for (std::string bad : {"a:b", "CON", "why?", "trailing."}) {
    // Cleared on each pass, so that an error left by the previous name cannot satisfy the check.
    l->err.clear();
    l->StartRename(bad == "why?" ? lib.path("zebra.vellumor") : drafts);
    l->name = bad;
    l->commitRename();
    EXPECT_FALSE(l->err.empty()) << bad;
  }
  EXPECT_TRUE(lib.exists("Drafts.old"));
  EXPECT_TRUE(lib.exists("zebra.vellumor"));
  size_t before = host->calls.size();
  l->commitRename();  // none in progress
  EXPECT_EQ(host->calls.size(), before);

  l->move(lib.path("Plan B.vellumor"), lib.dir);  // already there: no call
  EXPECT_EQ(host->calls.size(), before);
  l->move(lib.path("Plan B.vellumor"), lib.path("Projects"));
  // The host moves the file before it returns, so the disk can be checked without pumping.
  EXPECT_TRUE(lib.exists("Projects/Plan B.vellumor"));

  // This goes straight to the host, behind the model's back, so the test has to ask for the
  // refresh itself.
  EXPECT_TRUE(host->Duplicate(lib.path("zebra.vellumor")));
  l->Refresh();
  relisted();
  EXPECT_TRUE(std::any_of(l->shown.begin(), l->shown.end(), [](const Entry& e) { return e.Name == "zebra copy"; }));
}

TEST_F(libraryTest, BannerStaysSixSecondsAndASecondErrorRestartsIt) {
  auto t = vexo::ui::NewTester([&](vexo::ui::Context& c) { l->View(c); }, 1000, 700);
  l->fail(vexo::base::Errorf("first"));
  // The second error comes 4 seconds after the first and starts its own six. At 10 seconds it is
  // exactly six old and still shows; one nanosecond later the next frame clears it. Without the
  // restart it would have gone at the first check.
  clock += std::chrono::seconds(4);
  l->fail(vexo::base::Errorf("second"));
  clock += std::chrono::seconds(6);
  t->Frame();
  EXPECT_EQ(l->err, "second");
  clock += std::chrono::nanoseconds(1);
  t->Frame();
  EXPECT_EQ(l->err, "");
  // Results are passed to fail as they are, so no error must raise no banner.
  l->fail(std::nullopt);
  EXPECT_EQ(l->err, "");
}

TEST_F(libraryTest, AVanishedFolderFallsBackToTheRootWithoutABanner) {
  l->Open(lib.path("Projects/2024"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Meeting notes"}));
  ASSERT_TRUE(vexo::base::RemoveAll(lib.path("Projects/2024")));
  l->Refresh();
  relisted();
  // The fallback goes straight to the root, although the parent folder Projects still exists; the
  // four names are the root's two folders and two canvases.
  EXPECT_EQ(l->folder, "");
  EXPECT_EQ(l->err, "");
  EXPECT_EQ(names().size(), 4u);
}

TEST_F(libraryTest, NewFolderDuringASearchClearsItAndStartsRenaming) {
  l->search.open = true;
  l->search.query = "zeb";
  l->filter();
  auto cmds = l->paletteCommands();
  ASSERT_EQ(cmds.back().name, "New Folder");
  vexo::ui::Context none;  // outside a frame
  cmds.back().run(none);
  // Renaming starts only when the listing that holds the new folder has come back, so the checks
  // below need this wait.
  relisted();
  EXPECT_TRUE(lib.exists("New Folder"));
  // "New Folder" does not match "zeb", so with the search kept the folder and its name field would
  // be out of sight.
  EXPECT_EQ(l->search.query, "");
  EXPECT_FALSE(l->search.open);
  EXPECT_EQ(l->renaming, lib.path("New Folder"));
  EXPECT_EQ(l->name, "New Folder");
}

// Only the last command depends on where the library is: "New Folder" at the root, "Back to
// Library" in a folder. The indexes used below count from the front: 1 is "Search Library", 6 is
// "Import PDF…".
TEST_F(libraryTest, PaletteCommandsAtTheRootAndInAFolder) {
  std::vector<std::string> want = {"New Canvas", "Search Library", "New Markdown", "New Notebook",
                                   "Import Canvas…", "Import Markdown…", "Import PDF…", "Settings…"};
  auto namesOf = [&] {
    std::vector<std::string> out;
    for (const auto& c : l->paletteCommands()) out.push_back(c.name);
    return out;
  };
  want.push_back("New Folder");
  EXPECT_EQ(namesOf(), want);
  vexo::ui::Context none;  // outside a frame
  l->Open(lib.path("Projects"));
  want.back() = "Back to Library";
  EXPECT_EQ(namesOf(), want);
  l->paletteCommands().back().run(none);
  EXPECT_EQ(l->folder, "");
  l->paletteCommands()[1].run(none);
  EXPECT_TRUE(l->search.open && l->search.focus);
  l->paletteCommands()[6].run(none);
  // At the root the model's folder is empty, but the host takes absolute paths, so it must be
  // given the library's directory.
  EXPECT_EQ(host->calls.back(), "import pdf into " + lib.dir);
}

// The view in a tester: keys, the search, the sort buttons, clicks and drags.
struct libraryViewTest : libraryTest {
  // Destroyed before the fixture's model, which its build function uses.
  std::unique_ptr<vexo::ui::Tester> t;
  void SetUp() override {
    // The base goes first: the build function reads the model from the first frame on.
    libraryTest::SetUp();
    t = vexo::ui::NewTester([&](vexo::ui::Context& c) { l->View(c); }, 1000, 700);
    // Tests find buttons and cards through the accessibility nodes, so a client has to be
    // connected before the frame that is to publish them.
    t->Send({.Kind = K::AccessConnected});
    t->Frame();
  }
  void key(Key k, vexo::platform::Modifiers mods = 0) {
    t->Send({.Kind = K::KeyDown, .Key = k, .Mods = mods});
    t->Send({.Kind = K::KeyUp, .Key = k, .Mods = mods});
  }
  // The first node with exactly this label, or null. The pointer leads into the tester's current
  // node list, so use it before sending events or building another frame.
  const vexo::platform::AccessNode* node(std::string_view label) {
    for (const auto& n : t->Host().access.Nodes) {
      if (n.Label == label) return &n;
    }
    return nullptr;
  }
  vexo::base::Point centre(std::string_view label) {
    const auto* n = node(label);
    EXPECT_NE(n, nullptr) << label;
    // A missing label fails the test but gives the point 0, 0, so the caller goes on without
    // following a null pointer.
    if (!n) return {};
    return {float(n->Bounds.X + n->Bounds.W / 2), float(n->Bounds.Y + n->Bounds.H / 2)};
  }
  // Moves in eight equal steps and not in one jump: from x 100 to 180 the pointer passes 110, 120
  // and so on. The last step lands on the target itself, so the pointer is over it before the
  // button is released.
  void drag(vexo::base::Point from, vexo::base::Point to) {
    t->Send({.Kind = K::PointerMove, .X = from.X, .Y = from.Y});
    t->Send({.Kind = K::PointerDown, .X = from.X, .Y = from.Y, .Button = 0, .Clicks = 1});
    for (int i = 1; i <= 8; ++i) {
      float x = from.X + (to.X - from.X) * float(i) / 8, y = from.Y + (to.Y - from.Y) * float(i) / 8;
      t->Send({.Kind = K::PointerMove, .X = x, .Y = y});
    }
    t->Send({.Kind = K::PointerUp, .X = to.X, .Y = to.Y, .Button = 0, .Clicks = 1});
    t->Frame();
  }
};

TEST_F(libraryViewTest, EscapeClosesTheSearchThenGoesUpAndCtrlUpGoesUp) {
  l->Open(lib.path("Projects/2024"));
  t->Frame();
  key(vexo::platform::KeyLetter('F'), vexo::platform::ModCtrl);
  EXPECT_TRUE(l->search.open);
  // One Escape does one thing: the first closes the search and leaves the folder alone, and only
  // the next goes up a level.
  key(Key::Escape);
  EXPECT_FALSE(l->search.open);
  EXPECT_EQ(l->folder, lib.path("Projects/2024"));
  key(Key::Escape);
  EXPECT_EQ(l->folder, lib.path("Projects"));
  key(Key::Up, vexo::platform::ModCtrl);
  EXPECT_EQ(l->folder, "");
  // With the palette open none of the library's keys act.
  l->OpenCommandPalette();
  // The palette has to be built before it can take the keys.
  t->Frame();
  key(vexo::platform::KeyLetter('N'), vexo::platform::ModCtrl);
  EXPECT_TRUE(std::none_of(host->calls.begin(), host->calls.end(), [](const std::string& s) { return s.starts_with("new"); }));
}

TEST_F(libraryViewTest, EscapeCancelsARenameWithoutTheHost) {
  l->StartRename(lib.path("Plan.vellumor"));
  // This frame builds the name field, so that Escape meets a rename on screen. Setting name
  // afterwards stands for typing.
  t->Frame();
  l->name = "Other";
  key(Key::Escape);
  t->Frame();
  EXPECT_EQ(l->renaming, "");
  EXPECT_TRUE(host->calls.empty());
  EXPECT_TRUE(lib.exists("Plan.vellumor"));
}

TEST_F(libraryViewTest, SortButtonsAndCardClicks) {
  auto at = centre("Name");
  t->Click(at.X, at.Y);
  // The click starts a refresh on a task; the cards change places only once it is taken and a
  // frame is built.
  relisted();
  t->Frame();
  EXPECT_EQ(l->order, kByName);
  EXPECT_EQ(l->shown.front().Name, "Plan");
  // Looked up again after the sort, which moved Plan from behind zebra to in front of it.
  auto plan = centre("Plan");
  t->Click(plan.X, plan.Y);
  EXPECT_EQ(host->calls.back(), "open " + lib.path("Plan.vellumor"));
  auto folder = centre("Projects");
  t->Click(folder.X, folder.Y);
  // A clicked folder is only noted in pendingFolder and opened at the start of the next build, so
  // the folder changes with this frame.
  t->Frame();
  EXPECT_EQ(l->folder, lib.path("Projects"));
  EXPECT_NE(node("Library"), nullptr);  // the back button names the root
}

TEST_F(libraryViewTest, DraggingACardOntoAFolderAndOntoTheBackButtonMovesIt) {
  drag(centre("Plan"), centre("Projects"));
  EXPECT_TRUE(lib.exists("Projects/Plan.vellumor"));
  // Open lists at once, so the moved card is there without waiting for the refresh that the move
  // started.
  l->Open(lib.path("Projects"));
  t->Frame();
  t->Frame();
  // In a folder just below the root the back button stands for the root, and a card dropped on it
  // moves there.
  drag(centre("Plan"), centre("Library"));
  EXPECT_TRUE(lib.exists("Plan.vellumor"));
}

TEST_F(libraryViewTest, OnlyTheRowsNearTheViewAreBuilt) {
  // The names 000 to 299 are three characters long, so cards can be counted by the length of their
  // labels. At a width of 1000 there are 4 columns and a row pitch of 309.45, which makes 75 rows,
  // about 23,200 high, for a view of 700.
  for (int i = 0; i < 300; ++i) lib.file(fmt::format("Many/{:03}.vellumor", i), "{}");
  l->Open(lib.path("Many"));
  t->Frame();
  int cards = 0;
  for (const auto& n : t->Host().access.Nodes) cards += n.Label.size() == 3;
  EXPECT_GT(cards, 0);
  EXPECT_LE(cards, 4 * 5);  // 4 columns, three visible rows and one below
}

TEST_F(libraryViewTest, EmptyStatesAndNothingMatches) {
  l->Open(lib.path("NOTES 2024"));
  t->Frame();
  EXPECT_NE(node("This folder is empty"), nullptr);
  searchFor("qqq");
  t->Frame();
  EXPECT_NE(node("Nothing matches “qqq”"), nullptr);
}

// Folder pictures come from images kept and shared between folders that look alike (here two
// of five sheets each, one image for both) with their numbers drawn over them: the window looks
// as when every picture is drawn live.
TEST_F(libraryTest, KeptFolderPicturesLookAsDrawnLive) {
  // Five ends with 5 documents and Six with 6. A folder shows at most five sheets, so the two
  // pictures differ only in the number; if the number were part of the shared image, one folder
  // would show the other's.
  for (int i = 0; i < 6; ++i) {
    lib.file(fmt::format("Five/{}.vellumor", i), canvasBytes());
    lib.file(fmt::format("Six/{}.vellumor", i), canvasBytes());
  }
  (void)vexo::base::RemoveAll(lib.path("Five/5.vellumor"));
  // Lists at once with no known entries, as the folders were made after the fixture listed the
  // root.
  l->refresh(nullptr);
  auto draw = [&](bool kept, float scale) {
    l->keepPictures = kept;
    // 500 wide: two columns of 211 on whole pixels, so that both pictures of a row share.
    return vexo::ui::Render([&](vexo::ui::Context& c) { l->View(c); }, 500, 700, scale);
  };
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    vexo::ui::RGBAImage live = draw(false, scale), kept = draw(true, scale);
    // The loop below indexes both images by the size of the first.
    ASSERT_EQ(live.Pix.size(), kept.Pix.size());
    int worst = 0;
    for (size_t i = 0; i < live.Pix.size(); ++i) {
      worst = std::max(worst, std::abs(int(live.Pix[i]) - int(kept.Pix[i])));
    }
    // Any kept layer stores its see-through pixels (the sheets' shadows) premultiplied in 8
    // bits: 3 levels at most. A number drawn from the other folder's picture is far more.
    EXPECT_LE(worst, 3);
  }
}

// The lookup compares paths as text, so neither the folders nor a host need exist. Case and the
// kind of slash do not matter, and a match must end at a whole path component: "Syncing" is not
// inside "Sync".
TEST(LibrarySync, SyncAtTakesTheInnermostFolderUnderWindowsRules) {
  Library l("C:\\Lib", nullptr);
  // The outer folder comes first on purpose: a path under Deep lies in both, and taking the first
  // match would give "outer".
  l.syncFolders = {{.ID = "outer", .Path = "C:\\Lib\\Sync"},
                   {.ID = "inner", .Path = "c:\\lib\\sync\\Deep"},
                   {.ID = "", .Path = "C:\\Lib\\NoID"},
                   {.ID = "empty", .Path = ""}};
  struct row {
    std::string path, want;
  } rows[] = {
      {"C:\\Lib\\Sync", "outer"},          {"C:\\Lib\\Sync\\a.vellumor", "outer"},
      {"C:\\LIB\\SYNC\\DEEP\\x", "inner"}, {"C:/Lib/Sync/Deep", "inner"},
      {"C:\\Lib\\Syncing", ""},            {"C:\\Lib", ""},
      {"C:\\Lib\\NoID\\x", ""},
  };
  for (const auto& r : rows) {
    auto f = l.syncAt(r.path);
    // An empty string stands for no folder found.
    EXPECT_EQ(f ? f->ID : "", r.want) << r.path;
  }
}

// Rows with several flags fix which one wins: a running sync hides an old error, and pending beats
// paused. A failure puts the error and the message on separate lines. Severity ranks what needs
// attention, from 0 for up to date to 6 for failed, with a plain pause (1) below never synced (2).
TEST(LibrarySync, PresentationRules) {
  vexo::i18n::Zone utc{.IsUTC = true};
  Time last = Time(std::chrono::sys_days(std::chrono::year(2024) / 3 / 5).time_since_epoch());
  struct row {
    LibrarySyncFolder f;
    std::string label, detail;
    int severity;
    bool syncing, failed;
  } rows[] = {
      {{.Running = true, .Message = "Checking changes…"}, "Checking…", "Checking changes…", 5, true, false},
      {{.Running = true, .Error = "x", .LastSync = last}, "Syncing…", "", 5, true, false},
      {{.Error = "boom", .Message = "Uploading"}, "Sync failed", "boom\nUploading", 6, false, true},
      {{.Waiting = 2}, "Waiting for canvas", "Close open canvases to receive remote changes", 4, false, false},
      {{.Pending = true, .Paused = true}, "Pending sync", "", 3, false, false},
      {{.Paused = true}, "Paused", "", 1, false, false},
      {{.Conflicts = 1}, "Conflict copy saved", "Both edits were preserved in separate files", 4, false, false},
      {{.LastSync = last}, "Up to date", "Last synced 2024-03-05 00:00:00", 0, false, false},
      {{}, "Not synced", "", 2, false, false},
  };
  for (const auto& r : rows) {
    // Without a context the labels and details are the catalog's English keys themselves.
    syncShown s = syncPresentation(nullptr, r.f, utc);
    EXPECT_EQ(s.label, r.label);
    EXPECT_EQ(s.detail, r.detail) << r.label;
    EXPECT_EQ(s.severity, r.severity) << r.label;
    EXPECT_EQ(s.syncing, r.syncing) << r.label;
    EXPECT_EQ(s.failed, r.failed) << r.label;
  }
}

TEST_F(libraryViewTest, SyncButtonShowsTheWorstStateOnlyWithASyncHost) {
  // The fixture's host has no sync capabilities, so the button is absent.
  EXPECT_EQ(node("Cloud Sync: Sync failed"), nullptr);
  auto sh = std::make_shared<syncingHost>();
  // One folder is paused (severity 1) and the other failed (6); the single button must show the
  // failure, though it comes second.
  sh->folders = {{.ID = "a", .Name = "A", .Path = lib.path("Projects"), .Provider = "cloudkit", .Paused = true},
                 {.ID = "b", .Name = "B", .Path = lib.path("NOTES 2024"), .Provider = "s3", .Error = "denied"}};
  auto l2 = NewLibrary(lib.dir, "", sh, nullptr);
  auto t2 = vexo::ui::NewTester([&](vexo::ui::Context& c) { l2->View(c); }, 1000, 700);
  t2->Send({.Kind = K::AccessConnected});
  t2->Frame();
  bool found = false;
  for (const auto& n : t2->Host().access.Nodes) found |= n.Label == "Cloud Sync: Sync failed";
  EXPECT_TRUE(found);
  t2->Send({.Kind = K::KeyDown, .Key = vexo::platform::KeyLetter('N'), .Mods = vexo::platform::ModCtrl | vexo::platform::ModShift});
  EXPECT_EQ(sh->calls.back(), "sync settings");
}

TEST_F(libraryTest, NewDocumentsOfEachKind) {
  prefs::Preferences p;
  // The UTF-8 byte order mark is dropped from imported Markdown; a file holding nothing else still
  // makes a card, with empty text.
  auto md = NewLibraryDocument("markdown", "a.md", "\xEF\xBB\xBF# Title", p).value();
  ASSERT_FALSE(md.Primary.Node.empty());
  EXPECT_EQ(md.Node(md.Primary.Node)->Text, "# Title");
  EXPECT_EQ(NewLibraryDocument("markdown", "b.md", "\xEF\xBB\xBF", p).value().Nodes[0]->Text, "");
  // A lone 0xE9 byte is é in Latin-1 but an unfinished sequence in UTF-8, so the file is refused,
  // with its name in the message.
  auto latin = NewLibraryDocument("markdown", "c.md", "caf\xe9", p);
  ASSERT_FALSE(latin);
  EXPECT_EQ(latin.error().Message(), "c.md is not UTF-8 Markdown");
  EXPECT_EQ(NewLibraryDocument("slides", "x", "", p).error().Message(),
            "unsupported Library document type \"slides\"");
  EXPECT_FALSE(NewLibraryDocument("pdf", "x.pdf", "GIF89a", p));
  {
    // The engine reads the page sizes: a document of two pages, the first A4.
    vexo::pdf::fakeScript two;
    // The first page gives the asset its size, rounded to whole numbers: 595.3 by 841.9 becomes
    // 595 by 842. The second page only adds to the count.
    two.pages = {vexo::pdf::fakePage{.size = {595.3, 841.9}}, vexo::pdf::fakePage{}};
    vexo::pdf::fakeOpener fake(two);
    auto pdf = NewLibraryDocument("pdf", "x.pdf", "%PDF-1.4\n", p).value();
    EXPECT_EQ(pdf.Primary.Kind, doc::Kind::PDF);
    ASSERT_EQ(pdf.Assets.size(), 1u);
    const doc::Asset& a = *pdf.Assets.begin()->second;
    EXPECT_EQ(a.Pages.size(), 2u);
    EXPECT_EQ(std::pair(a.W, a.H), std::pair(int64_t(595), int64_t(842)));
    // With no engine the import fails, and the error must still be recognisable as ErrNoEngine to
    // the caller.
    fake.set({.openErr = vexo::pdf::ErrNoEngine});
    EXPECT_TRUE(vexo::base::Is(NewLibraryDocument("pdf", "y.pdf", "%PDF-1.4\n", p).error(),
                               vexo::pdf::ErrNoEngine));
  }
  // The preference "blank" is stored in the sheet as an empty ruling, while other values such as
  // "grid" are stored as they are.
  p.NotebookRuling = "blank";
  auto nb = NewLibraryDocument("notebook", "Untitled Notebook", "", p).value();
  const doc::Node* n = nb.Node(nb.Primary.Node);
  ASSERT_TRUE(n && !n->Sheets().empty());
  EXPECT_EQ(n->Sheets()[0]->Ruling, "");
  EXPECT_EQ(n->Text, "Untitled Notebook");
  p.NotebookRuling = "grid";
  nb = NewLibraryDocument("notebook", "N", "", p).value();
  EXPECT_EQ(nb.Node(nb.Primary.Node)->Sheets()[0]->Ruling, "grid");
  EXPECT_TRUE(NewLibraryDocument("", "x", "", p).value().Nodes.empty());
}

// Covers of documents deeper than the root's folders survive a root refresh, cached or not;
// those of removed documents go, cached or not.
TEST_F(libraryTest, RootRefreshKeepsDeepCoversAndDropsOrphans) {
  testing::tree covers;
  auto draw = [](const doc::Canvas&, bool, const Prefs&) -> std::optional<vexo::image::RGBA> {
    vexo::image::RGBA img{.Width = 4, .Height = 4};
    // 4 by 4 pixels of 4 bytes each.
    img.Pix.assign(64, 128);
    return img;
  };
  auto l2 = NewLibrary(lib.dir, covers.path("Previews"), host, draw);
  l2->Open(lib.path("Projects/2024"));
  // A copy, because opening the root below replaces the entries it comes from.
  const Entry deep = l2->entries.at(0);
  l2->previews->Get(false, deep);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The cover is drawn on a task and its result comes back through the host, so pumping is what
  // lets active fall to zero.
  while (l2->previews->active() > 0 && std::chrono::steady_clock::now() < until) {
    if (!host->pump()) std::this_thread::yield();
  }
  std::string deepCover = l2->previews->file(deep.Path, coverKey(deep, false)).second;
  ASSERT_TRUE(vexo::base::Exists(deepCover).value());
  // A cover file for a document that does not exist and was never asked for, so only a look at the
  // files on disk can find it, not the cache in memory.
  std::string orphan = l2->previews->file(lib.path("Gone.vellumor"), "cover-600x660-1-1").second;
  ASSERT_TRUE(vexo::base::WriteFileAtomic(orphan, "png"));

  l2->Open("");
  relisted(*l2);
  // The document lies two folders down and is not in the root's listing, so pruning has to
  // consider the whole library; going by the shown entries would delete this cover.
  EXPECT_TRUE(vexo::base::Exists(deepCover).value());
  EXPECT_EQ(l2->previews->entries(), 1u);
  EXPECT_FALSE(vexo::base::Exists(orphan).value());
  ASSERT_TRUE(vexo::base::Remove(deep.Path));
  l2->Refresh();
  // Now the document itself is gone, and both its file and its cached entry must follow.
  relisted(*l2);
  EXPECT_FALSE(vexo::base::Exists(deepCover).value());
  EXPECT_EQ(l2->previews->entries(), 0u);
}

}  // namespace
}  // namespace plenith::library
namespace plenith::library {
namespace {
TEST_F(libraryTest, ACardWithItsCoverOpensOnAClick) {
  testing::tree covers;
  auto draw = [](const doc::Canvas&, bool, const Prefs&) -> std::optional<vexo::image::RGBA> {
    vexo::image::RGBA img{.Width = 8, .Height = 8};
    img.Pix.assign(256, 128);
    return img;
  };
  lib.file("Card.vellumor", canvasBytes("markdown"));
  auto l2 = NewLibrary(lib.dir, covers.path("Previews"), host, draw);
  auto t = vexo::ui::NewTester([&](vexo::ui::Context& c) { l2->View(c); }, 1040, 720);
  t->Send({.Kind = K::AccessConnected});
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A frame has to come first, as building the cards is what asks for covers. Before that nothing
  // is active either, so the count of entries is needed to tell finished from not started.
  do {
    t->Frame();
    while (host->pump()) {
    }
  } while ((l2->previews->active() > 0 || l2->previews->entries() < 2) &&
           std::chrono::steady_clock::now() < until);
  // Builds the cards once more, now with their covers in the cache.
  t->Frame();
  const vexo::platform::AccessNode* card = nullptr;
  for (const auto& n : t->Host().access.Nodes) {
    if (n.Label == "Card") card = &n;
  }
  ASSERT_NE(card, nullptr);
  // At a width of 1040 a card is 229.5 wide and its picture 252.45 high, so 80 below the top is on
  // the cover and not on the text. The position is computed before any event is sent, as the node
  // belongs to the current frame.
  float x = card->Bounds.X + card->Bounds.W / 2, y = card->Bounds.Y + 80;
  t->Send({.Kind = K::PointerMove, .X = x, .Y = y});
  t->Click(x, y);
  EXPECT_EQ(host->calls.back(), "open " + lib.path("Card.vellumor"));
}
}  // namespace
}  // namespace plenith::library
