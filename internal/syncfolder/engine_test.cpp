/*
 * Drives whole sync runs on simulated devices, mostly a and b, against one shared in-memory store,
 * and checks the reports, folder trees, trash and stored snapshots that result. A typical test
 * edits files on one device, syncs it so that its version becomes the remote head, edits the other
 * device, then syncs that one and looks at the merge. A last sync of b usually follows, because
 * a's merge result reaches b only through the store. Failures are injected at two points: store
 * hooks act around the index write, and an engine's Apply callback stands between a prepared local
 * change and its commit. Tests that reuse an engine after an injected failure clear the hook
 * first, so the following run shows the recovery.
 */
#include "internal/syncfolder/engine.h"

#include <gtest/gtest.h>

#include <set>

#include "internal/syncfolder/chunker.h"
#include "internal/syncfolder/devices_test.h"

namespace plenith::syncfolder {
namespace {

using devtest::hookStore;
using devtest::TwoDevices;
using vexo::base::Result;
namespace fs = std::filesystem;

// The first run finds no index, so it must create the folder ID, the first snapshot (hence the
// empty parent) and the index. The four uploads are notes, notes/one.txt, two.canvas and empty; a
// folder counts as an entry of its own even with nothing in it.
TEST_F(TwoDevices, FirstRunCreatesTheFolderAndASecondDeviceReceivesIt) {
  put("a", "notes/one.txt", "one");
  put("a", "two.canvas", std::string(300000, 'x'));
  ASSERT_TRUE(vexo::base::MkdirAll(devices["a"].root + "/empty"));
  Report r = sync("a");
  EXPECT_EQ(r.Uploaded, 4);  // two files and two folders
  Manifest m = index();
  EXPECT_EQ(m.ID.size(), 32u);
  EXPECT_EQ(r.Head, m.Head);
  Snapshot s = snapshot(m.Head);
  EXPECT_EQ(s.Reason, "sync");
  EXPECT_EQ(s.Parent, "");
  EXPECT_EQ(s.Device, "device-a");
  // The pending record matters only while a publication is unfinished. A leftover one would be
  // there for a later publication to find.
  EXPECT_FALSE(fs::exists(devices["a"].stateDir + "/pending-publication.json"));

  Report rb = sync("b");
  EXPECT_EQ(rb.Downloaded, 4);
  EXPECT_EQ(rb.Uploaded, 0);
  EXPECT_EQ(tree("b"), tree("a"));
  // Nothing changed: nothing is published.
  int64_t before = snapshots();
  // Neither device has edits here, so both runs must leave the snapshot count alone. Publishing on
  // every run would fill the history and make idle devices race each other for the index.
  sync("a");
  sync("b");
  EXPECT_EQ(snapshots(), before);
  // No transfer directory outlives its run.
  auto names = vexo::base::ReadDir(devices["a"].stateDir).value_or(std::vector<std::string>{});
  for (const auto& n : names) EXPECT_FALSE(n.starts_with("transfer-")) << n;
}

// One row per merge case: a common start on both devices, then a change on b (published
// first) and one on a; the row holds a's report after its run and the tree both end with.
struct mergeCase {
  const char* name;
  // A null function means that side makes no change, which gives the one-sided rows.
  std::function<void(TwoDevices&)> remoteChange, localChange;
  // Only Uploaded, Downloaded and Conflicts are compared with this; Waiting must be 0 in each row
  // and Head must match the index.
  Report want;
  std::map<std::string, std::string> tree;  // "C" stands for the conflict name of f.txt, "C:n" of n.txt
  // File contents, not paths, that a's trash must hold after the run.
  std::vector<std::string> trashA;
};

// The rows fix who keeps the path. When both sides edit, the remote version keeps f.txt and the
// local one moves to a conflict copy. When one side deletes and the other edits, the path stays
// deleted and the edit survives as a conflict copy, whichever side made it. Equal results on both
// sides, two deletions included, count as nothing to transfer and no conflict.
TEST_F(TwoDevices, MergeTable) {
  // A conflict copy raises Conflicts but not Uploaded. In "both edit" the remote text written to
  // f.txt is the one download; in "edited here, deleted there" the applied deletion is the
  // download, and the local text goes to the trash as well as into the copy.
  std::vector<mergeCase> cases = {
      {"only local edit", nullptr, [](TwoDevices& t) { t.put("a", "f.txt", "local"); }, {.Uploaded = 1},
       {{"f.txt", "local"}}, {}},
      {"only remote edit", [](TwoDevices& t) { t.put("b", "f.txt", "remote"); }, nullptr, {.Downloaded = 1},
       {{"f.txt", "remote"}}, {}},
      {"same edit on both", [](TwoDevices& t) { t.put("b", "f.txt", "same"); },
       [](TwoDevices& t) { t.put("a", "f.txt", "same"); }, {}, {{"f.txt", "same"}}, {}},
      {"both deleted", [](TwoDevices& t) { t.del("b", "f.txt"); }, [](TwoDevices& t) { t.del("a", "f.txt"); }, {},
       {}, {}},
      {"both edit", [](TwoDevices& t) { t.put("b", "f.txt", "remote"); },
       [](TwoDevices& t) { t.put("a", "f.txt", "local"); }, {.Downloaded = 1, .Conflicts = 1},
       {{"f.txt", "remote"}, {"C", "local"}}, {}},
      {"deleted here, edited there", [](TwoDevices& t) { t.put("b", "f.txt", "remote"); },
       [](TwoDevices& t) { t.del("a", "f.txt"); }, {.Conflicts = 1}, {{"C", "remote"}}, {}},
      {"edited here, deleted there", [](TwoDevices& t) { t.del("b", "f.txt"); },
       [](TwoDevices& t) { t.put("a", "f.txt", "local"); }, {.Downloaded = 1, .Conflicts = 1}, {{"C", "local"}},
       {"local"}},
      {"remote deletion", [](TwoDevices& t) { t.del("b", "f.txt"); }, nullptr, {.Downloaded = 1}, {}, {"start"}},
      {"local deletion", nullptr, [](TwoDevices& t) { t.del("a", "f.txt"); }, {.Uploaded = 1}, {}, {}},
      {"only the time changed here", nullptr,
       [](TwoDevices& t) {
         // Moves the modification time an hour ahead with the content untouched. The expected
         // report is empty, so a new time alone must not count as an edit; otherwise touching a
         // file could create conflicts.
         fs::last_write_time(t.devices["a"].root + "/f.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
       },
       {}, {{"f.txt", "start"}}, {}},
      {"created on both, differently", [](TwoDevices& t) { t.put("b", "n.txt", "remote"); },
       [](TwoDevices& t) { t.put("a", "n.txt", "local"); }, {.Downloaded = 1, .Conflicts = 1},
       {{"f.txt", "start"}, {"n.txt", "remote"}, {"C:n", "local"}}, {}},
      {"created on both, the same", [](TwoDevices& t) { t.put("b", "n.txt", "same"); },
       [](TwoDevices& t) { t.put("a", "n.txt", "same"); }, {}, {{"f.txt", "start"}, {"n.txt", "same"}}, {}},
      {"a folder created there", [](TwoDevices& t) { t.put("b", "d/e/x.txt", "x"); }, nullptr, {.Downloaded = 3},
       {{"f.txt", "start"}, {"d", "/"}, {"d/e", "/"}, {"d/e/x.txt", "x"}}, {}},
  };
  for (const mergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is already set up when the test body starts, so it is torn down first. Each row
    // then begins with an empty store and new devices, and no base state or snapshot carries over
    // from the row before.
    TearDown();
    SetUp();
    put("a", "f.txt", "start");
    sync("a");
    sync("b");
    if (c.remoteChange) {
      c.remoteChange(*this);
      // b publishes before a runs, so a meets this change as the remote head and all the merging
      // happens in a's run.
      sync("b");
    }
    if (c.localChange) c.localChange(*this);
    Report r = sync("a");
    EXPECT_EQ(r.Uploaded, c.want.Uploaded);
    EXPECT_EQ(r.Downloaded, c.want.Downloaded);
    EXPECT_EQ(r.Conflicts, c.want.Conflicts);
    EXPECT_EQ(r.Waiting, 0);
    // Holds for rows where a publishes nothing too: the report then names the head that a read
    // from the store.
    EXPECT_EQ(r.Head, index().Head);
    sync("b");
    std::map<std::string, std::string> want;
    for (const auto& [key, v] : c.tree) {
      std::string k = key;
      if (k.starts_with("C")) {
        // Turns a placeholder key into the real path, since the tag in a conflict name is not
        // known in advance. "C" has length 1 and gives the stem "f"; "C:n" gives substr(2), which
        // is "n", and so matches "n (conflict ...).txt". If a has no such file, k stays "C" and
        // the suffix check below fails.
        std::string stem = k.size() > 2 ? k.substr(2) : "f";
        for (const auto& [p, _] : tree("a")) {
          if (p.starts_with(stem + " (conflict ")) k = p;
        }
        EXPECT_TRUE(k.ends_with(").txt")) << k;
      }
      want[k] = v;
    }
    EXPECT_EQ(tree("a"), want);
    EXPECT_EQ(tree("b"), want);
    EXPECT_EQ(trash("a"), c.trashA);
  }
}

// A conflict name depends on the path, the device and the two versions, so a repeated merge
// arrives at the same name instead of adding another copy. The tag is eight characters long, as
// the length comparison shows.
TEST_F(TwoDevices, ConflictCopyNamesAreStableAndSkipTakenNames) {
  Entry a{.Hash = std::string(64, 'a')}, b{.Hash = std::string(64, 'b')};
  std::string n = conflictName("dir/file.canvas", "dev", a, b);
  EXPECT_TRUE(n.starts_with("dir/file (conflict ") && n.ends_with(").canvas")) << n;
  EXPECT_EQ(n.size(), std::string("dir/file (conflict 12345678).canvas").size());
  EXPECT_EQ(n, conflictName("dir/file.canvas", "dev", a, b));
  EXPECT_NE(n, conflictName("dir/file.canvas", "other", a, b));
  // The dot belongs to the folder v.1, not to the file. Looking for the extension in the whole
  // path would split it after "v" and put the copy in another place.
  EXPECT_EQ(conflictName("v.1/README", "d", a, b).find("v (conflict"), std::string::npos);
  // A name that starts with its only dot is treated as all extension, so the stem is empty and the
  // result begins with a space.
  EXPECT_TRUE(conflictName(".hidden", "d", a, b).starts_with(" (conflict "));

  put("a", "f.txt", "start");
  sync("a");
  sync("b");
  put("b", "f.txt", "remote");
  sync("b");
  put("a", "f.txt", "local");
  // The conflict name, and its first counter, already hold other files.
  Entry local{.Hash = digest("local")}, remote{.Hash = digest("remote")};
  // The local version is passed first and the remote one second, as the merge on a does; the name
  // is computed here so that the test can occupy it beforehand.
  std::string c = conflictName("f.txt", "device-a", local, remote);
  put("a", c, "someone else's");
  // The counter goes after the extension. With the plain name and "-1" taken, the copy must land
  // on "-2", and neither occupied file may be overwritten.
  put("a", c + "-1", "another");
  Report r = sync("a");
  EXPECT_EQ(r.Conflicts, 1);
  EXPECT_EQ(read("a", c), "someone else's");
  EXPECT_EQ(read("a", c + "-1"), "another");
  EXPECT_EQ(read("a", c + "-2"), "local");
  EXPECT_EQ(read("a", "f.txt"), "remote");
  sync("b");
  EXPECT_EQ(tree("b"), tree("a"));
}

// A path cannot be a file and a folder at once, so a conflict copy does not settle each case. A
// local folder against a changed remote file stops the run, while a locally edited file against a
// remote folder can still move aside.
TEST_F(TwoDevices, FolderAgainstFile) {
  put("a", "x", "file");
  sync("a");
  sync("b");
  // A folder here where the file changed there: nothing moves until one side is renamed.
  put("b", "x", "edited there");
  sync("b");
  del("a", "x");
  put("a", "x/mine.txt", "mine");
  // The run must fail before touching anything: the file inside the local folder is checked right
  // after.
  EXPECT_EQ(failing("a"), "folder structure conflicts at x; rename one side before syncing");
  EXPECT_EQ(read("a", "x/mine.txt"), "mine");
  del("a", "x");
  // Puts back the exact content of the base state. Local and base are then equal, so only the
  // remote edit is left and it comes in without a conflict.
  put("a", "x", "file");
  sync("a");
  EXPECT_EQ(read("a", "x"), "edited there");

  // The file edited here where it became a folder there: the edit survives as a conflict copy
  // and the folder takes the path.
  del("b", "x");
  put("b", "x/inner.txt", "in a folder");
  sync("b");
  put("a", "x", "edited here");
  Report r = sync("a");
  EXPECT_EQ(r.Conflicts, 1);
  EXPECT_EQ(read("a", "x/inner.txt"), "in a folder");
  sync("b");
  EXPECT_EQ(tree("a"), tree("b"));
  // Compares contents rather than paths, because the conflict copy's name carries a tag. The "/"
  // is the value tree gives for a folder, here x itself.
  std::set<std::string> contents;
  for (const auto& [p, v] : tree("a")) contents.insert(v);
  EXPECT_EQ(contents, (std::set<std::string>{"/", "in a folder", "edited here"}));
}

// A change the host refuses with ErrCanvasOpen is counted as waiting and does not hold up the
// other files or fail the run.
TEST_F(TwoDevices, AnOpenCanvasWaitsAndComesInOnTheNextRun) {
  put("a", "open.canvas", "v1");
  put("a", "other.txt", "v1");
  sync("a");
  sync("b");
  put("b", "open.canvas", "v2");
  put("b", "other.txt", "v2");
  sync("b");
  bool refuse = true;
  // The engine hands over the finished change as commit; returning without calling it leaves the
  // file as it was.
  eng("a").Apply = [&](std::stop_token, const std::string& target, const std::function<Result<>()>& commit) -> Result<> {
    if (refuse && target.ends_with("open.canvas")) return vexo::base::Fail(ErrCanvasOpen);
    return commit();
  };
  Report r = sync("a");
  EXPECT_EQ(r.Waiting, 1);
  EXPECT_EQ(r.Downloaded, 1);
  EXPECT_EQ(read("a", "open.canvas"), "v1");
  EXPECT_EQ(read("a", "other.txt"), "v2");
  refuse = false;
  // The waiting file must still have v1 as its base. Had the base moved to v2, the unchanged v1 on
  // disk would look like a local edit of v2 and be published over it. With base v1 the second run
  // sees a plain remote change: one download, no conflict.
  r = sync("a");
  EXPECT_EQ(r.Waiting, 0);
  EXPECT_EQ(r.Downloaded, 1);
  EXPECT_EQ(r.Conflicts, 0);
  EXPECT_EQ(read("a", "open.canvas"), "v2");
}

// The same refusal that only makes a plain remote change wait is an error when the path is in
// conflict. Here both versions have to be kept, and the local text must still be in place after
// the failed run.
TEST_F(TwoDevices, AConflictCopyRefusedByTheHostEndsTheRun) {
  put("a", "f.canvas", "start");
  sync("a");
  sync("b");
  put("b", "f.canvas", "remote");
  sync("b");
  put("a", "f.canvas", "local");
  eng("a").Apply = [&](std::stop_token, const std::string&, const std::function<Result<>()>&) -> Result<> {
    return vexo::base::Fail(ErrCanvasOpen);
  };
  Report r;
  auto ok = syncfolder::Run(eng("a"), {}, false, r);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(vexo::base::Is(ok.error(), ErrCanvasOpen));
  EXPECT_EQ(read("a", "f.canvas"), "local");
  eng("a").Apply = nullptr;
  r = sync("a");
  EXPECT_EQ(r.Conflicts, 1);
  sync("b");
  EXPECT_EQ(tree("a"), tree("b"));
  // Two entries mean f.canvas and one conflict copy, so the retry did not leave a second copy
  // behind.
  EXPECT_EQ(tree("a").size(), 2u);
}

// A file written after the scan, while its remote version is on the way, is never
// overwritten: the change waits for the next run, which keeps both versions.
TEST_F(TwoDevices, ANewerLocalFileIsNeverOverwritten) {
  put("a", "f.txt", "start");
  sync("a");
  sync("b");
  put("b", "f.txt", "remote");
  sync("b");
  // Writes the file after the scan and just before the commit, the latest moment a user's edit can
  // slip in. The commit must notice that the file is no longer the scanned one and refuse; the
  // hook itself passes that error on.
  eng("a").Apply = [&](std::stop_token, const std::string&, const std::function<Result<>()>& commit) -> Result<> {
    put("a", "f.txt", "written meanwhile");
    return commit();
  };
  Report r;
  auto ok = syncfolder::Run(eng("a"), {}, false, r);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(ok.error().Message().ends_with("; retrying later")) << ok.error().Message();
  EXPECT_EQ(read("a", "f.txt"), "written meanwhile");
  eng("a").Apply = nullptr;
  // The failed run must not have recorded "remote" as the base. The merge now sees base "start",
  // local "written meanwhile" and remote "remote", which is an edit on both sides, so one conflict
  // is expected.
  r = sync("a");
  EXPECT_EQ(r.Conflicts, 1);
  sync("b");
  EXPECT_EQ(tree("a"), tree("b"));
  std::set<std::string> contents;
  for (const auto& [p, v] : tree("a")) contents.insert(v);
  EXPECT_EQ(contents, (std::set<std::string>{"remote", "written meanwhile"}));
}

// A crash after the publication and before state.json was saved: the next run repeats the
// merge from the old base and loses nothing, local edits made meanwhile included.
TEST_F(TwoDevices, ACrashMidApplyRepeatsTheMergeSafely) {
  put("a", "f.txt", "start");
  put("a", "g.txt", "start");
  sync("a");
  sync("b");
  put("b", "f.txt", "remote");
  put("b", "g.txt", "remote");
  sync("b");
  put("a", "h.txt", "new here");
  std::string statePath = devices["a"].stateDir + "/state.json";
  // Kept so that the state from before the run can be put back, as if the new one had never
  // reached the disk.
  std::string old = *vexo::base::ReadFile(statePath);
  int applied = 0;
  // The first commit succeeds and the second fails, which leaves one of f.txt and g.txt updated
  // and the other still at "start". By then h.txt is already published, since local writes come
  // after the publication.
  eng("a").Apply = [&](std::stop_token, const std::string&, const std::function<Result<>()>& commit) -> Result<> {
    if (applied++ > 0) return vexo::base::Fail(vexo::base::NewError("power lost"));
    return commit();
  };
  Report r;
  (void)syncfolder::Run(eng("a"), {}, false, r);
  ASSERT_TRUE(vexo::base::WriteFileAtomic(statePath, old));  // the crash took state.json's update
  eng("a").Apply = nullptr;
  put("a", "h.txt", "edited after the crash");
  // Merges from the old base. The file already updated equals the remote one and needs nothing;
  // the other still equals its base and is downloaded. h.txt is missing from the base, so it
  // counts as created on both sides with different content.
  r = sync("a");
  sync("b");
  EXPECT_EQ(tree("a"), tree("b"));
  // Without the saved base, the published h.txt and the later edit are two versions: both stay.
  Entry edit{.Hash = digest("edited after the crash")}, published{.Hash = digest("new here")};
  EXPECT_EQ(tree("a"), (std::map<std::string, std::string>{
                           {"f.txt", "remote"},
                           {"g.txt", "remote"},
                           {"h.txt", "new here"},
                           {conflictName("h.txt", "device-a", edit, published), "edited after the crash"}}));
}

// The index write fails after the snapshot has been stored. The retry must arrive at the same
// snapshot ID, which works only if the creation time, being part of the content, is also the same.
TEST_F(TwoDevices, ARepeatedPublicationWritesTheSameSnapshot) {
  put("a", "f.txt", "start");
  sync("a");
  put("a", "f.txt", "changed");
  store->failIndex = 1;
  EXPECT_EQ(failing("a"), "connection reset");
  EXPECT_TRUE(fs::exists(devices["a"].stateDir + "/pending-publication.json"));
  int64_t written = snapshots();
  // One snapshot for "start" and one for "changed": the second exists although the index does not
  // point to it yet.
  EXPECT_EQ(written, 2);
  std::set<std::string> before;
  for (const auto& [k, v] : memory->Objects()) {
    if (k.starts_with(kSnapshotsPrefix)) before.insert(k.substr(kSnapshotsPrefix.size()));
  }
  Report r = sync("a");  // later: the pending record keeps the creation time
  // A new creation time would have changed the ID and left a third snapshot in the store.
  EXPECT_EQ(snapshots(), written);
  EXPECT_TRUE(before.contains(r.Head));  // the very snapshot the failed attempt wrote
  EXPECT_EQ(snapshot(r.Head).Files.at("f.txt").Hash, digest("changed"));
  EXPECT_FALSE(fs::exists(devices["a"].stateDir + "/pending-publication.json"));
}

// A manual run publishes even when no file changed: the new snapshot has the same table as its
// parent and nothing is uploaded. Spaces around the given name are removed.
TEST_F(TwoDevices, ManualSnapshotsAndSnapshotChecks) {
  put("a", "f.txt", "start");
  Report first = sync("a");
  Report r = sync("a", true, "  before the trip ");
  ASSERT_NE(r.Head, first.Head);
  Snapshot s = snapshot(r.Head);
  EXPECT_EQ(s.Reason, "manual");
  EXPECT_EQ(s.Name, "before the trip");
  EXPECT_EQ(s.Parent, first.Head);
  EXPECT_EQ(s.Files, snapshot(first.Head).Files);
  EXPECT_EQ(r.Uploaded, 0);

  Engine& fresh = fork("b");
  std::string folder = index().ID;
  EXPECT_TRUE(readSnapshot(fresh, {}, r.Head, folder));
  EXPECT_EQ(readSnapshot(fresh, {}, "zz", folder).error().Message(), "invalid snapshot ID");
  // A snapshot belongs to one folder, so a valid ID read on behalf of another folder ID is
  // refused.
  EXPECT_EQ(readSnapshot(fresh, {}, r.Head, "other").error().Message(), "invalid snapshot metadata");
  // Altered bytes, and a parent naming the snapshot itself.
  std::string bytes = memory->Objects().at(std::string(kSnapshotsPrefix) + r.Head);
  // Replaces one letter of the stored name, "before" becoming "Before". The length stays the same
  // and the text is still readable, so it is the checksum that has to catch the change.
  bytes[bytes.find("before")] = 'B';
  vexo::base::StringReader altered(bytes);
  ASSERT_TRUE(memory->Write({}, std::string(kSnapshotsPrefix) + r.Head, altered, int64_t(bytes.size()), "*"));
  EXPECT_EQ(readSnapshot(fresh, {}, r.Head, folder).error().Message(), "snapshot checksum mismatch");
}

// With three lost races the fourth attempt publishes; with four, each permitted attempt has lost
// and the run gives up with an error. The pair 3 and 4 marks the exact limit set by
// kPublishAttempts.
TEST_F(TwoDevices, TheRaceRuleGivesUpAfterFourLostPublications) {
  put("a", "f.txt", "start");
  sync("a");
  for (int races : {3, 4}) {
    SCOPED_TRACE(races);
    put("a", "f.txt", "edit " + std::to_string(races));
    int left = races;
    store->beforeIndex = [&] {
      // left counts the races still to be lost. Starting at 3, the calls see 3, 2, 1 and then 0,
      // so the fourth index write meets an unchanged ETag.
      if (left-- <= 0) return;
      // Another device republishes the index: same bytes, a new ETag.
      std::string bytes = memory->Objects().at(std::string(kIndexKey));
      vexo::base::StringReader body(bytes);
      ASSERT_TRUE(memory->Write({}, std::string(kIndexKey), body, int64_t(bytes.size()), "*"));
    };
    if (races == 3) {
      Report r = sync("a");
      // The file counts once although the run started over three times, so the counts of lost
      // attempts must not add up in the report.
      EXPECT_EQ(r.Uploaded, 1);
      EXPECT_EQ(snapshot(index().Head).Files.at("f.txt").Hash, digest("edit 3"));
    } else {
      EXPECT_EQ(failing("a"), "remote folder kept changing; sync will retry shortly");
    }
    // The hook refers to left, which ends with this loop pass, so it must be gone before the next
    // index write.
    store->beforeIndex = nullptr;
  }
}

// Both devices start without an index. When b creates it first, a's own creation must lose; a then
// starts over and merges into b's folder instead of replacing it.
TEST_F(TwoDevices, TwoFirstPublicationsAtOnceAdoptOneFolder) {
  put("a", "mine.txt", "a");
  put("b", "theirs.txt", "b");
  put("a", "both.txt", "same");
  put("b", "both.txt", "same");
  bool once = true;
  store->beforeIndex = [&] {
    if (!once) return;
    once = false;
    store->beforeIndex = nullptr;
    sync("b");  // b creates the index first
  };
  Report r = sync("a");
  // mine.txt goes up and theirs.txt comes down. both.txt is equal on both sides, so it is neither
  // transferred nor a conflict, although neither device has a base for it.
  EXPECT_EQ(r.Uploaded, 1);
  EXPECT_EQ(r.Downloaded, 1);
  EXPECT_EQ(r.Conflicts, 0);
  sync("b");
  EXPECT_EQ(tree("a"), tree("b"));
  EXPECT_EQ(tree("a").size(), 3u);
}

// The planted state names another connection and claims that same.txt was deleted. It must be
// replaced by a fresh base, so files existing on both sides are compared directly: equal ones are
// adopted and differing ones become a conflict.
TEST_F(TwoDevices, StateOfAnotherConnectionIsIgnored) {
  put("a", "same.txt", "same");
  put("a", "differs.txt", "a's");
  sync("a");
  put("b", "same.txt", "same");
  put("b", "differs.txt", "b's");
  diskState other{.Identity = "https://elsewhere/bucket/", .ID = "x", .Files = {{"same.txt", {.Deleted = true}}}};
  ASSERT_TRUE(atomicJSON(devices["b"].stateDir + "/state.json", other));
  Report r = sync("b");
  EXPECT_EQ(r.Conflicts, 1);
  EXPECT_EQ(r.Transfer.UploadedChunks, 1);  // only b's differing version
  EXPECT_EQ(read("b", "same.txt"), "same");
  EXPECT_EQ(read("b", "differs.txt"), "a's");
  sync("a");
  EXPECT_EQ(tree("a"), tree("b"));
}

// A deletion has to be an explicit record in the remote table. A path that is in a's base but
// simply absent from the remote table is treated as damage: the run fails, keeps the local file
// and publishes nothing.
TEST_F(TwoDevices, AnIndexThatLostAPathDeletesNothing) {
  put("a", "keep.txt", "keep");
  put("a", "other.txt", "other");
  sync("a");
  sync("b");
  // A damaged publication: the table without keep.txt and without its deletion record.
  Manifest next = index();
  Snapshot head = snapshot(next.Head);
  head.Files.erase("keep.txt");
  put("b", "other.txt", "changed");
  // The index and its snapshot get the same shortened table, so they agree with each other and the
  // loss shows only against a's base.
  next.Files = head.Files;
  Engine& b = eng("b");
  auto id = writeSnapshot(b, {}, next, next.Head, "", "sync", SyncTime(std::chrono::seconds(5)));
  ASSERT_TRUE(id);
  next.Head = *id;
  std::string bytes = EncodeIndex(next);
  vexo::base::StringReader body(bytes);
  ASSERT_TRUE(memory->Write({}, std::string(kIndexKey), body, int64_t(bytes.size()), "*"));
  std::string before = index().Head;
  EXPECT_EQ(failing("a"), "remote folder index lost keep.txt without a deletion record; local files were kept");
  EXPECT_EQ(read("a", "keep.txt"), "keep");
  EXPECT_EQ(index().Head, before);
}

TEST_F(TwoDevices, RemoteIndexErrors) {
  put("a", "f.txt", "x");
  sync("a");
  Manifest m = index();
  struct row {
    std::string bytes, want;
  };
  // Each row breaks a different check: parsing, format version, form of the head ID, agreement
  // between the index's own table and the snapshot's, and the folder ID stored in the snapshot.
  // The wanted text is compared as a prefix, since the parse error goes on with details.
  std::vector<row> rows = {
      {"{", "invalid remote folder index: "},
      {R"({"version":1,"id":")" + m.ID + R"(","head":")" + m.Head + "\"}",
       "the remote folder has an unsupported sync format"},
      {R"({"version":2,"id":")" + m.ID + R"(","head":"ABC"})", "remote snapshot index has no valid current snapshot"},
      {R"({"version":2,"id":")" + m.ID + R"(","head":")" + m.Head + R"(","files":{}})",
       "current snapshot disagrees with the folder index"},
      {R"({"version":2,"id":"other","head":")" + m.Head + "\"}", "invalid snapshot metadata"},
  };
  for (const row& r : rows) {
    vexo::base::StringReader body(r.bytes);
    ASSERT_TRUE(memory->Write({}, std::string(kIndexKey), body, int64_t(r.bytes.size()), "*"));
    Engine& fresh = fork("b");
    auto got = remote(fresh, {});
    ASSERT_FALSE(got) << r.bytes;
    EXPECT_TRUE(got.error().Message().starts_with(r.want)) << got.error().Message();
  }
  // The state of a folder that now has a different ID.
  std::string bytes = EncodeIndex(m);
  vexo::base::StringReader body(bytes);
  ASSERT_TRUE(memory->Write({}, std::string(kIndexKey), body, int64_t(bytes.size()), "*"));
  diskState s = *state(eng("a"));
  // Only the folder ID changes; the connection identity still matches. So the state is not
  // discarded as in the case of another connection, and the mismatch must stop the run instead of
  // merging two unrelated folders.
  s.ID = "another";
  ASSERT_TRUE(atomicJSON(devices["a"].stateDir + "/state.json", s));
  EXPECT_EQ(failing("a"), "remote folder identity changed; reconnect this folder");
}

// One sync and 59 manual snapshots give 60, read as three pages of 20. The cursor is the ID of the
// first snapshot on the page, and Next is the parent of the last one, so pages neither overlap nor
// leave gaps; the 60 distinct IDs confirm it.
TEST_F(TwoDevices, HistoryPagesAndRestore) {
  put("a", "deep/er/f.txt", "v0");
  sync("a");
  for (int i = 1; i < 60; ++i) {
    Report r;
    ASSERT_TRUE(createSnapshot(eng("a"), {}, "n" + std::to_string(i), r));
  }
  std::vector<std::string> ids;
  std::string cursor;
  for (int page = 0; page < 3; ++page) {
    auto p = listSnapshots(eng("a"), {}, cursor, 20);
    ASSERT_TRUE(p) << p.error().Message();
    ASSERT_EQ(p->Snapshots.size(), 20u);
    for (const SnapshotInfo& i : p->Snapshots) ids.push_back(i.ID);
    EXPECT_EQ(p->Snapshots.front().ID, page == 0 ? index().Head : cursor);
    EXPECT_EQ(p->Next, page < 2 ? p->Snapshots.back().Parent : "");
    cursor = p->Next;
  }
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 60u);
  // Both values lie just outside the range 1 to 100 and fall back to the default instead of
  // failing.
  for (int64_t limit : {0, 101}) EXPECT_EQ(listSnapshots(eng("a"), {}, "", limit)->Snapshots.size(), 25u);
  auto info = listSnapshots(eng("a"), {}, "", 1)->Snapshots.front();
  EXPECT_EQ(info.Name, "n59");
  // The folders deep and deep/er are in the tree too but are not counted as files.
  EXPECT_EQ(info.FileCount, 1);
  Report r;
  EXPECT_EQ(createSnapshot(eng("a"), {}, std::string(257, 'x'), r).error().Message(),
            "snapshot name must be at most 256 bytes");

  // The file's folders are gone on both sides; the restore brings them back.
  std::string first = ids.back();
  del("a", "deep");
  sync("a");
  sync("b");
  r = {};
  auto ok = restoreFile(eng("a"), {}, first, "deep/er/f.txt", r);
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(read("a", "deep/er/f.txt"), "v0");
  EXPECT_EQ(snapshot(index().Head).Reason, "restore");
  EXPECT_EQ(snapshot(index().Head).Name, "Restore f.txt");
  sync("b");
  EXPECT_EQ(tree("b"), tree("a"));
  EXPECT_EQ(restoreFile(eng("a"), {}, first, "missing.txt", r).error().Message(),
            "this snapshot does not contain the selected file");
  EXPECT_EQ(restoreFile(eng("a"), {}, first, "../x", r).error().Message(), "invalid restore path");
  put("a", "deep/er/f.txt", "v1");
  // A restore has one file to write, so a refusal is returned as an error instead of being counted
  // as waiting, and the local v1 stays in place.
  eng("a").Apply = [](std::stop_token, const std::string&, const std::function<Result<>()>&) -> Result<> {
    return vexo::base::Fail(ErrCanvasOpen);
  };
  ok = restoreFile(eng("a"), {}, first, "deep/er/f.txt", r);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(vexo::base::Is(ok.error(), ErrCanvasOpen));
  EXPECT_EQ(read("a", "deep/er/f.txt"), "v1");
}

// A run stopped while it uploads or while it applies leaves no temporary file and no
// half-applied change, and the next run completes.
TEST_F(TwoDevices, CancellationLeavesNothingHalfDone) {
  // The first two values are matched against the start of the progress text; "apply" instead uses
  // the commit counter below to stop in the middle of the local writes.
  for (std::string when : {"Uploading", "Downloading", "apply"}) {
    SCOPED_TRACE(when);
    TearDown();
    SetUp();
    put("b", "seed.txt", "seed");
    sync("b");
    // Each file has its own letter and size, so no two share their content and each needs its own
    // transfer.
    for (int i = 0; i < 3; ++i) put("b", "remote" + std::to_string(i) + ".bin", std::string(200000 + i, char('r' + i)));
    sync("b");
    for (int i = 0; i < 3; ++i) put("a", "local" + std::to_string(i) + ".bin", std::string(300000 + i, char('l' + i)));
    std::stop_source stop;
    eng("a").Progress = [&](const std::string& what) {
      if (what.starts_with(when)) stop.request_stop();
    };
    int commits = 0;
    if (when == "apply") {
      eng("a").Apply = [&](std::stop_token, const std::string&, const std::function<Result<>()>& commit) -> Result<> {
        // The stop is requested just before the second commit, which is still carried out or
        // refused as a whole. The first file may already be in place, so the check for remote0.bin
        // below leaves this case out.
        if (++commits == 2) stop.request_stop();
        return commit();
      };
    }
    Report r;
    auto ok = run(eng("a"), stop.get_token(), false, "", false, r);
    ASSERT_FALSE(ok);
    EXPECT_TRUE(vexo::base::Is(ok.error(), ErrCancelled)) << ok.error().Message();
    eng("a").Progress = nullptr;
    eng("a").Apply = nullptr;
    // The folder must hold no temporary file, or the next scan could take it for a user's file and
    // publish it.
    for (const auto& [p, v] : tree("a")) EXPECT_FALSE(p.find(".vellumor-") != std::string::npos) << p;
    auto names = vexo::base::ReadDir(devices["a"].stateDir).value_or(std::vector<std::string>{});
    for (const auto& n : names) EXPECT_FALSE(n.starts_with("transfer-")) << n;
    if (when != "apply") {
      EXPECT_FALSE(fs::exists(devices["a"].root + "/remote0.bin"));
    }
    sync("a");
    sync("b");
    EXPECT_EQ(tree("a"), tree("b"));
    // seed.txt, three remote files and three local ones; a conflict copy from the interrupted run
    // would raise the number.
    EXPECT_EQ(tree("a").size(), 7u);
  }
}

}  // namespace
}  // namespace plenith::syncfolder
