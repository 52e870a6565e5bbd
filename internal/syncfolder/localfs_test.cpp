/*
 * Tests the scan, the staging, the target guard and the application of remote changes against a
 * real temporary folder. Most cases write files, scan, and pass the scanned entry to the operation
 * as its view of the past; editing the disk between the two steps plays a user working during a
 * sync. Refusals are checked by their exact message and by what is left on disk. A fake clock
 * fixes the trash stamps and can be moved forward to age them.
 */
#include "internal/syncfolder/localfs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/syncfolder/chunker.h"
#include "vexo/base/file.h"

namespace plenith::syncfolder {
namespace {

namespace fs = std::filesystem;

// A path as the operations spell it on this system.
std::string sep(std::string p) {
#ifdef _WIN32
  std::replace(p.begin(), p.end(), '/', '\\');
#endif
  return p;
}

// Links need a privilege on Windows; where none can be made, the cases with links are left out.
bool link(const std::string& target, const std::string& at, bool dir) {
  std::error_code ec;
  if (dir) {
    fs::create_directory_symlink(target, at, ec);
  } else {
    fs::create_symlink(target, at, ec);
  }
  return !ec;
}

// The root and the transfer folder lie side by side under top, so a listing of the root shows only
// what the test or the operation put there, never the staged files.
class LocalFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    top = *vexo::base::MkdirTemp("", "localfs");
    e.Root = top + "/root";
    ASSERT_TRUE(vexo::base::MkdirAll(e.Root));
    transfer = top + "/transfer";
    ASSERT_TRUE(vexo::base::MkdirAll(transfer));
    e.Clock = &clock;
  }
  void TearDown() override { (void)vexo::base::RemoveAll(top); }

  void put(const std::string& rel, const std::string& text) {
    std::string p = e.Root + "/" + rel;
    // Since p starts with the root and a slash, the search finds a parent even for a top-level
    // name.
    ASSERT_TRUE(vexo::base::MkdirAll(p.substr(0, p.rfind('/'))));
    ASSERT_TRUE(vexo::base::WriteFileAtomic(p, text));
  }
  // A missing file gives a marker text, so one comparison covers both content and absence.
  std::string read(const std::string& rel) { return vexo::base::ReadFile(e.Root + "/" + rel).value_or("<missing>"); }
  scanResult mustScan(bool force = false) {
    auto r = scan(e, {}, force);
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : scanResult{};
  }
  // Named by the hash of its content, as stageLocal names its copies.
  std::string stage(const std::string& text) {
    std::string p = transfer + "/" + digest(text);
    EXPECT_TRUE(vexo::base::WriteFileAtomic(p, text));
    return p;
  }
  std::vector<std::string> names(const std::string& dir) {
    auto n = vexo::base::ReadDir(dir).value_or(std::vector<std::string>{});
    std::sort(n.begin(), n.end());
    return n;
  }

  std::string top, transfer;
  vexo::base::FakeClock clock;
  Engine e;
};

TEST_F(LocalFolder, ScanHashesSkipsAndReusesTheStatCache) {
  put("a.txt", "alpha");
  put("dir/b.txt", "beta");
  put("dir/x.tmp", "ignored");
  put(".vellumor/trash/old", "never scanned");
  put(".DS_Store", "ignored");
  // Counts as having links only if both could be made; the second is not tried when the first
  // fails.
  bool links = link(e.Root + "/a.txt", e.Root + "/link", false) && link(top, e.Root + "/dirlink", true);
  auto r = mustScan();
  EXPECT_EQ(r.Skipped, links ? 2 : 0);
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.Files) keys.push_back(k);
  // Ignored names and links leave no entry, while the folder "dir" has one of its own beside its
  // file.
  EXPECT_EQ(keys, (std::vector<std::string>{"a.txt", "dir", "dir/b.txt"}));
  EXPECT_EQ(r.Files["a.txt"].Entry.Hash, digest("alpha"));
  EXPECT_EQ(r.Files["a.txt"].Entry.Size, 5);
  EXPECT_TRUE(r.Files["dir"].Entry.Directory);
  EXPECT_TRUE(r.Files["dir"].Entry.Hash.empty());

  // An unchanged file is taken from the cache; a forced scan reads it again.
  e.cache["a.txt"].Entry.Hash = std::string(64, '0');
  // The planted hash of zeros cannot come from reading the file, so seeing it proves that the
  // cache was used.
  EXPECT_EQ(mustScan().Files["a.txt"].Entry.Hash, std::string(64, '0'));
  EXPECT_EQ(mustScan(true).Files["a.txt"].Entry.Hash, digest("alpha"));
}

TEST_F(LocalFolder, ScanRefusals) {
  put("Read.txt", "1");
  put("read.txt", "2");
  // Where case is not told apart, the second put replaces the first file and there are no twins to
  // refuse.
  if (names(e.Root).size() == 2) {  // a file system that tells case apart
    auto twins = scan(e, {}, false);
    ASSERT_FALSE(twins);
    EXPECT_EQ(twins.error().Message(), "file names differ only in case: \"Read.txt\" and \"read.txt\"");
    EXPECT_TRUE(e.cache.empty()) << "a failed scan keeps the old cache";
    ASSERT_TRUE(vexo::base::Remove(e.Root + "/read.txt"));
  }
#ifndef _WIN32
  put("bad:name", "x");
  EXPECT_EQ(scan(e, {}, false).error().Message(), "unsupported file name: \"bad:name\"");
  ASSERT_TRUE(vexo::base::Remove(e.Root + "/bad:name"));
#endif
  put("trailing. ", "x");
  // Windows may drop trailing dots and spaces, so the case runs only if the name reached the disk
  // as written.
  if (vexo::base::Exists(e.Root + "/trailing. ").value_or(false) && names(e.Root).back() == "trailing. ") {
    EXPECT_EQ(scan(e, {}, false).error().Message(), "unsupported file name: \"trailing. \"");
    ASSERT_TRUE(vexo::base::Remove(e.Root + "/trailing. "));
  }

  std::stop_source s;
  // Requested before the scan starts, so the check at the first name already ends it.
  s.request_stop();
  EXPECT_TRUE(vexo::base::Is(scan(e, s.get_token(), false).error(), ErrCancelled));

  // These engines have a root that does not exist and a root that is a file.
  Engine gone{.Root = top + "/nowhere"};
  EXPECT_TRUE(scan(gone, {}, false).error().Message().starts_with("sync folder is unavailable: "));
  Engine file{.Root = e.Root + "/Read.txt"};
  EXPECT_EQ(scan(file, {}, false).error().Message(), "sync folder is not a directory");
}

TEST_F(LocalFolder, SafeTarget) {
  EXPECT_EQ(*safeTarget(e.Root, "a/b.txt"), sep(e.Root + "/a/b.txt"));
  // Covers a climb out of the root, an absolute path, ignored names, a backslash and a Windows
  // device name. They are refused on every system, so a path taken on one works on the others.
  for (const char* bad : {"../x", "/abs", "a/.vellumor/x", "x.tmp", "a\\b", "CON"}) {
    EXPECT_EQ(safeTarget(e.Root, bad).error().Message(), "unsafe sync path") << bad;
  }
  if (!link(top, e.Root + "/out", true)) return;
  // The link is refused both as a parent on the way and as the target itself.
  EXPECT_EQ(safeTarget(e.Root, "out/x").error().Message(), "sync does not replace symbolic links: out/x");
  EXPECT_EQ(safeTarget(e.Root, "out").error().Message(), "sync does not replace symbolic links: out");
}

TEST_F(LocalFolder, StageLocalCopiesTheScannedContentOnly) {
  put("a.txt", "alpha");
  auto r = mustScan();
  auto staged = stageLocal(e, {}, "a.txt", transfer, r.Files["a.txt"]);
  ASSERT_TRUE(staged) << staged.error().Message();
  EXPECT_EQ(*vexo::base::ReadFile(*staged), "alpha");
  localFile withSnapshot = r.Files["a.txt"];
  // Nothing exists at this path, so getting it back shows that the disk was not consulted.
  withSnapshot.snapshot = "/elsewhere";
  EXPECT_EQ(*stageLocal(e, {}, "a.txt", transfer, withSnapshot), "/elsewhere");
  // The text grows from 5 to 6 bytes, so the size alone gives the edit away, even where file times
  // are coarse.
  put("a.txt", "edited");
  EXPECT_EQ(stageLocal(e, {}, "a.txt", transfer, r.Files["a.txt"]).error().Message(),
            "a.txt changed before upload; retrying later");
}

TEST_F(LocalFolder, ApplyWritesReplacesAndCreatesFolders) {
  put("old.txt", "old");
  auto r = mustScan();
  // The parent "new" does not exist yet and has to be made. The time is 10^18 ns, which is
  // 2001-09-09 01:46:40 UTC, far enough from now to show that it was really set.
  ASSERT_TRUE(apply(e, {}, "new/deep.txt", stage("fresh"), {}, {.Hash = digest("fresh"), .Size = 5,
                                                                  .Modified = 1'000'000'000'000'000'000}));
  EXPECT_EQ(read("new/deep.txt"), "fresh");
  EXPECT_EQ(vexo::base::Stat(e.Root + "/new/deep.txt")->ModTime.time_since_epoch().count(),
            1'000'000'000'000'000'000);
  ASSERT_TRUE(apply(e, {}, "old.txt", stage("newer"), r.Files["old.txt"], {.Hash = digest("newer"), .Size = 5}));
  EXPECT_EQ(read("old.txt"), "newer");
  ASSERT_TRUE(apply(e, {}, "folder/inner", "", {}, {.Directory = true}));
  EXPECT_TRUE(vexo::base::Stat(e.Root + "/folder/inner")->IsDir);
  ASSERT_TRUE(apply(e, {}, "folder/inner", "", {}, {.Directory = true})) << "an existing folder is fine";
  // The listing would also show a leftover download file in the root.
  EXPECT_EQ(names(e.Root), (std::vector<std::string>{"folder", "new", "old.txt"})) << "no temporary file stays";
}

TEST_F(LocalFolder, ApplyLeavesLocalChangesAlone) {
  put("a.txt", "scanned");
  auto r = mustScan();
  // The scanned entry in r is now out of date, as after a user's save between scan and download.
  put("a.txt", "edited after the scan");
  auto edited = apply(e, {}, "a.txt", stage("remote"), r.Files["a.txt"], {.Hash = digest("remote"), .Size = 6});
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().Message(), "a.txt changed locally before download; retrying later");
  EXPECT_EQ(read("a.txt"), "edited after the scan");

  put("b.txt", "created after the scan");
  // The empty localFile says that the scan saw nothing here, so the file found by the commit must
  // be new and has to stay.
  auto created = apply(e, {}, "b.txt", stage("remote"), {}, {.Hash = digest("remote"), .Size = 6});
  EXPECT_EQ(created.error().Message(), "b.txt changed locally before download; retrying later");
  EXPECT_EQ(read("b.txt"), "created after the scan");
  EXPECT_EQ(names(e.Root), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(LocalFolder, ApplyDefersWhenTheHostRefuses) {
  put("a.txt", "open in a window");
  auto r = mustScan();
  int asked = 0;
  // This host returns its error without ever calling commit, as when the file is open in a window.
  e.Apply = [&](std::stop_token, const std::string& target, const std::function<vexo::base::Result<>()>&) {
    ++asked;
    EXPECT_EQ(target, sep(e.Root + "/a.txt"));
    return vexo::base::Result<>(vexo::base::Fail(vexo::base::Wrap(ErrCanvasOpen, "a.txt")));
  };
  auto res = apply(e, {}, "a.txt", stage("remote"), r.Files["a.txt"], {.Hash = digest("remote"), .Size = 6});
  ASSERT_FALSE(res);
  EXPECT_TRUE(vexo::base::Is(res.error(), ErrCanvasOpen));
  // A deletion asks the host just like a download does.
  EXPECT_TRUE(vexo::base::Is(apply(e, {}, "a.txt", "", r.Files["a.txt"], {.Deleted = true}).error(), ErrCanvasOpen));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(read("a.txt"), "open in a window");
  // Neither the temporary download nor a trash folder is left: the first is cleaned up, the second
  // is made only by the commit.
  EXPECT_EQ(names(e.Root), (std::vector<std::string>{"a.txt"}));
}

TEST_F(LocalFolder, RemoteDeletionsGoToTheTrash) {
  put("docs/a.txt", "keep me");
  put("full/x.txt", "x");
  put("junk/.DS_Store", "finder");
  put("junk/deeper/y.tmp", "tmp");
  ASSERT_TRUE(vexo::base::MkdirAll(e.Root + "/empty"));
  auto r = mustScan();
  ASSERT_TRUE(apply(e, {}, "docs/a.txt", "", r.Files["docs/a.txt"], {.Deleted = true}));
  EXPECT_EQ(read("docs/a.txt"), "<missing>");
  auto stamps = names(e.Root + "/.vellumor/trash");
  ASSERT_EQ(stamps.size(), 1u);
  // The fake clock stands still unless advanced, so the stamp can be predicted, and the later move
  // of "junk" lands in the same trash folder.
  EXPECT_EQ(stamps[0], detail::localStamp(clock.WallNow()));
  EXPECT_EQ(*vexo::base::ReadFile(e.Root + "/.vellumor/trash/" + stamps[0] + "/docs/a.txt"), "keep me");

  ASSERT_TRUE(apply(e, {}, "empty", "", r.Files["empty"], {.Deleted = true}));
  EXPECT_FALSE(*vexo::base::Exists(e.Root + "/empty"));
  // Removing the folder fails because of x.txt, and as that is not an ignored name the folder may
  // not go to the trash either.
  EXPECT_FALSE(apply(e, {}, "full", "", r.Files["full"], {.Deleted = true})) << "a folder with files stays";
  EXPECT_EQ(read("full/x.txt"), "x");
  // Only ignored names lie in it, one of them a level deeper, so the folder is moved to the trash
  // as a whole.
  ASSERT_TRUE(apply(e, {}, "junk", "", r.Files["junk"], {.Deleted = true}));
  EXPECT_FALSE(*vexo::base::Exists(e.Root + "/junk"));
  EXPECT_TRUE(*vexo::base::Exists(e.Root + "/.vellumor/trash/" + stamps[0] + "/junk/.DS_Store"));
  // Deleting what neither the scan nor the commit finds counts as done.
  EXPECT_TRUE(apply(e, {}, "never-there", "", {}, {.Deleted = true}));
}

TEST_F(LocalFolder, TrashIsBoundedByAge) {
  put("a.txt", "1");
  put("b.txt", "2");
  auto r = mustScan();
  ASSERT_TRUE(apply(e, {}, "a.txt", "", r.Files["a.txt"], {.Deleted = true}));
  std::string first = names(e.Root + "/.vellumor/trash")[0];
  // The first trash folder is now 721 hours old against a limit of 720. The trash is trimmed only
  // when something is moved there, hence the second deletion.
  clock.Advance(kTrashMaxAge + std::chrono::hours(1));
  ASSERT_TRUE(apply(e, {}, "b.txt", "", r.Files["b.txt"], {.Deleted = true}));
  auto stamps = names(e.Root + "/.vellumor/trash");
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_NE(stamps[0], first);
}

TEST_F(LocalFolder, ARootReplacedAfterTheScanStopsTheCommit) {
  put("a.txt", "1");
  auto r = mustScan();
  ASSERT_TRUE(vexo::base::Rename(e.Root, top + "/moved"));
  // The new folder has the same path but another identity, which is what checkRoot compares.
  ASSERT_TRUE(vexo::base::MkdirAll(e.Root));
  auto res = apply(e, {}, "n.txt", stage("n"), {}, {.Hash = digest("n"), .Size = 1});
  EXPECT_EQ(res.error().Message(), "sync folder moved or was replaced; retrying later");
  ASSERT_TRUE(vexo::base::RemoveAll(e.Root));
  // A root that is missing altogether fails as well, since its facts cannot be read.
  EXPECT_FALSE(checkRoot(e));
}

}  // namespace
}  // namespace plenith::syncfolder
