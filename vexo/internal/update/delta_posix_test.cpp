/*
 * Checks ApplyDelta, Patch and the varint helpers against deltas built in memory, with symlink,
 * readlink and stat for what only a POSIX file system shows. The Delta tests start from a fresh
 * old folder and turn Entry values into an index followed by data blocks, which ApplyDelta reads
 * to build the new folder. That folder has to be absent before an apply, so the loops that may
 * leave one behind remove it. The PatchTest cases need no folders: they run a patch from strings
 * into a recording writer. In the case tables, ApplyDelta's failures are told apart by message and
 * Patch's by sentinel.
 */
#include "vexo/internal/update/delta.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/base/file.h"
#include "vexo/internal/update/builders_test.h"

namespace vexo::update {
namespace {

using namespace testing;

class Delta : public ::testing::Test {
 protected:
  // The new folder is only named here, not made, because ApplyDelta requires that it does not
  // exist yet.
  void SetUp() override {
    tmp_ = base::MkdirTemp(base::TempDir(), "delta-test-").value();
    old_ = tmp_ + "/old";
    new_ = tmp_ + "/new";
    ASSERT_TRUE(base::MkdirAll(old_ + "/lib"));
    ASSERT_TRUE(base::WriteFileAtomic(old_ + "/app", std::string(100000, 'a')));
    ASSERT_TRUE(base::WriteFileAtomic(old_ + "/lib/same.txt", "unchanged"));
    ASSERT_TRUE(base::WriteFileAtomic(old_ + "/small", "abcdef"));
  }
  void TearDown() override { (void)base::RemoveAll(tmp_); }

  // The defaults match the versions the entry overload writes into its index, so a test about
  // versions changes the index and leaves these alone.
  base::Result<> apply(const std::string& file, std::string_view from = "1.0", std::string_view to = "1.1") {
    base::StringReader r(file);
    return ApplyDelta(r, static_cast<int64_t>(file.size()), from, to, old_, new_);
  }
  base::Result<> apply(const std::vector<Entry>& entries) { return apply(deltaFile(index("1.0", "1.1", entries), entries)); }

  // A file that can't be read gives a marker text, so a comparison fails with a readable
  // difference instead of stopping on an empty result.
  std::string read(const std::string& rel) { return base::ReadFile(new_ + "/" + rel).value_or("<missing>"); }
  // When the check itself fails the folder counts as present, so an unclear answer fails a test
  // that expects nothing to have been written.
  bool newExists() { return base::Exists(new_).value_or(true); }

  std::string tmp_, old_, new_;
};

TEST_F(Delta, BuildsEveryKindOfEntry) {
  std::string appNew = std::string(50000, 'a') + std::string(50000, 'b') + "tail";
  // The first half of app is kept (diff 0), the second half becomes b (diff 1), then 4 new bytes.
  std::string diff = std::string(50000, '\0') + std::string(50000, '\x01');
  // The control {100000, 4, 0} adds 100000 diff bytes to old bytes, then takes 4 bytes from the
  // extra data: 'a' + 0 stays 'a', 'a' + 1 becomes 'b', and "tail" follows, 100004 bytes in all.
  // No entry lists the folder bin, so applying bin/app has to make its parent.
  std::vector<Entry> entries = {
      {.path = "lib", .dir = true},
      {.path = "lib/same.txt", .content = "unchanged", .from = "lib/same.txt"},
      {.path = "bin/app", .mode = 0755, .content = appNew, .from = "app",
       .data = patch({{100000, 4, 0}}, diff, "tail")},
      {.path = "lib/new.txt", .content = "fresh", .data = deflateRaw("fresh")},
      {.path = "lib/link", .link = "../bin/app"},
  };
  auto r = apply(entries);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(read("lib/same.txt"), "unchanged");
  EXPECT_EQ(read("bin/app"), appNew);
  EXPECT_EQ(read("lib/new.txt"), "fresh");
  // readlink adds no terminator, so the zeroed buffer and the byte held back keep the target a
  // valid C string.
  char target[64] = {};
  ASSERT_GT(readlink((new_ + "/lib/link").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "../bin/app");
  struct stat st;
  ASSERT_EQ(stat((new_ + "/bin/app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// The index and header are checked in full before the first write, which is why the new folder
// must still be absent after every refusal. It also lets the cases share one path without cleaning
// up between them.
TEST_F(Delta, RefusedBeforeAnythingIsWritten) {
  Entry ok{.path = "x", .content = "x", .data = deflateRaw("x")};
  std::string good = deltaFile(index("1.0", "1.1", {ok}), {ok});
  // Nine 0xff bytes fill bits 0 to 62 and each says that more follows. The tenth byte has room for
  // bit 63 alone, so 0x02 would set bit 64.
  std::string overflow = "vexo delta 1\n" + std::string(9, '\xff') + "\x02" + "rest";
  // One space more than the limit, which deflates to a small fraction of that. The stored length
  // is therefore harmless, and only a limit on the inflated bytes refuses it.
  std::string bigIndex = "vexo delta 1\n";
  {
    std::string huge = deflateRaw(std::string(kMaxDeltaIndex + 1, ' '));
    bigIndex += uvarint(huge.size()) + huge;
  }
  // The magic is 13 bytes with its newline, so the 12-byte file lacks just that newline, and
  // substr(13) swaps the magic while keeping the rest intact. One byte too many and one too few
  // are both refused: the blocks must end exactly at the end of the file.
  struct Case {
    const char* what;
    std::string file;
    std::string want;
  } cases[] = {
      {"12 bytes", "vexo delta 1", "not a delta update"},
      {"another version", "vexo delta 2\n" + good.substr(13), "not a delta update"},
      {"trailing bytes", good + "!", "damaged delta update"},
      {"data past the end", good.substr(0, good.size() - 1), "damaged delta update"},
      {"length varint overflows", overflow, "damaged delta update"},
      {"index too long", "vexo delta 1\n" + uvarint(1000) + "short", "damaged delta update"},
      {"index over 16 MiB inflated", bigIndex, "damaged delta update"},
      {"index not JSON", "vexo delta 1\n" + uvarint(deflateRaw("{").size()) + deflateRaw("{"), "damaged delta update"},
      {"other versions", deltaFile(index("0.9", "1.1", {ok}), {ok}), "the delta updates 0.9 to 1.1, not 1.0 to 1.1"},
  };
  for (const Case& c : cases) {
    auto r = apply(c.file);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().Message(), c.want) << c.what;
    EXPECT_FALSE(newExists()) << c.what;
  }

  // These indexes are well-formed JSON, so the refusals come from the rules on entries: unique
  // relative paths that stay inside, and no mixing of directory, link and file fields. A link that
  // leaves the app has a message of its own that names the entry.
  struct EntryCase {
    const char* what;
    std::vector<Entry> entries;
    std::string want;
  } entryCases[] = {
      {"same path twice", {ok, ok}, "damaged delta update"},
      {"path .", {{.path = ".", .dir = true}}, "damaged delta update"},
      {"path climbing out", {{.path = "../x", .dir = true}}, "damaged delta update"},
      {"absolute path", {{.path = "/x", .dir = true}}, "damaged delta update"},
      {"backslash in a name", {{.path = "a\\..\\..\\x", .dir = true}}, "damaged delta update"},
      {"directory with data", {{.path = "d", .dir = true, .data = "zz"}}, "damaged delta update"},
      {"link with a from path", {{.path = "l", .link = "x", .from = "small"}}, "damaged delta update"},
      {"directory and link", {{.path = "l", .dir = true, .link = "x"}}, "damaged delta update"},
      {"new file without data", {{.path = "n", .content = ""}}, "damaged delta update"},
      {"from climbing out", {{.path = "n", .content = "x", .from = "../etc/passwd"}}, "damaged delta update"},
      {"link leaving the app", {{.path = "a/b", .link = "../../c"}}, "delta update link \"a/b\" points outside the app"},
      {"absolute link", {{.path = "l", .link = "/etc/passwd"}}, "delta update link \"l\" points outside the app"},
  };
  for (const EntryCase& c : entryCases) {
    auto r = apply(c.entries);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().Message(), c.want) << c.what;
    EXPECT_FALSE(newExists()) << c.what;
  }
  // The counterpart to the refused "../../c": from a/b, one ".." leads to the top folder, so
  // "../c" names c inside it. Nothing creates c, so a link may point at a missing target.
  EXPECT_TRUE(apply({{.path = "a/b", .link = "../c"}}));
}

// Here the index is valid and the fault shows only while a file is being made, so the message
// names that file. A from path that is a folder is reported differently, since it concerns the old
// folder's contents.
TEST_F(Delta, FilesThatComeOutWrong) {
  struct Case {
    const char* what;
    Entry entry;
    std::string want;
  } cases[] = {
      {"unchanged file with another digest",
       {.path = "s", .content = "unchanged", .from = "lib/same.txt", .sha256 = std::string(64, '0')},
       "the delta update made s wrong"},
      {"no digest", {.path = "s", .content = "unchanged", .from = "lib/same.txt", .noHash = true},
       "the delta update made s wrong"},
      {"one byte more than its size", {.path = "n", .content = "abc", .data = deflateRaw("abcd")},
       "the delta update made n wrong"},
      {"fewer bytes than its size", {.path = "n", .content = "abcd", .data = deflateRaw("abc")},
       "the delta update made n wrong"},
      {"a patch that runs past the size",
       {.path = "p", .content = "ab", .from = "small", .data = patch({{2, 1, 0}}, "\0\0", "x")},
       "the delta update made p wrong"},
      {"a seek past 2^40",
       {.path = "p", .content = "ab", .from = "small", .data = patch({{1, 0, kMaxSeek + 1}, {1, 0, 0}}, "\0\0", "")},
       "the delta update made p wrong"},
      {"a seek before -2^40",
       {.path = "p", .content = "ab", .from = "small", .data = patch({{1, 0, -kMaxSeek - 2}, {1, 0, 0}}, "\0\0", "")},
       "the delta update made p wrong"},
      {"a diff stream that ends early",
       {.path = "p", .content = "abcdef", .from = "small", .data = patch({{6, 0, 0}}, "\0\0", "")},
       "the delta update made p wrong"},
      {"a from path that is a folder", {.path = "p", .content = "x", .from = "lib"}, "lib is not a file"},
  };
  // Work has begun by the time these fail, so part of the new folder may exist. It is removed
  // after each case because the next apply needs the path free.
  for (const Case& c : cases) {
    auto r = apply({c.entry});
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().Message(), c.want) << c.what;
    (void)base::RemoveAll(new_);
  }
}

TEST_F(Delta, RootedFoldersRefuseLinksOut) {
  ASSERT_TRUE(base::WriteFileAtomic(tmp_ + "/secret", "outside"));
  ASSERT_EQ(symlink("../secret", (old_ + "/lib/leak").c_str()), 0);
  // The path "up/secret" is relative and has no "..", so checking its text can't refuse it. Only
  // opening it without following links out of the old folder does.
  ASSERT_EQ(symlink(tmp_.c_str(), (old_ + "/up").c_str()), 0);
  for (const char* from : {"lib/leak", "up/secret"}) {
    // The entry asks for exactly the bytes that secret holds. Had the link up been followed, the
    // content would match and the apply would succeed, so the refusal can't be put down to a wrong
    // digest.
    auto r = apply({{.path = "p", .content = "outside", .from = from}});
    ASSERT_FALSE(r) << from;
    EXPECT_NE(read("p"), "outside") << from;
    (void)base::RemoveAll(new_);
  }
}

class PatchTest : public ::testing::Test {};

// Records the writes it is given.
struct Recorder final : base::Writer {
  base::Result<> Write(std::string_view d) override {
    out.append(d);
    sizes.push_back(d.size());
    return {};
  }
  std::string out;
  // One length per Write call, in order, which makes the chunking visible where the joined text
  // would hide it.
  std::vector<size_t> sizes;
};

// Pass rec to see the sizes of the writes, or what was written before a failure; without it the
// output of a failed patch is lost. The result is everything the recorder holds, so a recorder
// used twice would return both outputs.
base::Result<std::string> runPatch(std::string_view oldText, const std::string& p, int64_t size,
                                   Recorder* rec = nullptr) {
  Recorder local;
  Recorder& out = rec ? *rec : local;
  base::StringReader old{std::string(oldText)}, pr{p};
  TRY(Patch(out, size, old, static_cast<int64_t>(oldText.size()), pr, static_cast<int64_t>(p.size())));
  return out.out;
}

// Traced: positions -2 and -1 read as 0 and give 1 and 2, then 'a' + 1 and 'b' + 1 give "bc". The
// add leaves the position at 2, the seek of 10 moves it to 12, and the zeros there give 7 and 8.
TEST_F(PatchTest, OldBytesOutsideTheFileAreZero) {
  // Seek to -2, add 4 (two bytes before the start, two of "ab"), then past the end.
  auto got = runPatch("ab", patch({{0, 0, -2}, {4, 0, 10}, {2, 0, 0}}, std::string("\x01\x02\x01\x01\x07\x08", 6), ""), 6);
  ASSERT_TRUE(got) << got.error().Message();
  // The literal is split because a hex escape takes every hex digit after it, and would swallow
  // the b and c.
  EXPECT_EQ(*got, std::string("\x01\x02" "bc" "\x07\x08", 6));
}

TEST_F(PatchTest, AddsInChunksOf32KiB) {
  std::string old(70000, '\x05');
  Recorder rec;
  auto got = runPatch(old, patch({{70000, 0, 0}}, std::string(70000, '\x01'), ""), 70000, &rec);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, std::string(70000, '\x06'));
  // 70000 - 2 * 32768 = 4464, so the last chunk is a short one. Changing the chunk size in Patch
  // changes this list.
  EXPECT_EQ(rec.sizes, (std::vector<size_t>{32768, 32768, 4464}));
}

TEST_F(PatchTest, DamagedHeadersAndControls) {
  std::string good = patch({{2, 0, 0}}, std::string(2, '\0'), "");
  // The control length of 3 matches the three bytes present, so the header holds up and the
  // failure has to come from inflating them.
  std::string badCtrl = uvarint(1) + uvarint(3) + uvarint(0) + "\x01\x02\x03";
  // Sizes are chosen around the limits: three controls exceed size + 1 = 2, and the good patch
  // makes 2 bytes, one too many for size 1 and one too few for size 3. An empty patch fails even
  // for size 0, because the header is still required.
  struct Case {
    const char* what;
    std::string p;
    int64_t size;
  } cases[] = {
      {"count above size + 1", patch({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "", ""), 1},
      {"header varint overflow", std::string(9, '\xff') + "\x02", 1},
      {"ctrlLen past the patch", uvarint(1) + uvarint(1000) + uvarint(0), 2},
      {"add beyond the size", good, 1},
      {"fewer bytes than the size", good, 3},
      {"control stream not DEFLATE", badCtrl, 2},
      {"empty patch", "", 0},
  };
  for (const Case& c : cases) {
    auto got = runPatch("ab", c.p, c.size);
    ASSERT_FALSE(got) << c.what;
    EXPECT_TRUE(base::Is(got.error(), ErrDamagedPatch)) << c.what << ": " << got.error().Message();
  }
}

// The number of values to read is the length of dst. 300 takes two bytes and UINT64_MAX ten, so
// both together consume 12; cutting 300 after its first byte leaves a continuation bit with
// nothing behind it.
TEST(Uvarints, CompleteOverflowAndZigzag) {
  uint64_t v[2];
  std::string two = uvarint(300) + uvarint(UINT64_MAX);
  EXPECT_EQ(Uvarints({reinterpret_cast<const uint8_t*>(two.data()), two.size()}, v), two.size());
  EXPECT_EQ(v[0], 300u);
  EXPECT_EQ(v[1], UINT64_MAX);
  std::string cut = uvarint(300).substr(0, 1);
  EXPECT_FALSE(Uvarints({reinterpret_cast<const uint8_t*>(cut.data()), cut.size()}, {v, 1}));
  std::string over = std::string(9, '\xff') + "\x02";
  EXPECT_FALSE(Uvarints({reinterpret_cast<const uint8_t*>(over.data()), over.size()}, {v, 1}));
  EXPECT_EQ(Unzigzag(0), 0);
  EXPECT_EQ(Unzigzag(1), -1);
  EXPECT_EQ(Unzigzag(2), 1);
  EXPECT_EQ(Unzigzag(3), -2);
}

}  // namespace
}  // namespace vexo::update
