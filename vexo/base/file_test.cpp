/*
 * Runs the portable file layer on real files: atomic writes, capped reads, renames, identities,
 * listings, cleanup of temporaries, locks and the retry helper. FileTest gives a test its own
 * temporary folder, and many tests compare both a file's content and the folder's exact listing,
 * so a leftover temporary shows up as a failure. Write failures are injected through hooks in
 * WriteOptions, which run at named steps of a write. The background sweep is made visible by a
 * counting file system put in scope, and its notion of age is steered by a fake clock.
 */
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace vexo::base {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = MkdirTemp("", "vexo-file-test-");
    // A fatal failure here makes gtest skip the test body, so the tests can rely on dir_ being
    // set.
    ASSERT_TRUE(dir) << dir.error().Message();
    dir_ = *dir;
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and dir_ is then still empty; there is no folder to
    // remove.
    if (!dir_.empty()) {
      EXPECT_TRUE(RemoveAll(dir_));
    }
  }

  std::string P(std::string_view name) const { return JoinPath(dir_, name); }

  std::string Read(const std::string& path) const {
    auto r = ReadFile(path);
    // ASSERT macros return without a value, so they cannot be used in a function that returns a
    // string. The marker returned below makes the caller's comparison fail as well.
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : std::string("<error>");
  }

  std::vector<std::string> Names() const { return ReadDir(dir_).value(); }

  std::string dir_;
};

TEST_F(FileTest, AtomicWriteCreatesAndReplaces) {
  std::string target = P("a.json");
  ASSERT_TRUE(WriteFileAtomic(target, "first"));
  EXPECT_EQ(Read(target), "first");
  ASSERT_TRUE(WriteFileAtomic(target, "second, longer"));
  EXPECT_EQ(Read(target), "second, longer");
  ASSERT_TRUE(WriteFileAtomic(target, ""));
  EXPECT_EQ(Read(target), "");
  EXPECT_EQ(Stat(target)->Size, 0);
  // No temporary file is left behind.
  EXPECT_THAT(Names(), ElementsAre("a.json"));
}

TEST_F(FileTest, StreamingWriterCommitsWholeOrNothing) {
  std::string target = P("canvas");
  ASSERT_TRUE(WriteFileAtomic(target, "old"));

  std::string expected;
  {
    auto w = NewAtomicWriter(target);
    ASSERT_TRUE(w) << w.error().Message();
    // Small pieces, one beyond the buffer and pieces after it.
    for (int i = 0; i < 1000; ++i) {
      // The pieces "0," to "999," add up to 10*2 + 90*3 + 900*4 = 3890 bytes, so they differ in
      // length and do not line up with round block sizes.
      std::string piece = fmt::format("{},", i);
      expected += piece;
      ASSERT_TRUE((*w)->Write(piece));
    }
    std::string big(200 * 1024, 'x');
    // The expected text grows in the order of the writes. A big piece sent straight to the file
    // ahead of smaller ones still waiting in a buffer would show up in the final comparison.
    expected += big;
    ASSERT_TRUE((*w)->Write(big));
    expected += "end";
    ASSERT_TRUE((*w)->Write("end"));
    // Until Commit, readers of the target see the old content, and the folder holds two names: the
    // target and the writer's temporary.
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names().size(), 2u);
    ASSERT_TRUE((*w)->Commit());
    // The writer reports the target's path after the commit, not the name of its temporary.
    EXPECT_EQ((*w)->Path(), target);
  }
  EXPECT_EQ(Read(target), expected);

  {
    auto w = NewAtomicWriter(target);
    ASSERT_TRUE(w);
    // Leaving the scope destroys the writer uncommitted. Its temporary must go with it, although
    // data was already written, and the target keeps the content of the earlier commit.
    ASSERT_TRUE((*w)->Write(std::string(100 * 1024, 'y')));
    // Dropped without Commit.
  }
  EXPECT_EQ(Read(target), expected);
  EXPECT_THAT(Names(), ElementsAre("canvas"));
}

TEST_F(FileTest, FailedStepLeavesOldFileAndNoTemporary) {
  std::string target = P("doc.txt");
  const std::string_view steps[] = {"creating temporary file", "writing", "setting permissions",
                                    "flushing", "closing", "replacing"};
  for (std::string_view failAt : steps) {
    SCOPED_TRACE(failAt);
    // Written without the hook, so a round starts from a known old file whatever the round before
    // it did.
    ASSERT_TRUE(WriteFileAtomic(target, "old content"));
    WriteOptions opts;
    std::vector<std::string> seen;
    opts.StepHook = [&](std::string_view step) -> Result<> {
      // The name is recorded before the failure is raised. The last recorded name being failAt
      // therefore shows that no later step was announced after the failure.
      seen.emplace_back(step);
      if (step == failAt) return Fail(NewError("injected"));
      return {};
    };
    auto r = WriteFileAtomic(target, "new content", opts);
    ASSERT_FALSE(r);
    // The error text is built from the outside in: the operation with its path, then the step,
    // then the cause.
    EXPECT_EQ(r.error().Message(), fmt::format("vexo: writing {}: {}: injected", target, failAt));
    EXPECT_EQ(seen.back(), failAt);
    EXPECT_EQ(Read(target), "old content");
    EXPECT_THAT(Names(), ElementsAre("doc.txt"));
  }
}

TEST_F(FileTest, FailedFolderFlushIsReportedAfterTheReplacement) {
  std::string target = P("doc.txt");
  ASSERT_TRUE(WriteFileAtomic(target, "old"));
  WriteOptions opts;
  opts.StepHook = [](std::string_view step) -> Result<> {
    if (step == "flushing folder") return Fail(NewError("injected"));
    return {};
  };
  auto r = WriteFileAtomic(target, "new", opts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), fmt::format("vexo: writing {}: flushing folder: injected", target));
  // The folder is flushed only after the new file has taken the name, so this error does not mean
  // that the old content is still there. A caller that gets it must expect the new content on
  // disk.
  EXPECT_EQ(Read(target), "new");
  EXPECT_THAT(Names(), ElementsAre("doc.txt"));
}

TEST_F(FileTest, WriteFailuresNameThePathAndStep) {
  ASSERT_TRUE(WriteFileAtomic(P("plain"), "x"));
  ASSERT_TRUE(MkdirAll(P("folder/inner")));

  // A parent that is a regular file fails even for root.
  std::string underFile = JoinPath(P("plain"), "a.txt");
  auto r = WriteFileAtomic(underFile, "data");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(),
              StartsWith(fmt::format("vexo: writing {}: creating temporary file: ", underFile)));
  // The system's error detail stays reachable beneath the path and step added around it, so
  // callers can still ask for the number.
  EXPECT_NE(As<SystemError>(r.error()), nullptr);

  std::string missingParent = JoinPath(P("nope"), "a.txt");
  r = WriteFileAtomic(missingParent, "data");
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrNotExist)) << r.error().Message();

  r = WriteFileAtomic(P("folder"), "data");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), fmt::format("vexo: writing {}: the target is a folder", P("folder")));
  // The refused write leaves the folder's content alone, and the listing at the end of the test
  // shows that no temporary was left beside it either.
  EXPECT_EQ(ReadDir(P("folder")).value(), std::vector<std::string>{"inner"});

  // Joining with an empty name gives a path without a last component, which has to be refused
  // before it is taken for the folder itself.
  r = WriteFileAtomic(JoinPath(dir_, ""), "data");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), HasSubstr("not a file name"));
  EXPECT_THAT(Names(), ElementsAre("folder", "plain"));
}

TEST_F(FileTest, NoReplaceWriteAndExclusiveCreate) {
  std::string target = P("library.json");
  WriteOptions noReplace;
  noReplace.NoReplace = true;
  ASSERT_TRUE(WriteFileAtomic(target, "one", noReplace));
  // The same options succeed on a free name and fail on a taken one. The listing at the end also
  // covers this path: the refused write must clean up its temporary.
  auto r = WriteFileAtomic(target, "two", noReplace);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrExist)) << r.error().Message();
  EXPECT_EQ(Read(target), "one");

  std::string fresh = P("fresh.json");
  ASSERT_TRUE(CreateExclusive(fresh, "made"));
  EXPECT_EQ(Read(fresh), "made");
  r = CreateExclusive(fresh, "again");
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrExist));
  EXPECT_THAT(r.error().Message(), StartsWith(fmt::format("vexo: creating {}: ", fresh)));
  EXPECT_EQ(Read(fresh), "made");
  EXPECT_THAT(Names(), ElementsAre("fresh.json", "library.json"));
}

TEST_F(FileTest, RenameNoReplaceRefusesExistingTarget) {
  ASSERT_TRUE(WriteFileAtomic(P("a"), "A"));
  ASSERT_TRUE(WriteFileAtomic(P("b"), "B"));
  auto r = RenameNoReplace(P("a"), P("b"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrExist)) << r.error().Message();
  EXPECT_THAT(r.error().Message(), StartsWith(fmt::format("vexo: renaming {} to {}: ", P("a"), P("b"))));
  // A refused rename changes neither side: the source keeps its name and the target its content.
  EXPECT_EQ(Read(P("a")), "A");
  EXPECT_EQ(Read(P("b")), "B");

  ASSERT_TRUE(RenameNoReplace(P("a"), P("c")));
  EXPECT_EQ(Read(P("c")), "A");
  EXPECT_FALSE(Exists(P("a")).value());

  auto missing = RenameNoReplace(P("gone"), P("d"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrNotExist));

  // Plain Rename is the contrast: "b" exists here as well, but it is replaced, and only one name
  // remains.
  ASSERT_TRUE(Rename(P("c"), P("b")));
  EXPECT_EQ(Read(P("b")), "A");
  EXPECT_THAT(Names(), ElementsAre("b"));
}

TEST_F(FileTest, IdentityFollowsTheFileObject) {
  ASSERT_TRUE(WriteFileAtomic(P("orig"), "same bytes"));
  ASSERT_TRUE(WriteFileAtomic(P("copy"), "same bytes"));
  ASSERT_TRUE(Link(P("orig"), P("link")));
  FileIdentity orig = IdentityOf(P("orig")).value();
  // Two names of one file object compare equal, while a copy with the same bytes does not:
  // identity comes from the file, not from its content.
  EXPECT_EQ(IdentityOf(P("link")).value(), orig);
  EXPECT_NE(IdentityOf(P("copy")).value(), orig);

  // A rename keeps the identity; a safe write gives the path a new file.
  ASSERT_TRUE(Rename(P("orig"), P("moved")));
  EXPECT_EQ(IdentityOf(P("moved")).value(), orig);
  ASSERT_TRUE(WriteFileAtomic(P("moved"), "new bytes"));
  EXPECT_NE(IdentityOf(P("moved")).value(), orig);
  // The write put a new file under "moved" instead of writing into the old one. The other hard
  // link still names the old object and so keeps the old bytes.
  EXPECT_EQ(Read(P("link")), "same bytes");

  auto r = IdentityOf(P("missing"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrNotExist));
}

// The bytes read in place are ReadFile's, with its cap and errors, and outlive a move.
TEST_F(FileTest, FileBytesAreWhatReadFileReads) {
  ASSERT_TRUE(WriteFileAtomic(P("ten"), "0123456789"));
  ASSERT_TRUE(WriteFileAtomic(P("empty"), ""));
  const std::string big(300 * 1024, 'z');
  ASSERT_TRUE(WriteFileAtomic(P("big"), big));
  struct Case {
    std::string name;
    int64_t cap;
    bool tooLarge;
  };
  const Case cases[] = {
      {"ten", 10, false}, {"ten", 9, true},   {"empty", 0, false},
      {"big", 300 * 1024, false}, {"big", 300 * 1024 - 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} cap {}", c.name, c.cap));
    // The cap is inclusive: 10 bytes pass with a cap of 10 and fail with 9, and an empty file
    // passes even with a cap of 0.
    auto r = ReadFileBytes(P(c.name), c.cap);
    if (c.tooLarge) {
      ASSERT_FALSE(r);
      EXPECT_TRUE(Is(r.error(), ErrTooLarge));
    } else {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(r->View(), ReadFile(P(c.name)).value());
    }
  }
#ifdef _WIN32
  // A test folder is on a fixed disk; an empty file has nothing to map.
  EXPECT_TRUE(ReadFileBytes(P("big"))->Mapped());
  EXPECT_FALSE(ReadFileBytes(P("empty"))->Mapped());
#endif
  FileBytes small = ReadFileBytes(P("ten")).value();
  FileBytes moved = std::move(small);  // a short string's bytes live inside it
  EXPECT_EQ(moved.View(), "0123456789");
  FileBytes mapped = ReadFileBytes(P("big")).value();
  // The target of this move already holds bytes, and the next assignment goes from the large
  // content back to the small. The view must follow the new content in both directions and not
  // point into what was held before.
  moved = std::move(mapped);
  EXPECT_EQ(moved.View(), big);
  moved = ReadFileBytes(P("ten")).value();
  EXPECT_EQ(moved.View(), "0123456789");

  auto missing = ReadFileBytes(P("missing"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrNotExist));
}

TEST_F(FileTest, ReadFileHonoursTheCap) {
  ASSERT_TRUE(WriteFileAtomic(P("ten"), "0123456789"));
  ASSERT_TRUE(WriteFileAtomic(P("empty"), ""));
  ASSERT_TRUE(WriteFileAtomic(P("big"), std::string(300 * 1024, 'z')));
  struct Case {
    std::string name;
    int64_t cap;
    bool tooLarge;
  };
  const Case cases[] = {
      {"ten", 10, false},   {"ten", 9, true},        {"ten", 0, true},
      {"empty", 0, false},  {"big", 300 * 1024, false}, {"big", 300 * 1024 - 1, true},
      {"big", 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} cap {}", c.name, c.cap));
    // At the edge, the big file has 300 * 1024 = 307200 bytes: a cap of 307200 reads it whole and
    // 307199 refuses it. The result is an error, not a shortened text.
    auto r = ReadFile(P(c.name), c.cap);
    if (c.tooLarge) {
      ASSERT_FALSE(r);
      EXPECT_TRUE(Is(r.error(), ErrTooLarge));
      EXPECT_EQ(r.error().Message(), fmt::format("vexo: reading {}: the file is larger than {} bytes",
                                                 P(c.name), c.cap));
    } else {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(static_cast<int64_t>(r->size()), Stat(P(c.name))->Size);
    }
  }
  EXPECT_EQ(ReadFile(P("big")).value(), std::string(300 * 1024, 'z'));

  auto missing = ReadFile(P("missing"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrNotExist));
  EXPECT_FALSE(Is(missing.error(), ErrPermission));
  EXPECT_THAT(missing.error().Message(), StartsWith(fmt::format("vexo: reading {}: ", P("missing"))));
  // The system's text stays, after the context, in lower case.
  std::string_view text = missing.error().Message();
  text.remove_prefix(fmt::format("vexo: reading {}: ", P("missing")).size());
  ASSERT_FALSE(text.empty());
  EXPECT_FALSE(text[0] >= 'A' && text[0] <= 'Z') << text;

  ASSERT_TRUE(MkdirAll(P("dir")));
  // POSIX lets a folder be opened for reading and fails only the read, so a successful open does
  // not yet mean there is content.
  EXPECT_FALSE(ReadFile(P("dir")));
}

TEST_F(FileTest, StatExistsAndFolders) {
  ASSERT_TRUE(WriteFileAtomic(P("f"), "12345"));
  FileInfo info = Stat(P("f")).value();
  EXPECT_EQ(info.Size, 5);
  EXPECT_FALSE(info.IsDir);
  // 0200 is the owner's write bit; the other bits depend on the platform and the umask, so they
  // are not compared here.
  EXPECT_NE(info.Mode & 0200, 0u);
  // Modification times are after 2020 and not in the far future.
  auto year = std::chrono::floor<std::chrono::years>(info.ModTime.time_since_epoch()).count();
  // The count starts at 1970, so 50 stands for 2020 and 200 for 2170. A time counted from 1601, as
  // Windows file times are, would land above 400 if it were not converted.
  EXPECT_GE(year, 50);
  EXPECT_LT(year, 200);

  EXPECT_TRUE(Exists(P("f")).value());
  EXPECT_FALSE(Exists(P("g")).value());
  auto r = Stat(P("g"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), ErrNotExist));
  EXPECT_THAT(r.error().Message(), StartsWith(fmt::format("vexo: stat {}: ", P("g"))));

  std::string deep = JoinPath(JoinPath(P("x"), "y"), "z");
  ASSERT_TRUE(MkdirAll(deep));
  ASSERT_TRUE(MkdirAll(deep));  // existing is fine
  EXPECT_TRUE(Stat(deep)->IsDir);
  ASSERT_TRUE(WriteFileAtomic(JoinPath(deep, "leaf"), "l"));
  auto blocked = MkdirAll(JoinPath(P("f"), "sub"));
  ASSERT_FALSE(blocked);
  EXPECT_THAT(blocked.error().Message(), HasSubstr(P("f")));

  for (const char* name : {"b", "a", "C", "_", "aa"}) ASSERT_TRUE(WriteFileAtomic(P(name), ""));
  // The order is by byte value, not alphabetical: "C" is 0x43, "_" is 0x5F and "a" is 0x61. "a"
  // comes before "aa" because it is a prefix of it.
  EXPECT_THAT(Names(), ElementsAre("C", "_", "a", "aa", "b", "f", "x"));

  EXPECT_FALSE(Remove(P("x")));  // not empty
  ASSERT_TRUE(Remove(P("a")));
  auto again = Remove(P("a"));
  ASSERT_FALSE(again);
  EXPECT_TRUE(Is(again.error(), ErrNotExist));
  // Read-only files inside do not stop the removal.
  ASSERT_TRUE(Chmod(JoinPath(deep, "leaf"), 0444));
  // On Windows the read-only attribute itself blocks a deletion, while on POSIX the permissions of
  // the containing folder decide.
  ASSERT_TRUE(RemoveAll(P("x")));
  ASSERT_TRUE(RemoveAll(P("x")));  // missing is fine
  EXPECT_FALSE(Exists(P("x")).value());
  EXPECT_THAT(Names(), ElementsAre("C", "_", "aa", "b", "f"));

  auto notDir = ReadDir(P("missing"));
  ASSERT_FALSE(notDir);
  EXPECT_TRUE(Is(notDir.error(), ErrNotExist));
}

// Where the listing tells size and time, they are the status call's; a listing never follows a
// link.
TEST_F(FileTest, FolderEntriesTellKindsAndWhatTheSystemGivesWithThem) {
  ASSERT_TRUE(WriteFileAtomic(P("file"), "12345"));
  ASSERT_TRUE(MkdirAll(P("folder")));
  std::error_code ec;
  std::filesystem::create_symlink(FSPath(P("file")), FSPath(P("link")), ec);
  // Windows may refuse to create links without a special right. The link checks are then left out
  // and two entries are expected instead of three.
  bool linked = !ec;
  auto entries = ReadDirEntries(dir_).value();
  // The listing has no fixed order, so it is sorted before entries are picked by index: file,
  // folder, link.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
  ASSERT_EQ(entries.size(), linked ? 3u : 2u);
  EXPECT_EQ(entries[0].Name, "file");
  EXPECT_EQ(entries[0].Kind, DirEntry::Type::File);
  EXPECT_EQ(entries[1].Name, "folder");
  EXPECT_EQ(entries[1].Kind, DirEntry::Type::Dir);
  for (int i : {0, 1}) {
    // Size and time are optional in an entry. Where the listing did not bring them there is
    // nothing to compare with the status call.
    if (!entries[i].Info) continue;
    FileInfo st = Stat(P(entries[i].Name)).value();
    EXPECT_EQ(entries[i].Info->IsDir, st.IsDir) << entries[i].Name;
    EXPECT_EQ(entries[i].Info->ModTime, st.ModTime) << entries[i].Name;
    if (!st.IsDir) {
      EXPECT_EQ(entries[i].Info->Size, st.Size);
    }
  }
  if (linked) {
    EXPECT_EQ(entries[2].Kind, DirEntry::Type::Link);
    // Size and time here could be mistaken for those of the link's target, so a link carries none.
    EXPECT_FALSE(entries[2].Info);
  }
#ifdef _WIN32
  // Keeps the loop above from passing on Windows merely by skipping both entries.
  EXPECT_TRUE(entries[0].Info && entries[1].Info);
#endif
  EXPECT_TRUE(Is(ReadDirEntries(P("missing")).error(), ErrNotExist));
}

TEST_F(FileTest, NonASCIINamesRoundTrip) {
  const std::string name = "Ünïcødé ✓ 日本語 😀.txt";
  ASSERT_TRUE(MkdirAll(P("Ordner ü")));
  std::string path = JoinPath(P("Ordner ü"), name);
  ASSERT_TRUE(WriteFileAtomic(path, "grüße"));
  EXPECT_EQ(Read(path), "grüße");
  // The name mixes UTF-8 characters of two, three and four bytes; the listing must give back
  // exactly the bytes that were passed in.
  EXPECT_EQ(ReadDir(P("Ordner ü")).value(), std::vector<std::string>{name});
  EXPECT_TRUE(Exists(path).value());
}

TEST_F(FileTest, LongNamesStillGetATemporaryFile) {
  // The temporary name is longer than its target's; it must still fit in a name.
  std::string name(199, 'n');
  // The name is 199 + 2 + 4 = 205 bytes long. The "é" takes bytes 200 and 201, so a cut after 200
  // bytes would fall inside the character and leave invalid UTF-8.
  name += "é.txt";  // the temporary name cuts it before the "é", not inside it
  ASSERT_TRUE(WriteFileAtomic(P(name), "long"));
  ASSERT_TRUE(WriteFileAtomic(P(name), "longer"));
  EXPECT_EQ(Read(P(name)), "longer");
  EXPECT_THAT(Names(), ElementsAre(name));
}

TEST_F(FileTest, StaleTemporariesAreRecognisedAndRemoved) {
  struct Case {
    std::string_view name;
    bool temporary;
  };
  const Case cases[] = {
      {".doc.json.ABCDEFGH.tmp", true},   {".x.A2345677.tmp", true},
      {".doc.json.abcdefgh.tmp", false},  {".doc.json.ABCDEFG1.tmp", false},
      {".doc.json.ABCDEFGHI.tmp", false}, {"doc.json.ABCDEFGH.tmp", false},
      {"..ABCDEFGH.tmp", false},          {".doc.json.ABCDEFGH.tm", false},
      {"doc.json", false},
  };
  // A match needs a leading dot, a non-empty target name, a dot, exactly eight characters and
  // ".tmp". Among the eight, "A2345677" is accepted, while lower case and the digit 1 are refused.
  for (const Case& c : cases) EXPECT_EQ(IsWriteTemporary(c.name), c.temporary) << c.name;

  ASSERT_TRUE(WriteFileAtomic(P("doc.json"), "keep"));
  {
    auto w = NewAtomicWriter(P("doc.json"));
    ASSERT_TRUE(w);
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 2u);
    // The temporary comes first because "." sorts before "d".
    EXPECT_TRUE(IsWriteTemporary(names[0])) << names[0];
    EXPECT_THAT(names[0], StartsWith(".doc.json."));
  }
  // What a crashed writer leaves, and files that only look similar.
  for (const char* name : {".doc.json.ABCDEFGH.tmp", ".other.Q2345677.tmp",
                           "doc.json.ABCDEFGH.tmp", ".doc.json.tmp"}) {
    ASSERT_TRUE(CreateExclusive(P(name), "x"));
  }
  // This direct call goes by the name alone: the files were made a moment ago and are still
  // removed. The sweep started by a save also looks at their age.
  EXPECT_EQ(RemoveStaleTemporaries(dir_).value(), 2);
  EXPECT_THAT(Names(), ElementsAre(".doc.json.tmp", "doc.json", "doc.json.ABCDEFGH.tmp"));
  EXPECT_EQ(Read(P("doc.json")), "keep");
}

// Counts the listings of one folder made by other threads than the test's, and the removals
// tried in it.
class countingFiles final : public FileSystem {
 public:
  explicit countingFiles(std::string folder) : folder_(std::move(folder)) {}
  Result<std::vector<std::string>> ReadDir(const std::string& path) override {
    // The test lists the same folder through Names(), and those calls must not count. The path is
    // compared as text, so the folder has to be given in the spelling that the sweep uses.
    if (path == folder_ && std::this_thread::get_id() != test_) ++listings;
    return FileSystem::ReadDir(path);
  }
  // Counted once done, so a test that waits on the count sees the folder after the removal.
  Result<bool> RemoveIfUnheld(const std::string& path) override {
    auto removed = FileSystem::RemoveIfUnheld(path);
    ++removals;
    return removed;
  }
  // Atomic, because the sweeping thread changes them while the test polls them.
  std::atomic<int> listings = 0, removals = 0;

 private:
  std::string folder_;
  // Taken when the object is built, so it must be built on the thread that runs the test.
  std::thread::id test_ = std::this_thread::get_id();
};

// Polls cond for up to ten seconds.
bool eventually(const std::function<bool()>& cond) {
  // The steady clock keeps the limit at ten seconds even if the system time is changed meanwhile.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(FileTest, TheFirstSaveInAFolderSweepsItOnceInTheBackground) {
  countingFiles files(dir_);
  // Declared after the object it installs, so it is undone before that object is destroyed.
  ScopedFileSystem use(files);
  // Time as the sweep judges it: well after the files below were made.
  FakeClock clock(std::chrono::system_clock::now() + kStaleTemporaryAge + std::chrono::minutes(1));
  // Through this clock a file made now looks one minute older than the stale age.
  WriteOptions options{.Clock = &clock};
  const std::vector<std::string> killed = {".doc.json.ABCDEFGH.tmp", ".other.json.Q2345677.tmp"};
  // Files that only look like temporaries, and one a writer made just now, before it could
  // lock it.
  const std::vector<std::string> others = {".doc.json.ABCDEFG1.tmp", ".doc.json.ABCDEFG.tmp",
                                           "doc.json.ABCDEFGH.tmp", ".young.json.ABCDEFGH.tmp"};
  for (const auto& names : {killed, others}) {
    for (const std::string& name : names) ASSERT_TRUE(CreateExclusive(P(name), "x"));
  }
  // Moves the file's time up to about the fake present, so its age is near zero although its name
  // matches the pattern.
  std::filesystem::last_write_time(std::filesystem::path(P(".young.json.ABCDEFGH.tmp")),
                                   std::filesystem::file_time_type::clock::now() +
                                       kStaleTemporaryAge + std::chrono::minutes(1));
  // A writer still at work, however long it takes.
  auto live = NewAtomicWriter(P("doc.json"), options);
  ASSERT_TRUE(live);

  // A save that fails sweeps nothing.
  WriteOptions failing = options;
  failing.StepHook = [](std::string_view step) -> Result<> {
    if (step == "replacing") return Fail(NewError("test: refused"));
    return {};
  };
  EXPECT_FALSE(WriteFileAtomic(P("doc.json"), "lost", failing));
  ASSERT_TRUE(WriteFileAtomic(P("doc.json"), "v1", options));
  // Three stale-looking temporaries are tried, the live writer's among them.
  ASSERT_TRUE(eventually([&] { return files.removals == 3; }));
  std::vector<std::string> left = Names();
  for (const std::string& name : killed) EXPECT_THAT(left, ::testing::Not(::testing::Contains(name)));
  for (const std::string& name : others) EXPECT_THAT(left, ::testing::Contains(name));
  // Six names remain: doc.json, the four in others and the live writer's temporary.
  EXPECT_EQ(left.size(), 1 + others.size() + 1);
  EXPECT_EQ(files.listings, 1);

  // Later saves in the folder leave it unlisted.
  ASSERT_TRUE(CreateExclusive(P(killed[0]), "x"));
  ASSERT_TRUE(WriteFileAtomic(P("doc.json"), "v2", options));
  ASSERT_TRUE(WriteFileAtomic(P("other.json"), "o", options));
  EXPECT_EQ(files.listings, 1);
  EXPECT_THAT(Names(), ::testing::Contains(killed[0]));
  // The writer opened before the sweep can still finish, which shows that its temporary survived.
  // It commits last, so its content replaces "v2".
  ASSERT_TRUE((*live)->Write("v3"));
  ASSERT_TRUE((*live)->Commit());
  EXPECT_EQ(Read(P("doc.json")), "v3");
}

TEST_F(FileTest, LastLookBeforeReplacingCanStopTheWrite) {
  std::string target = P("doc.txt");
  ASSERT_TRUE(WriteFileAtomic(target, "old"));
  int looks = 0;
  WriteOptions refuse{.BeforeReplace = [&]() -> Result<> {
    ++looks;
    return Fail(NewError("changed meanwhile"));
  }};
  auto r = WriteFileAtomic(target, "new", refuse);
  ASSERT_FALSE(r);
  // The hook's own error comes back with the step "checking target" put before it.
  EXPECT_THAT(r.error().Message(), HasSubstr("checking target: changed meanwhile"));
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(Read(target), "old");
  EXPECT_THAT(Names(), ElementsAre("doc.txt"));

  WriteOptions platform{.BeforeReplace = [&]() -> Result<> {
                          ++looks;
                          return {};
                        },
                        .PlatformReplace = true};
  // The look is also taken when the platform's own replacement is used: the count goes from 1 to
  // 2.
  ASSERT_TRUE(WriteFileAtomic(target, "new", platform));
  EXPECT_EQ(looks, 2);
  EXPECT_EQ(Read(target), "new");
  EXPECT_THAT(Names(), ElementsAre("doc.txt"));
}

TEST_F(FileTest, ReplaceFileMovesIntoPlaceOrCreates) {
  ASSERT_TRUE(WriteFileAtomic(P("t"), "old"));
  ASSERT_TRUE(WriteFileAtomic(P("r"), "new"));
  ASSERT_TRUE(ReplaceFileAtomic(P("t"), P("r")));
  EXPECT_EQ(Read(P("t")), "new");
  ASSERT_TRUE(WriteFileAtomic(P("r2"), "fresh"));
  // With no target to replace, the replacement simply takes the name. In both cases its old name
  // is gone, as the listing shows.
  ASSERT_TRUE(ReplaceFileAtomic(P("missing"), P("r2")));
  EXPECT_EQ(Read(P("missing")), "fresh");
  EXPECT_THAT(Names(), ElementsAre("missing", "t"));
  auto gone = ReplaceFileAtomic(P("t"), P("no-such-replacement"));
  ASSERT_FALSE(gone);
  // A missing replacement must be noticed without losing the target.
  EXPECT_EQ(Read(P("t")), "new");
}

TEST_F(FileTest, LockFileIsExclusiveUntilClosed) {
  std::string path = P("lock");
  auto first = LockFile(path);
  ASSERT_TRUE(first) << first.error().Message();
  // This attempt comes from the same process. A lock owned by the process, as classic fcntl record
  // locks are, would be granted a second time here.
  auto second = LockFile(path);
  ASSERT_FALSE(second);
  EXPECT_TRUE(Is(second.error(), ErrLocked)) << second.error().Message();
  // Dropping the lock object frees the lock, so the next attempt succeeds while the test is still
  // running.
  first->reset();
  auto third = LockFile(path);
  EXPECT_TRUE(third) << third.error().Message();
}

TEST(FilePath, JoinAndTempDir) {
  EXPECT_FALSE(TempDir().empty());
  EXPECT_TRUE(Stat(TempDir()).value().IsDir);
  EXPECT_EQ(JoinPath("", "a"), "a");
  std::string joined = JoinPath("dir", "a");
  // Three letters, one separator and one letter; the length holds whichever separator the platform
  // uses.
  EXPECT_EQ(joined.size(), 5u);
  EXPECT_EQ(JoinPath(joined.substr(0, 4), "a"), joined);  // no doubled separator
}

TEST(FileRetryTest, RetryWhileInUse) {
  std::vector<std::chrono::milliseconds> waits;
  // Stands in for real sleeping: the waits are only recorded, so the test takes no time and can
  // compare them exactly.
  Sleeper sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };
  int calls = 0;
  auto r = RetryInUse<int>(
      [&]() -> Result<int> {
        // Fails three times and succeeds on the fourth call. The error is wrapped, so the retry
        // has to look through the added context to find the cause.
        if (++calls < 4) return Fail(Wrap(ErrInUse, "renaming x"));
        return 7;
      },
      sleep);
  EXPECT_EQ(r, 7);
  using ms = std::chrono::milliseconds;
  EXPECT_EQ(waits, (std::vector<ms>{ms(100), ms(200), ms(300)}));

  waits.clear();
  calls = 0;
  auto always = RetryInUse<void>(
      [&]() -> Result<> {
        ++calls;
        return Fail(ErrInUse);
      },
      sleep);
  EXPECT_FALSE(always);
  EXPECT_EQ(calls, 10);
  // Ten attempts have nine gaps, and no wait follows the last failure. The waits grow from 100 to
  // 900 ms, 4.5 seconds in total.
  EXPECT_EQ(waits.size(), 9u);
  EXPECT_EQ(waits.back(), ms(900));

  calls = 0;
  EXPECT_FALSE(RetryInUse<void>(
      [&]() -> Result<> {
        ++calls;
        return Fail(ErrNotExist);
      },
      sleep));
  // An error other than ErrInUse is returned after the first call, since waiting would not bring a
  // missing file back.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vexo::base
