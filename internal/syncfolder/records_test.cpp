/*
 * Pins down the rules of the sync records: how endpoints are parsed, which names and hashes are
 * accepted, when two entries count as equal, what a manifest may hold, and how snapshots, indexes
 * and local state look as text. Most tests run a table of inputs against exact results, error
 * texts included, so a reworded message fails here too. Encoders are compared byte for byte and
 * their output is then read back. Only the last test touches the disk; it works in a temporary
 * directory and counts the files left there.
 */
#include "internal/syncfolder/records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "vexo/base/file.h"

namespace plenith::syncfolder {
namespace {

// Both are 64 lowercase hex digits, so either passes wherever a hash is expected. The letters
// differ so that a content hash and a chunk manifest hash can't be swapped unnoticed.
const std::string kH = std::string(64, 'a');
const std::string kC = std::string(64, 'c');

TEST(Endpoint, ParseEndpointSplitsAndValidates) {
  const std::string ex = std::string(kExampleEndpoint);
  // An empty err marks a row that must parse into want; otherwise only the message is compared and
  // want stays unused.
  struct row {
    std::string text;
    Connection want;
    std::string err;
  };
  // The first row shows the whole split: outer blanks and the trailing slash go, eu-central-1 is
  // taken from the host name, the first path component becomes the bucket and the rest,
  // 2024/notes, the prefix. Hosts that name no region get us-east-1. Plain http passes for the
  // loopback hosts here, whatever their case or port, and is refused for s3.example.com. In the
  // last row ".." stands where the bucket belongs, so the bucket message wins over the one about
  // dot components.
  const row rows[] = {
      {"  https://s3.eu-central-1.example.com/papers/2024/notes/ ",
       {"https://s3.eu-central-1.example.com", "eu-central-1", "papers", "2024/notes"}},
      {"https://storage.example.com/papers", {"https://storage.example.com", "us-east-1", "papers", ""}},
      {"https://s3.example.com/b", {"https://s3.example.com", "us-east-1", "b", ""}},
      {"http://127.0.0.1:4569/bucket/pre", {"http://127.0.0.1:4569", "us-east-1", "bucket", "pre"}},
      {"http://LOCALHOST/bucket", {"http://LOCALHOST", "us-east-1", "bucket", ""}},
      {"http://[::1]:9000/bucket", {"http://[::1]:9000", "us-east-1", "bucket", ""}},
      {"", {}, "enter an endpoint including its bucket, such as " + ex},
      {"https://user:pw@s3.example.com/b", {}, "enter an endpoint including its bucket, such as " + ex},
      {"https://s3.example.com/b?x=1", {}, "enter an endpoint including its bucket, such as " + ex},
      {"https://s3.example.com/b#top", {}, "enter an endpoint including its bucket, such as " + ex},
      {"https://s3.example.com", {}, "include the bucket in the endpoint, such as " + ex},
      {"https://s3.example.com//", {}, "include the bucket in the endpoint, such as " + ex},
      {"http://s3.example.com/bucket", {}, "S3 connections require HTTPS"},
      {"ftp://s3.example.com/bucket", {}, "S3 connections require HTTPS"},
      {"https://s3.example.com/bucket/../other", {}, "the endpoint path must not contain . or .. components"},
      {"https://s3.example.com/../b", {}, "enter a bucket name"},
  };
  for (const row& r : rows) {
    auto c = ParseEndpoint(r.text);
    if (!r.err.empty()) {
      // ASSERT leaves the test at once, which matters because the next line reads an error that a
      // successful result doesn't have.
      ASSERT_FALSE(c) << r.text;
      EXPECT_EQ(c.error().Message(), r.err) << r.text;
      continue;
    }
    ASSERT_TRUE(c) << r.text << ": " << c.error().Message();
    EXPECT_EQ(c->Endpoint, r.want.Endpoint) << r.text;
    EXPECT_EQ(c->Region, r.want.Region) << r.text;
    EXPECT_EQ(c->Bucket, r.want.Bucket) << r.text;
    EXPECT_EQ(c->Prefix, r.want.Prefix) << r.text;
  }
}

TEST(Endpoint, ValidateRefusesPathsAndSchemes) {
  // The fields are endpoint, region, bucket and prefix, in that order. An endpoint may end in
  // slashes but may not carry a path, since bucket and prefix have fields of their own.
  EXPECT_EQ(Connection({"https://h/x", "r", "b", ""}).Validate().error().Message(),
            "enter an S3 endpoint such as " + std::string(kExampleServiceEndpoint));
  EXPECT_TRUE(Connection({"https://h//", "r", "b", ""}).Validate());
  EXPECT_EQ(Connection({"https://h", "r", "a/b", ""}).Validate().error().Message(), "enter a bucket name");
  // Slashes around a prefix are tolerated, but a "." component inside it is not.
  EXPECT_EQ(Connection({"https://h", "r", "b", "/x/./y/"}).Validate().error().Message(),
            "the endpoint path must not contain . or .. components");
  EXPECT_TRUE(Connection({"https://h", "r", "b", "/x/y/"}).Validate());
}

TEST(Endpoint, URLAndIdentity) {
  // Prefix slashes are trimmed while the bucket keeps its case. An endpoint that can't be parsed
  // comes back unchanged, without bucket or prefix.
  EXPECT_EQ(Connection({"https://s3.example.com", "", "B", "/a/b/"}).URL(), "https://s3.example.com/B/a/b");
  EXPECT_EQ(Connection({"not an endpoint", "", "b", "p"}).URL(), "not an endpoint");
  // The two differ in host case, trailing slash, prefix slashes and region, and still have to be
  // one identity. Changing the region setting therefore doesn't make a folder look new, whereas a
  // bucket differing only in case does.
  Connection a{"https://S3.Example.com/", "us-east-1", "b", "/p/q/"};
  Connection b{"https://s3.example.com", "eu-west-1", "b", "p/q"};
  EXPECT_EQ(identity(a), "https://s3.example.com/b/p/q");
  EXPECT_EQ(identity(a), identity(b));
  EXPECT_NE(identity(a), identity(Connection{"https://s3.example.com", "", "B", "p/q"}));
  // For a cloudkit endpoint the second and third fields join the identity as they are and the
  // prefix is left out.
  EXPECT_EQ(identity(Connection{"cloudkit://iCloud.x", "production", "acct", "ignored"}),
            "cloudkit://iCloud.x/production/acct");
  Credentials k{"a", "secret", "t"};
  Wipe(k);
  EXPECT_TRUE(k.AccessKey.empty() && k.SecretKey.empty() && k.Token.empty());
}

TEST(Names, ValidPathAndIgnored) {
  // Besides absolute, empty and dot components, this covers what Windows can't store: device names
  // in any case and with any extension, a trailing dot or blank, and reserved characters. The last
  // string is not valid UTF-8.
  for (const char* bad : {"", "/a", "a\\b", "a:b", "a/", "a//b", "./a", "a/../b", "..", "a/./b", "CON",
                          "dir/nul.txt", "Com1.log", "lpt9", "aux", "trail.", "trail ", "a<b", "a|b",
                          "q?", "star*", "quo\"te", "tab\there", "bad\xff"}) {
    EXPECT_FALSE(validPath(bad)) << bad;
  }
  // The length is given because a plain literal would end at the NUL and test "a", which is valid.
  EXPECT_FALSE(validPath(std::string_view("a\0b", 3)));
  // Device names match only as a whole stem: com1 is reserved, but com10, console and lpt are
  // ordinary names.
  for (const char* good : {"a", "a/b.txt", "Notes/ü ß.vellumor", "com10", "console.txt", ".hidden", "lpt"}) {
    EXPECT_TRUE(validPath(good)) << good;
  }
  // One matching component at any depth is enough, so x/.vellumor/trash/a is ignored through its
  // second component. Case counts: .DS_Store is ignored and .ds_store kept, and .tmp has to be the
  // lowercase ending of the name.
  for (const char* ig : {".vellumor", "x/.vellumor/trash/a", "a/b.tmp", ".seeded", "d/.DS_Store/x", ".Trash",
                         ".vellumor-download-12", "x/.trash"}) {
    EXPECT_TRUE(ignored(ig)) << ig;
  }
  for (const char* keep : {"a/b.TMP", "vellumor", ".ds_store", "a.tmp.txt"}) EXPECT_FALSE(ignored(keep)) << keep;
  EXPECT_TRUE(validHash(kH));
  // One row for each way to fail: uppercase digits, a wrong length, and a letter outside hex.
  EXPECT_FALSE(validHash(std::string(64, 'A')));
  EXPECT_FALSE(validHash(std::string(63, 'a')));
  EXPECT_FALSE(validHash(std::string(64, 'g')));
  std::string id = newID();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, newID());
}

TEST(Entries, Comparisons) {
  // same looks at content only, so a new time and lost chunks don't matter to it, while storedSame
  // notices them.
  Entry file{.Hash = kH, .Size = 3, .Modified = 5, .Chunks = kC};
  Entry touched = file;
  touched.Modified = 9;
  touched.Chunks.clear();
  EXPECT_TRUE(same(file, touched));
  EXPECT_FALSE(storedSame(file, touched));
  // A deletion marker equals an entry that was never there, and Deleted outweighs a hash that is
  // still set.
  EXPECT_TRUE(same(Entry{.Deleted = true}, Entry{}));
  EXPECT_FALSE(same(Entry{.Deleted = true}, file));
  EXPECT_TRUE(present(file));
  EXPECT_TRUE(present(Entry{.Directory = true}));
  EXPECT_FALSE(present(Entry{}));
  EXPECT_FALSE(present(Entry{.Hash = kH, .Deleted = true}));
}

// Returns the validation message, or an empty string for a valid manifest. Version and ID are
// fixed to accepted values so that only the table or the head can be at fault.
std::string check(Table t, bool requireChunks = true, std::string head = "") {
  Manifest m{.Version = 2, .ID = "f", .Files = std::move(t), .Head = std::move(head)};
  auto r = m.validate(requireChunks);
  return r ? "" : r.error().Message();
}

TEST(Tables, Validate) {
  Entry f{.Hash = kH, .Size = 1, .Chunks = kC};
  Entry dir{.Directory = true};
  Entry del{.Deleted = true};
  // A folder may be listed beside its contents, and a deleted name no longer blocks its use as a
  // folder: g is gone, so g/y is fine.
  EXPECT_EQ(check({{"a", f}, {"d", dir}, {"d/x", f}, {"g", del}, {"g/y", f}}), "");
  EXPECT_EQ(check({{"Read Me", f}, {"read me", f}}), "file names differ only in case: \"Read Me\" and \"read me\"");
  // Needs full case folding: ß folds to ss, which lowercasing alone would miss.
  EXPECT_EQ(check({{"STRASSE", f}, {"straße", f}}),
            "file names differ only in case: \"STRASSE\" and \"straße\"");
  // One name in two normal forms, or with case on top, is one file on Windows and macOS.
  EXPECT_EQ(check({{"caf\xc3\xa9", f}, {"cafe\xcc\x81", f}}),
            "file names differ only in case: \"cafe\xcc\x81\" and \"caf\xc3\xa9\"");
  EXPECT_EQ(check({{"dir/CAF\xc3\x89", f}, {"dir/cafe\xcc\x81", f}}),
            "file names differ only in case: \"dir/CAF\xc3\x89\" and \"dir/cafe\xcc\x81\"");
  // Normalizing must not strip accents; these are two different files.
  EXPECT_EQ(check({{"cafe", f}, {"caf\xc3\xa9", f}}), "");
  // There is no entry for p/q, so the check has to climb through all ancestors, not just the
  // direct parent.
  EXPECT_EQ(check({{"p", f}, {"p/q/r", f}}), "file \"p\" is also used as a folder");
  EXPECT_EQ(check({{"a/../b", f}}), "unsafe remote file name: \"a/../b\"");
  // Names that sync ignores are refused in a manifest just like unsafe paths.
  EXPECT_EQ(check({{"x.tmp", f}}), "unsafe remote file name: \"x.tmp\"");
  Entry upper = f;
  upper.Hash = std::string(64, 'A');
  // Uppercase is accepted in the content hash, but not in the chunk hash or the head below.
  EXPECT_EQ(check({{"a", upper}}), "");
  Entry upperChunks = f;
  upperChunks.Chunks = std::string(64, 'C');
  EXPECT_EQ(check({{"a", upperChunks}}), "invalid chunk manifest for \"a\"");
  EXPECT_EQ(check({{"d", Entry{.Directory = true, .Chunks = kC}}}), "invalid chunk manifest for \"d\"");
  // The same entry fails or passes by requireChunks alone; the checksum and size rules hold either
  // way.
  EXPECT_EQ(check({{"a", Entry{.Hash = kH}}}), "missing chunk manifest for \"a\"");
  EXPECT_EQ(check({{"a", Entry{.Hash = kH}}}, false), "");
  EXPECT_EQ(check({{"a", Entry{}}}, false), "invalid checksum for \"a\"");
  EXPECT_EQ(check({{"a", Entry{.Hash = kH, .Size = -1}}}, false), "invalid checksum for \"a\"");
  EXPECT_EQ(check({}, true, std::string(64, 'A')), "invalid snapshot reference");
  EXPECT_EQ(check({}, true, kH), "");
  // An unset file table is not an empty one: it is refused even with version 2, as version 1 is
  // with a table present.
  Manifest noFiles{.Version = 2, .ID = "f"};
  EXPECT_EQ(noFiles.validate(false).error().Message(), "the remote folder has an unsupported sync format");
  Manifest v1{.Version = 1, .ID = "f", .Files = Table{}};
  EXPECT_EQ(v1.validate(false).error().Message(), "the remote folder has an unsupported sync format");
}

// Uses a quote, a fractional second, a folder and a deletion marker to reach the special cases of
// the encoder. Files are added as b, a, gone and must come out sorted.
Snapshot sample() {
  Snapshot s{.Folder = "0123", .Parent = kH, .Device = "dev", .Name = "Before \"trip\"", .Reason = "manual"};
  s.Created = SyncTime(std::chrono::seconds(1700000000)) + std::chrono::nanoseconds(120000000);
  s.Files["b/\xe2\x80\xa8line"] = {.Hash = kH, .Size = 10, .Modified = 7, .Chunks = kC};
  s.Files["a"] = {.Modified = 4, .Directory = true};
  s.Files["gone"] = {.Deleted = true};
  return s;
}

TEST(Snapshots, CanonicalBytesAndRoundTrip) {
  std::string bytes = EncodeSnapshot(sample());
  // Fields keep a fixed order and unset ones are dropped, so the folder has no size and the file
  // no deleted flag.
  EXPECT_EQ(bytes,
            "{\"version\":1,\"folder\":\"0123\",\"parent\":\"" + kH +
                "\",\"created\":\"2023-11-14T22:13:20.12Z\",\"device\":\"dev\",\"name\":\"Before \\\"trip\\\"\","
                "\"reason\":\"manual\",\"files\":{\"a\":{\"modified\":4,\"directory\":true},"
                "\"b/\\u2028line\":{\"hash\":\"" + kH + "\",\"size\":10,\"modified\":7,\"chunks\":\"" + kC +
                "\"},\"gone\":{\"deleted\":true}}}");
  EXPECT_EQ(EncodeSnapshot(sample()), bytes);
  Snapshot changed = sample();
  changed.Files["gone"].Deleted = false;
  EXPECT_NE(EncodeSnapshot(changed), bytes);

  auto back = ReadSnapshot(bytes);
  ASSERT_TRUE(back) << back.error().Message();
  // Comparing the encoded text again covers every written field at once.
  EXPECT_EQ(EncodeSnapshot(*back), bytes);
  Snapshot empty{.Folder = "f", .Reason = "sync"};
  // Parent and name vanish when empty, but device, created and files are written regardless.
  EXPECT_EQ(EncodeSnapshot(empty),
            "{\"version\":1,\"folder\":\"f\",\"created\":\"1970-01-01T00:00:00Z\",\"device\":\"\","
            "\"reason\":\"sync\",\"files\":{}}");
}

TEST(Snapshots, ReadersRefuseBadInput) {
  // In turn: a value of the wrong type, month 13, a repeated file name, and text that breaks off.
  // A repeated name is an error, not a case of the last one winning.
  EXPECT_FALSE(ReadSnapshot("{\"version\":1,\"files\":{\"a\":{\"size\":\"x\"}}}"));
  EXPECT_FALSE(ReadSnapshot("{\"version\":1,\"created\":\"2023-13-01T00:00:00Z\"}"));
  EXPECT_FALSE(ReadSnapshot("{\"version\":1,\"files\":{\"a\":{},\"a\":{}}}"));
  EXPECT_FALSE(ReadSnapshot("{\"version\":1,"));
  EXPECT_FALSE(ReadIndex(std::string(kMaxMetadataBytes + 1, ' ')));
  std::string deep(100, '[');
  EXPECT_FALSE(ReadIndex(deep));

  auto idx = ReadIndex("{\"version\":2,\"id\":\"abc\",\"head\":\"" + kH + "\"}");
  ASSERT_TRUE(idx);
  // The reader keeps "no files" apart from "files":{}, and the encoder keeps the difference, which
  // validate depends on.
  EXPECT_FALSE(idx->Files.has_value());
  EXPECT_EQ(EncodeIndex(*idx), "{\"version\":2,\"id\":\"abc\",\"head\":\"" + kH + "\"}");
  auto withFiles = ReadIndex("{\"version\":2,\"id\":\"abc\",\"files\":{}}");
  ASSERT_TRUE(withFiles);
  EXPECT_TRUE(withFiles->Files.has_value());
}

TEST(Snapshots, TimeText) {
  struct row {
    int64_t ns;
    const char* text;
  };
  // Trailing zeros of the fraction are dropped, so 1500000000 ns reads 1.5. The row for -1 needs
  // rounding down to the previous second; rounding towards zero would give a negative fraction.
  for (row r : {row{0, "1970-01-01T00:00:00Z"}, row{1, "1970-01-01T00:00:00.000000001Z"},
                row{1500000000, "1970-01-01T00:00:01.5Z"}, row{-1, "1969-12-31T23:59:59.999999999Z"}}) {
    SyncTime t{std::chrono::nanoseconds(r.ns)};
    EXPECT_EQ(FormatTime(t), r.text);
    auto back = ParseTime(r.text);
    ASSERT_TRUE(back) << r.text;
    EXPECT_EQ(*back, t);
  }
  // The last two years lie outside what a signed 64-bit count of nanoseconds from 1970 can hold,
  // roughly 1677 to 2262.
  for (const char* bad : {"", "1970-01-01", "1970-01-01T00:00:00", "1970-01-01T00:00:00.Z",
                          "1970-01-01T00:00:00.1234567890Z", "1970-01-01T00:00:00+01:00", "1970-02-30T00:00:00Z",
                          "0372-11-14T22:13:20Z", "9999-01-01T00:00:00Z"}) {
    EXPECT_FALSE(ParseTime(bad)) << bad;
  }
}

TEST(LocalMetadata, AtomicJSONWritesPrivatelyAndLeavesNoTemporary) {
  std::string dir = *vexo::base::MkdirTemp("", "syncrec");
  // Neither sync-state nor f1 exists yet, so the write has to create both.
  std::string target = vexo::base::JoinPath(dir, "sync-state/f1/state.json");
  diskState s{.Identity = "https://h/b/", .ID = "i", .Head = kH};
  s.Files["a"] = {.Hash = kH, .Size = 1};
  ASSERT_TRUE(atomicJSON(target, s));
  auto text = vexo::base::ReadFile(target);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\n  \"identity\": \"https://h/b/\",\n  \"id\": \"i\",\n  \"files\": {\n    \"a\": {\n      \"hash\": \"" +
                       kH + "\",\n      \"size\": 1\n    }\n  },\n  \"head\": \"" + kH + "\"\n}\n");
  auto back = ReadDiskState(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Files, s.Files);
  EXPECT_EQ(back->Head, kH);
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // Owner-only access, for the file and also for the folder created on the way.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(vexo::base::JoinPath(dir, "sync-state/f1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  pendingPublication p{.Key = kH, .Created = SyncTime(std::chrono::seconds(1))};
  std::string pend = vexo::base::JoinPath(dir, "sync-state/f1/pending-publication.json");
  ASSERT_TRUE(atomicJSON(pend, p));
  auto pb = ReadPending(*vexo::base::ReadFile(pend));
  ASSERT_TRUE(pb);
  EXPECT_EQ(pb->Created, p.Created);
  // The two records written so far; a forgotten temporary file would make three.
  EXPECT_EQ(vexo::base::ReadDir(vexo::base::JoinPath(dir, "sync-state/f1"))->size(), 2u);

  // A target that is a folder cannot be replaced: the write fails and leaves nothing behind.
  std::string blocked = vexo::base::JoinPath(dir, "blocked");
  // The folder isn't empty, so a rename can't replace it.
  ASSERT_TRUE(vexo::base::MkdirAll(vexo::base::JoinPath(blocked, "x")));
  EXPECT_FALSE(atomicJSON(blocked, s));
  // Just sync-state and blocked, with no temporary beside the failed target.
  EXPECT_EQ(vexo::base::ReadDir(dir)->size(), 2u);
  (void)vexo::base::RemoveAll(dir);
}

}  // namespace
}  // namespace plenith::syncfolder
