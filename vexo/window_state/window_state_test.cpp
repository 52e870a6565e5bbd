/*
 * Runs the window-state functions against real files in temporary folders and against headless
 * windows. The first tests fix the file's exact text and how missing or damaged files load; the
 * next ones check where Restore puts a window on a pair of displays; the last two make reads fail
 * and check that other windows' states survive a save. The loaded map belongs to the process, so a
 * test that goes through it first installs its own store with SetStore, which also forgets what an
 * earlier test loaded.
 */
#include "vexo/window_state/window_state.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/handlers.h"

namespace vexo::window_state {
namespace {

// Owns a fresh folder and removes it with its contents at the end of the scope, so it has to
// outlive the reads and writes made through its stores.
struct tempDir {
  std::string path = base::MkdirTemp("", "winstate").value();
  ~tempDir() { (void)base::RemoveAll(path); }
  std::string file() const { return base::JoinPath(path, kFileName); }
  // The folder function holds its own copy of path, since SetStore can keep the store in the
  // process after this object is gone.
  std::shared_ptr<FileStore> store() const {
    return std::make_shared<FileStore>([p = path]() -> base::Result<std::string> { return p; });
  }
};

// Two displays side by side: the primary covers x 0 to 1920 with the bottom 40 kept out of its
// work area, the second covers x 1920 to 3200.
std::vector<platform::Display> displays() {
  return {{.ID = 1, .Bounds = {0, 0, 1920, 1080}, .WorkArea = {0, 0, 1920, 1040}, .Primary = true},
          {.ID = 2, .Bounds = {1920, 0, 1280, 1024}, .WorkArea = {1920, 0, 1280, 1024}}};
}

TEST(WindowStateTest, FileRoundTripAndExactForm) {
  tempDir dir;
  auto store = dir.store();
  // Given out of key order, and with both flags set in one state and clear in the other, so the
  // text below shows the sorting and the omitted flags.
  States states{{"settings", {5, 6, 700, 500, false, false}},
                {"library", {-10, 20, 800, 600, true, true}}};
  ASSERT_TRUE(store->SaveWindowStates(states));
  auto text = base::ReadFile(dir.file());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"library\": {\n"
            "    \"x\": -10,\n"
            "    \"y\": 20,\n"
            "    \"width\": 800,\n"
            "    \"height\": 600,\n"
            "    \"maximized\": true,\n"
            "    \"fullScreen\": true\n"
            "  },\n"
            "  \"settings\": {\n"
            "    \"x\": 5,\n"
            "    \"y\": 6,\n"
            "    \"width\": 700,\n"
            "    \"height\": 500\n"
            "  }\n"
            "}");
  auto back = store->LoadWindowStates();
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, states);
  // No temporary file is left beside it.
  auto entries = base::ReadDir(dir.path);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 1u);
}

TEST(WindowStateTest, MissingFileIsNoStates) {
  tempDir dir;
  auto got = dir.store()->LoadWindowStates();
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
}

TEST(WindowStateTest, DamagedFilesAreRefusedWithAnError) {
  // Covers cut-off text, a wrong type at the top or inside a record, a fraction, and numbers too
  // large. 9000000000000000000 still fits int64_t, so it is the range check that refuses it;
  // adding such an x and width would overflow.
  for (std::string text : {
           "", "{", "{\"library\": {\"x\": 1, \"y\"", "[]", "null", "{\"a\": 5}",
           "{\"a\": {\"x\": \"left\"}}", "{\"a\": {\"x\": 1.5}}",
           "{\"a\": {\"x\": 99999999999999999999999}}",
           "{\"a\": {\"x\": 9000000000000000000, \"width\": 9000000000000000000}}",
           "{\"a\": {\"width\": 1e400}}", "\xff\xfe{}",
       }) {
    SCOPED_TRACE(text);
    tempDir dir;
    ASSERT_TRUE(base::WriteFileAtomic(dir.file(), text));
    auto got = dir.store()->LoadWindowStates();
    ASSERT_FALSE(got);
    // The message has to name the file, as it is what the log shows when a load fails.
    EXPECT_NE(got.error().Message().find(dir.file()), std::string::npos);
    EXPECT_TRUE(base::Is(got.error(), ErrDamaged));  // so the next save replaces it

    // The package treats it as empty: windows keep their own geometry.
    SetStore(dir.store());
    platform::WindowOptions o{.X = 1, .Y = 2, .Width = 300, .Height = 200};
    // Makes the process load the same damaged file; the failed load leaves an empty map, so the
    // key is not found and the options stay as given.
    Restore("a", o, displays());
    EXPECT_EQ((platform::Rect{o.X, o.Y, o.Width, o.Height}), (platform::Rect{1, 2, 300, 200}));
  }
}

TEST(WindowStateTest, RestoreByDisplay) {
  struct Case {
    std::string name;
    WindowState remembered;
    platform::Rect want;
    bool center;
  };
  // The edges follow from the primary work area, 1920x1040. At x -700 a width of 800 leaves 100
  // showing, and at y 990 the title bar ends at 1040, just inside; one further left or down fails.
  // The narrow window needs only its own 50 across, and 1870 + 50 = 1920 fits.
  std::vector<Case> cases = {
      {"inside the primary", {100, 100, 800, 600}, {100, 100, 800, 600}, false},
      {"100 across and 50 down showing", {-700, 990, 800, 600}, {-700, 990, 800, 600}, false},
      {"99 across showing", {-701, 100, 800, 600}, {0, 0, 800, 600}, true},
      {"49 down showing", {100, 991, 800, 600}, {0, 0, 800, 600}, true},
      // Mostly on screen, but its title bar is above every display: it could not be dragged.
      {"title bar above the screen", {-320, -103, 1280, 820}, {0, 0, 1280, 820}, true},
      {"title bar one above", {100, -1, 800, 600}, {0, 0, 800, 600}, true},
      {"title bar above the second display", {2000, -40, 640, 480}, {0, 0, 640, 480}, true},
      {"bigger than the display, top left on it", {0, 0, 2400, 1200}, {0, 0, 2400, 1200}, false},
      {"narrow window wholly inside", {1870, 100, 50, 40}, {1870, 100, 50, 40}, false},
      {"on the second display", {2000, 50, 640, 480}, {2000, 50, 640, 480}, false},
      {"on a display that is gone", {5000, 50, 2400, 1200}, {0, 0, 1920, 1040}, true},
      {"width 0 ignored", {5, 5, 0, 600}, {7, 8, 300, 200}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tempDir dir;
    auto store = dir.store();
    ASSERT_TRUE(store->SaveWindowStates({{"k", c.remembered}}));
    // Forgets the map of the previous case, which would otherwise still answer for the same key.
    SetStore(store);
    platform::WindowOptions o{.X = 7, .Y = 8, .Width = 300, .Height = 200, .UseContentSize = true};
    Restore("k", o, displays());
    // For a centred window Restore leaves X and Y alone, so just the size is compared and the
    // zeros in want's position mean nothing.
    if (c.center) {
      EXPECT_TRUE(o.Center);
      EXPECT_EQ((platform::Size{o.Width, o.Height}), (platform::Size{c.want.Width, c.want.Height}));
    } else {
      EXPECT_FALSE(o.Center);
      EXPECT_EQ((platform::Rect{o.X, o.Y, o.Width, o.Height}), c.want);
    }
    // Set to true above and cleared once a remembered state is applied; the state of width 0 is
    // ignored, so there it stays true.
    EXPECT_EQ(o.UseContentSize, c.remembered.Width <= 0);
  }
}

TEST(WindowStateTest, GoneDisplayKeepsTheMaximisedFlag) {
  tempDir dir;
  auto store = dir.store();
  // Spans x -4000 to -3200, off both displays, so the place is dropped while the flag, set before
  // the displays are searched, remains.
  ASSERT_TRUE(store->SaveWindowStates({{"k", {-4000, 0, 800, 600, true, false}}}));
  SetStore(store);
  platform::WindowOptions o;
  Restore("k", o, displays());
  EXPECT_TRUE(o.Center && o.Maximized);
  EXPECT_FALSE(o.FullScreen);
}

// A sharing violation while loading must not leave an empty map that the next save writes
// over every other window's geometry.
TEST(WindowStateTest, InUseReadIsRetriedAndKeepsOtherWindows) {
  tempDir dir;
  States before{{"library", {10, 20, 800, 600, false, false}},
                {"settings", {5, 6, 700, 500, false, false}}};
  ASSERT_TRUE(dir.store()->SaveWindowStates(before));

  int reads = 0;
  std::vector<std::chrono::milliseconds> waits;
  auto store = std::make_shared<FileStore>(
      [p = dir.path]() -> base::Result<std::string> { return p; },
      FileStoreOptions{
          .Sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); },
          .Read = [&](const std::string& path, int64_t max) -> base::Result<std::string> {
            // The first read alone fails as in use; later ones reach the real file.
            if (++reads == 1) return base::Fail(base::Wrap(base::ErrInUse, "opening {}", path));
            return base::ReadFile(path, max);
          }});
  SetStore(store);

  auto backend = headless::New();
  ASSERT_TRUE(backend->Init(std::make_shared<headless::RecordingAppHandler>(), {}));
  platform::WindowOptions o{.X = 30, .Y = 40, .Width = 640, .Height = 480};
  auto win = backend->NewWindow(&o, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_TRUE(win);
  // The first use of the map in this test: the failed read and its retry happen in here, before
  // the window's state is recorded.
  Capture("settings", **win);
  Save();

  // One failed read and one good one. Save adds none, because the load succeeded in the end.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)});
  // A new store reads the file itself, so this checks what was written and not the map in memory.
  auto after = dir.store()->LoadWindowStates();
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->at("library"), before.at("library"));
  auto b = (*win)->Bounds();
  EXPECT_EQ((*after)->at("settings"), (WindowState{b.X, b.Y, b.Width, b.Height, false, false}));
  // The store's functions refer to reads and waits, locals of this test, so the process must let
  // go of it before they end.
  SetStore(nullptr);
}

// When every retry of the load finds the file in use, the windows open at their default
// places, but no save overwrites the file until it could be read: then the states of this run
// are laid over the other windows' ones.
TEST(WindowStateTest, UnreadableFileIsNeverOverwritten) {
  tempDir dir;
  States before{{"library", {10, 20, 800, 600, false, false}},
                {"settings", {5, 6, 700, 500, false, false}}};
  ASSERT_TRUE(dir.store()->SaveWindowStates(before));
  auto text = base::ReadFile(dir.file());
  ASSERT_TRUE(text);

  bool inUse = true;
  int reads = 0;
  std::vector<std::chrono::milliseconds> waits;
  auto store = std::make_shared<FileStore>(
      [p = dir.path]() -> base::Result<std::string> { return p; },
      FileStoreOptions{
          .Sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); },
          .Read = [&](const std::string& path, int64_t max) -> base::Result<std::string> {
            ++reads;
            if (inUse) return base::Fail(base::Wrap(base::ErrInUse, "opening {}", path));
            return base::ReadFile(path, max);
          }});
  SetStore(store);

  auto backend = headless::New();
  ASSERT_TRUE(backend->Init(std::make_shared<headless::RecordingAppHandler>(), {}));
  platform::WindowOptions o{.X = 30, .Y = 40, .Width = 640, .Height = 480};
  auto win = backend->NewWindow(&o, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_TRUE(win);
  EXPECT_FALSE(Lookup("library"));  // the load gave up
  EXPECT_EQ(reads, base::kInUseAttempts);
  // The waits lie between attempts, so there is one fewer than the reads.
  EXPECT_EQ(waits.size(), size_t(base::kInUseAttempts - 1));
  // Records into the empty map that the failed load left, without reading again, and marks it
  // dirty so that the saves below have something to write.
  Capture("settings", **win);

  Save();  // the file is still in use: refused
  // Save went through another full round of attempts and gave up; the map stays dirty, which lets
  // the next Save try again.
  EXPECT_EQ(reads, 2 * base::kInUseAttempts);
  EXPECT_EQ(base::ReadFile(dir.file()), *text);

  inUse = false;
  Save();  // tried again, now over what the file holds
  auto after = dir.store()->LoadWindowStates();
  ASSERT_TRUE(after && *after);
  auto b = (*win)->Bounds();
  EXPECT_EQ(**after, (States{{"library", before.at("library")},
                             {"settings", {b.X, b.Y, b.Width, b.Height, false, false}}}));
  // The merge also reached the map in memory, so the window that was not found before is now.
  EXPECT_EQ(Lookup("library"), before.at("library"));

  // Once read, saving needs no further read.
  int readsBefore = reads;
  (*win)->SetBounds({50, 60, 300, 200});
  // The new bounds differ from the recorded ones, so the map is dirty and Save really gets as far
  // as deciding whether to read.
  Capture("settings", **win);
  Save();
  EXPECT_EQ(reads, readsBefore);
  SetStore(nullptr);
}

}  // namespace
}  // namespace vexo::window_state
