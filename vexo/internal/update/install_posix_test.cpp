/*
 * Runs the installer against real files in a temporary folder, with the network, the clock and the
 * retry waits replaced by fakes. Releases are built in memory as tar text, compressed, signed and
 * put into a FakeFeed, which then records what is asked for. Most tests call InstallUpdate through
 * the fixture and check three things: the message, the requests made and the state of the folder.
 * Others call Download, ExtractArchive, SwapFiles or CleanUpdateLeftovers directly, where a case
 * needs a slow reader, a failing rename or hand-made leftovers.
 */
#include "vexo/internal/update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "vexo/internal/update/builders_test.h"

namespace vexo::update {
namespace {

using namespace testing;

// A tar archive ends with two zero blocks of 512 bytes, which are the 1024 bytes added here.
std::string tarOf(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out + std::string(1024, '\0');
}

// One regular file as a tar entry. The header takes its size from the content, so the two cannot
// disagree.
std::string file(std::string_view name, std::string_view content, uint32_t mode = 0644) {
  return tarHeader(name, '0', static_cast<int64_t>(content.size()), {}, mode) + tarData(content);
}

// A getter over a map of addresses; counts the requests.
struct FakeFeed {
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;
  Getter getter() {
    // The getter holds a pointer to this feed, which must therefore stay alive and in place while
    // an install runs.
    return [this](std::stop_token, std::string_view url) -> base::Result<std::unique_ptr<base::Reader>> {
      // Noted before the lookup, so a request that ends in a 404 is counted as well.
      asked.emplace_back(url);
      auto it = files.find(std::string(url));
      if (it == files.end()) return base::Fail(base::Errorf("GET {}: 404 Not Found", url));
      return std::make_unique<base::StringReader>(it->second);
    };
  }
};

class Install : public ::testing::Test {
 protected:
  // The target starts with an entry that releases replace (app), a folder with content (lib) and a
  // file that the usual release does not carry (keep.txt).
  void SetUp() override {
    tmp_ = base::MkdirTemp(base::TempDir(), "install-test-").value();
    target_ = tmp_ + "/App";
    ASSERT_TRUE(base::MkdirAll(target_ + "/lib"));
    ASSERT_TRUE(base::WriteFileAtomic(target_ + "/app", "old program"));
    ASSERT_TRUE(base::WriteFileAtomic(target_ + "/lib/x", "old lib"));
    ASSERT_TRUE(base::WriteFileAtomic(target_ + "/keep.txt", "user file"));
  }
  void TearDown() override { (void)base::RemoveAll(tmp_); }

  // The marker for a missing file lets one comparison cover both absence and wrong content.
  std::string read(const std::string& rel) { return base::ReadFile(target_ + "/" + rel).value_or("<missing>"); }
  // Lists the target's parent, where staging folders are created; a result of just "App" shows
  // that none was left behind.
  std::vector<std::string> siblings() { return base::ReadDir(tmp_).value(); }

  // A manifest of version 2.0 whose archive holds the given tar, signed.
  Manifest release(const std::string& tarText, FakeFeed& feed) {
    std::string archive = gzip(tarText);
    feed.files["https://u/full.tar.gz"] = archive;
    Manifest m;
    m.Version = "2.0";
    m.URL = "https://u/full.tar.gz";
    m.Size = static_cast<int64_t>(archive.size());
    m.Signature = signFile(archive);
    return m;
  }

  // The running version defaults to "1.0", the version the delta tests register as their starting
  // point. The fixed process id and the empty sleep keep backup names predictable and retries
  // immediate.
  base::Result<> install(FakeFeed& feed, const Manifest& m, std::string_view running = "1.0") {
    InstallEnv env;
    env.clock = &clock_;
    env.pid = 4242;
    env.sleep = [](std::chrono::milliseconds) {};
    return InstallUpdate({}, feed.getter(), testKeyText(), running, target_, m, {}, env);
  }

  base::FakeClock clock_;
  std::string tmp_, target_;
};

// Leaves out keep.txt, and its lib holds y but not x, so tests can tell an entry that was replaced
// from one that was left alone. The version file ends in a newline, which the version check has to
// tolerate.
const std::string kRelease = tarOf({file(".vexo-version", "2.0\n"), file("app", "new program", 0755),
                                    tarHeader("lib/", '5', 0), file("lib/y", "new lib")});

TEST_F(Install, FullArchiveReplacesTopLevelEntries) {
  FakeFeed feed;
  auto r = install(feed, release(kRelease, feed));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(read("app"), "new program");
  EXPECT_EQ(read("lib/y"), "new lib");
  // The swap works on top-level names only: the old lib is moved aside as a unit and never merged
  // with the new one.
  EXPECT_EQ(read("lib/x"), "<missing>");  // a top-level entry is replaced whole
  EXPECT_EQ(read("keep.txt"), "user file");
  struct stat st;
  ASSERT_EQ(stat((target_ + "/app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(siblings(), std::vector<std::string>{"App"});  // no staging folder left
  // The exact listing also shows that no ".old-4242" backup remains after a successful swap.
  EXPECT_EQ(base::ReadDir(target_).value(), (std::vector<std::string>{".vexo-version", "app", "keep.txt", "lib"}));
}

// Each case spoils one thing in an otherwise valid release. The request count tells how far the
// install got: a bad size is refused with 0 requests, the others only after the archive has been
// fetched.
TEST_F(Install, RefusedReleasesLeaveTheAppAlone) {
  struct Case {
    const char* what;
    std::function<void(Manifest&, FakeFeed&)> change;
    std::string want;
    size_t requests;
  } cases[] = {
      {"size 0", [](Manifest& m, FakeFeed&) { m.Size = 0; }, "invalid size 0", 0},
      {"size over 1 GiB", [](Manifest& m, FakeFeed&) { m.Size = kMaxDownload + 1; }, "invalid size 1073741825", 0},
      {"one byte more", [](Manifest& m, FakeFeed& f) { f.files[m.URL] += "x"; },
       "", 1},
      {"truncated", [](Manifest& m, FakeFeed& f) { f.files[m.URL].pop_back(); }, "", 1},
      {"another key's signature",
       [](Manifest& m, FakeFeed& f) {
         // The file and its size stay correct, so the signature check is the only one that can
         // refuse this case.
         m.Signature = signFile(f.files[m.URL], "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
       },
       "the update is not signed with the app's key", 1},
      {"signature over the file, not its digest",
       [](Manifest& m, FakeFeed& f) { m.Signature = signMessage(f.files[m.URL]); },
       "the update is not signed with the app's key", 1},
      {"an older archive offered as newer", [](Manifest& m, FakeFeed&) { m.Version = "99.0"; },
       "the update archive holds version 2.0, not 99.0", 1},
  };
  for (const Case& c : cases) {
    FakeFeed feed;
    Manifest m = release(kRelease, feed);
    // Taken before the change, as the size the manifest promised.
    int64_t size = m.Size;
    c.change(m, feed);
    auto r = install(feed, m);
    ASSERT_FALSE(r) << c.what;
    std::string want = c.want;
    // An empty text marks the two cases whose message depends on the compressed length. For an
    // archive of n bytes they expect "downloaded n+1 bytes, want n" and "downloaded n-1 bytes,
    // want n".
    if (want.empty()) {
      int64_t got = static_cast<int64_t>(feed.files[m.URL].size());
      want = fmt::format("downloaded {} bytes, want {}", got, size);
    }
    EXPECT_EQ(r.error().Message(), want) << c.what;
    EXPECT_EQ(feed.asked.size(), c.requests) << c.what;
    EXPECT_EQ(read("app"), "old program") << c.what;
    // A refusal must remove the staging folder too, including the rejected download inside it.
    EXPECT_EQ(siblings(), std::vector<std::string>{"App"}) << c.what;
  }
}

// These archives are correctly signed and sized, so they pass Download and have to be stopped
// while unpacking. None holds a version file, so an entry that slipped through would show up as a
// different message.
TEST_F(Install, HostileArchives) {
  // 4 MiB of zeros compress to a few KiB. Eight times that is still below 1 MiB, so the 1 MiB
  // minimum is the limit that this content exceeds.
  std::string bomb = std::string(4 << 20, '\0');
  struct Case {
    const char* what;
    std::string tar;
    std::string want;
  } cases[] = {
      {"climbing name", tarOf({file("../evil", "x")}), "invalid path in update archive: \"../evil\""},
      {"absolute name", tarOf({file("/etc/evil", "x")}), "invalid path in update archive: \"/etc/evil\""},
      {"the folder itself", tarOf({tarHeader("./", '5', 0)}), "invalid path in update archive: \"./\""},
      {"link leaving the app", tarOf({tarHeader("a/l", '2', 0, "../../b")}),
       "update archive link \"a/l\" points outside the app"},
      {"absolute link", tarOf({tarHeader("l", '2', 0, "/etc/passwd")}), "update archive link \"l\" points outside the app"},
      {"hard link", tarOf({file("a", "x"), tarHeader("h", '1', 0, "a")}), "unsupported entry in update archive: \"h\""},
      {"device", tarOf({tarHeader("dev", '3', 0)}), "unsupported entry in update archive: \"dev\""},
      {"pipe", tarOf({tarHeader("fifo", '6', 0)}), "unsupported entry in update archive: \"fifo\""},
      {"gzip bomb", tarOf({file("big", bomb)}), "the update archive unpacks to more than it may"},
      {"gzip bomb of folders", [] {
         std::vector<std::string> dirs;
         // Folders have no content, but each header takes 512 bytes: 8000 of them make 4,096,000
         // bytes, above the 1,048,576 allowed. This shows that headers count towards the limit.
         for (int i = 0; i < 8000; ++i) dirs.push_back(tarHeader("d/", '5', 0));
         return tarOf(dirs);
       }(), "the update archive unpacks to more than it may"},
  };
  for (const Case& c : cases) {
    FakeFeed feed;
    auto r = install(feed, release(c.tar, feed));
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().Message(), c.want) << c.what;
    EXPECT_EQ(read("app"), "old program") << c.what;
    EXPECT_EQ(siblings(), std::vector<std::string>{"App"}) << c.what;
  }
  std::string outside = tmp_ + "/b";
  EXPECT_FALSE(base::Exists(outside).value());
}

TEST_F(Install, LinksInsideTheAppAreKept) {
  std::string folder = tmp_ + "/x";
  // The link is resolved from its own folder: "../b" seen from "a" is "b" at the top of the
  // unpacked folder, so it stays inside. Compare "../../b" in the hostile archives, which climbs
  // one level further.
  base::StringReader archive(gzip(tarOf({file("b", "target"), tarHeader("a/l", '2', 0, "../b")})));
  ASSERT_TRUE(ExtractArchive(archive, folder, 1 << 20));
  // Reading through the link proves that it was created as a working link to the file.
  EXPECT_EQ(base::ReadFile(folder + "/a/l").value(), "target");
}

TEST_F(Install, AFailedDeltaFallsBackToTheFullArchiveOnce) {
  FakeFeed feed;
  Manifest m = release(kRelease, feed);
  // Signed and of the right length, so the download succeeds and the failure comes from applying
  // the delta.
  std::string junk = "vexo delta 1\nnot really";
  feed.files["https://u/d"] = junk;
  m.Deltas.push_back({"1.0", "https://u/d", static_cast<int64_t>(junk.size()), signFile(junk)});
  ::testing::internal::CaptureStderr();
  auto r = install(feed, m);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error().Message();
  // The order matters as much as the count: the delta is tried first, and neither address is asked
  // for twice.
  EXPECT_EQ(feed.asked, (std::vector<std::string>{"https://u/d", "https://u/full.tar.gz"}));
  EXPECT_NE(log.find("vexo: downloading the whole update, as its delta update failed: damaged delta update"),
            std::string::npos)
      << log;
  EXPECT_EQ(read("app"), "new program");
}

TEST_F(Install, DeltaFromTheRunningVersion) {
  std::vector<Entry> entries = {
      {.path = ".vexo-version", .content = "2.0", .data = deflateRaw("2.0")},
      {.path = "app", .content = "new program", .data = deflateRaw("new program")},
      {.path = "lib", .dir = true},
      {.path = "lib/x", .content = "old lib", .from = "lib/x"},
  };
  std::string d = deltaFile(index("1.0", "2.0", entries), entries);
  FakeFeed feed;
  Manifest m = release(kRelease, feed);
  feed.files["https://u/d"] = d;
  m.Deltas.push_back({"1.0", "https://u/d", static_cast<int64_t>(d.size()), signFile(d)});
  auto r = install(feed, m);
  ASSERT_TRUE(r) << r.error().Message();
  // The full archive is on offer in the feed as well, so its absence here proves that the delta
  // was enough.
  EXPECT_EQ(feed.asked, std::vector<std::string>{"https://u/d"});
  EXPECT_EQ(read("app"), "new program");
  // The full release has no lib/x, so this file can only have come through the delta.
  EXPECT_EQ(read("lib/x"), "old lib");
}

TEST_F(Install, ProgressIsThrottled) {
  std::string body(1 << 20, 'z');
  FakeFeed feed;
  feed.files["https://u/f"] = body;
  std::vector<int64_t> seen;
  // A reader that moves the clock 30 ms a read, 32 KiB at a time.
  struct Slow final : base::Reader {
    base::StringReader inner;
    base::FakeClock* clock;
    Slow(std::string s, base::FakeClock* c) : inner(std::move(s)), clock(c) {}
    base::Result<size_t> Read(std::span<char> buf) override {
      // Time moves only here, once per read, which makes the number of reports independent of the
      // machine's speed.
      clock->Advance(std::chrono::milliseconds(30));
      return inner.Read(buf.first(std::min<size_t>(buf.size(), 32768)));
    }
  };
  Getter slow = [&](std::stop_token, std::string_view) -> base::Result<std::unique_ptr<base::Reader>> {
    return std::make_unique<Slow>(body, &clock_);
  };
  PublicKey key = ParsePublicKey(testKeyText()).value();
  auto r = Download({}, slow, "https://u/f", static_cast<int64_t>(body.size()), signFile(body),
                    [&](int64_t done, int64_t total) {
                      EXPECT_EQ(total, 1 << 20);
                      seen.push_back(done);
                    },
                    key, tmp_ + "/dl", clock_);
  ASSERT_TRUE(r) << r.error().Message();
  // 32 reads of data and one at the end; a report every fourth read (120 ms), the first and the last.
  ASSERT_GE(seen.size(), 9u);
  // Reads 1, 5, 9, 13, 17, 21, 25 and 29 report by time, read 32 because the total is reached, and
  // the empty read at the end once more. That makes 10, and the bounds leave one to either side.
  ASSERT_LE(seen.size(), 11u);
  EXPECT_EQ(seen.front(), 32768);
  EXPECT_EQ(seen.back(), 1 << 20);
}

// Fails the rename of one source path.
struct FailingRename final : base::FileSystem {
  std::string failFrom;
  base::Result<> Rename(const std::string& from, const std::string& to) override {
    // Matches the source path only, so moving the old entry aside and putting it back still work.
    if (from == failFrom) return base::Fail(base::NewError("rename refused"));
    return base::FileSystem::Rename(from, to);
  }
};

TEST_F(Install, SwapRollsBackWhenAMoveFails) {
  std::string fresh = tmp_ + "/new";
  ASSERT_TRUE(base::MkdirAll(fresh));
  ASSERT_TRUE(base::WriteFileAtomic(fresh + "/app", "new program"));
  ASSERT_TRUE(base::WriteFileAtomic(fresh + "/keep.txt", "new keep"));
  ASSERT_TRUE(base::WriteFileAtomic(fresh + "/lib", "new lib file"));
  FailingRename fs;
  // The names come in sorted order: app has been swapped by now and keep.txt already moved aside
  // when its replacement fails. The rollback has to restore both.
  fs.failFrom = fresh + "/keep.txt";
  // Routes the file functions through the failing file system until the test ends, hence after the
  // fixtures above are written.
  base::ScopedFileSystem use(fs);
  auto r = SwapFiles(fresh, target_, 7, [](std::chrono::milliseconds) {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().ends_with(": rename refused")) << r.error().Message();
  EXPECT_EQ(read("app"), "old program");
  EXPECT_EQ(read("keep.txt"), "user file");
  EXPECT_EQ(read("lib/x"), "old lib");  // the third was never touched
  // No ".old-7" name may remain, since the rollback renames the backups back instead of copying
  // them.
  EXPECT_EQ(base::ReadDir(target_).value(), (std::vector<std::string>{"app", "keep.txt", "lib"}));
  EXPECT_TRUE(SwapFiles(tmp_ + "/lib-that-is-missing", target_, 7).error().Message().size() > 0);
  ASSERT_TRUE(base::MkdirAll(tmp_ + "/empty"));
  EXPECT_EQ(SwapFiles(tmp_ + "/empty", target_, 7).error().Message(), "the update is empty");
}

TEST_F(Install, LeftoversGoOnlyWhenTheirEntryExists) {
  ASSERT_TRUE(base::WriteFileAtomic(target_ + "/.app.old-12", "previous program"));
  ASSERT_TRUE(base::MkdirAll(target_ + "/.lib.old-12/deep"));
  ASSERT_TRUE(base::WriteFileAtomic(target_ + "/.gone.old-12", "the only copy"));
  ASSERT_TRUE(base::WriteFileAtomic(target_ + "/.hidden", "not a backup"));
  // The first two go because app and lib exist, the second together with its content.
  // ".gone.old-12" stays as there is no "gone", and ".hidden" stays because it lacks the ".old-"
  // marker.
  CleanUpdateLeftovers(target_);
  EXPECT_EQ(base::ReadDir(target_).value(),
            (std::vector<std::string>{".gone.old-12", ".hidden", "app", "keep.txt", "lib"}));
}

}  // namespace
}  // namespace vexo::update
