/*
 * Moves files between two engines, a and b, which have their own root and state folders but share
 * one in-memory store, so whatever b receives has passed through that store. The fixture writes,
 * scans and publishes a file on a's side, then rebuilds it in b's transfer folder and reads it
 * back. Each engine's transferred counters show whether chunks went over the store or were reused.
 * Other tests damage the stored objects, start from an older local version, or cancel, and the
 * last one also drives the two-worker pool directly with trivial jobs.
 */
#include "internal/syncfolder/transfer.h"

#include <gtest/gtest.h>

#include "internal/syncfolder/chunker.h"
#include "vexo/base/file.h"

namespace plenith::syncfolder {
namespace {

// A linear congruential generator: the state wraps modulo 2^64, and the top byte is taken because
// the low bits of such a generator repeat after short periods. The same seed gives the same bytes,
// so runs are repeatable.
std::string noise(uint64_t x, size_t size) {
  std::string out;
  while (out.size() < size) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    out += static_cast<char>(x >> 56);
  }
  return out;
}

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    top = *vexo::base::MkdirTemp("", "transfer");
    for (Engine* e : {&a, &b}) {
      std::string name = e == &a ? "a" : "b";
      e->Root = top + "/" + name + "/root";
      e->StateDir = top + "/" + name + "/state";
      e->Store = store;
      ASSERT_TRUE(vexo::base::MkdirAll(e->Root));
      // The helpers pass this folder as transferDir, so it has to exist before the first transfer.
      ASSERT_TRUE(vexo::base::MkdirAll(e->StateDir + "/transfer"));
    }
  }
  void TearDown() override { (void)vexo::base::RemoveAll(top); }

  // Writes the file into a's folder, scans it and uploads it.
  Entry upload(const std::string& path, const std::string& bytes) {
    EXPECT_TRUE(vexo::base::WriteFileAtomic(a.Root + "/" + path, bytes));
    // The scan must come after the write: its record of the file is what uploadContent takes as
    // the local version.
    auto s = scan(a, {}, false);
    EXPECT_TRUE(s);
    auto up = uploadContent({}, a, path, a.StateDir + "/transfer", s->Files[path]);
    // The message is evaluated only when the check fails, so error() is not touched on success.
    EXPECT_TRUE(up) << up.error().Message();
    return up ? *up : Entry{};
  }
  std::string download(Engine& e, const Entry& entry) {
    auto d = downloadChunks({}, e, e.StateDir + "/transfer", entry);
    EXPECT_TRUE(d) << d.error().Message();
    // The placeholders differ from the contents the tests expect, so a failed download also fails
    // the caller's comparison.
    return d ? vexo::base::ReadFile(*d).value_or("<unreadable>") : "<failed>";
  }

  std::string top;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  Engine a, b;
};

TEST_F(Transfer, RoundTripSendsOnlyWhatTheStoreLacks) {
  std::string bytes = noise(1, 3 << 20);
  Entry e = upload("big.bin", bytes);
  ASSERT_TRUE(validHash(e.Chunks));
  EXPECT_EQ(e.Hash, digest(bytes));
  auto m = readFileManifest({}, b, e);
  ASSERT_TRUE(m) << m.error().Message();
  // No chunk of the noise repeats, so each entry of the manifest was sent exactly once.
  EXPECT_EQ(a.transferred.UploadedChunks, static_cast<int64_t>(m->chunks.size()));
  EXPECT_EQ(a.transferred.UploadedBytes, static_cast<int64_t>(bytes.size()));

  EXPECT_EQ(download(b, e), bytes);
  EXPECT_EQ(b.transferred.DownloadedChunks, static_cast<int64_t>(m->chunks.size()));
  // The second download comes from the chunk cache.
  EXPECT_EQ(download(b, e), bytes);
  // The count still has its value from the first download, so nothing more was fetched.
  EXPECT_EQ(b.transferred.DownloadedChunks, static_cast<int64_t>(m->chunks.size()));

  // Another device uploading the same content sends nothing but finds the chunks there.
  Engine c{.Root = a.Root, .StateDir = top + "/c", .Store = store};
  // c scans a's root but has a state folder of its own, so it learns only from the store which
  // chunks are there.
  auto s = scan(c, {}, false);
  ASSERT_TRUE(vexo::base::MkdirAll(top + "/c/t"));
  auto again = uploadContent({}, c, "big.bin", top + "/c/t", s->Files["big.bin"]);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Chunks, e.Chunks);
  EXPECT_EQ(c.transferred.UploadedChunks, 0);
  EXPECT_EQ(c.transferred.ReusedChunks, static_cast<int64_t>(m->chunks.size()));
}

TEST_F(Transfer, RepeatedAndEmptyContent) {
  std::string zeros(3 << 20, '\0');
  Entry e = upload("zeros", zeros);
  // One chunk sent and two reused mean three equal chunks, so 3 MiB of zeros is cut into pieces of
  // 1 MiB. Repeats within one file count as reused.
  EXPECT_EQ(a.transferred.UploadedChunks, 1);
  EXPECT_EQ(a.transferred.ReusedChunks, 2);
  EXPECT_EQ(download(b, e), zeros);
  EXPECT_EQ(b.transferred.DownloadedChunks, 1);
  EXPECT_EQ(b.transferred.ReusedChunks, 2);

  Entry empty = upload("empty", "");
  // An empty file still gets a manifest, with an empty chunk list; at() would throw if none had
  // been stored.
  EXPECT_NE(store->Objects().at(std::string(kManifestsPrefix) + empty.Chunks).find("\"chunks\":[]"),
            std::string::npos);
  EXPECT_EQ(download(b, empty), "");
}

TEST_F(Transfer, HostileChunksNeverReachTheFile) {
  std::string bytes = noise(2, 1 << 20);
  Entry e = upload("f", bytes);
  auto m = *readFileManifest({}, b, e);
  std::string key = std::string(kChunksPrefix) + m.chunks[0].hash;
  // Three ways to be wrong: too short, the right bytes with one too many, and the right size with
  // other bytes. The last is caught only by the digest, not by the size.
  for (std::string bad : {std::string("short"), bytes.substr(0, static_cast<size_t>(m.chunks[0].size)) + "x",
                          std::string(static_cast<size_t>(m.chunks[0].size), 'z')}) {
    vexo::base::StringReader body(bad);
    // An unconditional write replaces the good chunk under its own key.
    ASSERT_TRUE(store->Write({}, key, body, static_cast<int64_t>(bad.size()), kUnconditional));
    auto d = downloadChunks({}, b, b.StateDir + "/transfer", e);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().Message(), "downloaded chunk checksum mismatch; local files were kept");
    EXPECT_TRUE(vexo::base::ReadDir(b.StateDir + "/transfer")->empty()) << "the partial file is removed";
  }

  // A manifest that is not what its name says is refused.
  Entry forged = e;
  // A well-formed digest, so the reference itself is accepted and the check of the content "{}"
  // against the name is what fails.
  forged.Chunks = digest("something else");
  vexo::base::StringReader body(std::string("{}"));
  ASSERT_TRUE(store->Write({}, std::string(kManifestsPrefix) + forged.Chunks, body, 2, kUnconditional));
  EXPECT_EQ(readFileManifest({}, b, forged).error().Message(), "file manifest checksum mismatch");
  // Not a digest at all: refused by its form, with a different error from the mismatch above.
  forged.Chunks = "../x";
  EXPECT_EQ(readFileManifest({}, b, forged).error().Message(), "invalid file manifest reference");
}

TEST_F(Transfer, ADownloadReusesTheLocalVersion) {
  std::string v1 = noise(3, 3 << 20);
  ASSERT_TRUE(vexo::base::WriteFileAtomic(b.Root + "/doc", v1));
  auto scanned = *scan(b, {}, false);
  // Appending leaves the start of the file as it was, so chunks cut there are the same in both
  // versions.
  std::string v2 = v1 + noise(4, 100000);
  Entry e = upload("doc", v2);
  ASSERT_TRUE(seedLocalChunks({}, b, "doc", scanned.Files["doc"]));
  EXPECT_FALSE(b.localChunks.empty());
  EXPECT_EQ(download(b, e), v2);
  EXPECT_GT(b.transferred.ReusedChunks, 0);
  // The new version has 3,245,728 bytes; fetching less than 2 MiB (2,097,152) shows that a good
  // part came from the local file.
  EXPECT_LT(b.transferred.DownloadedBytes, 1 << 21);

  // The scan result is now stale: it describes the 3 MiB version while the file holds 6 bytes.
  // Seeding must refuse it and drop the index built before.
  ASSERT_TRUE(vexo::base::WriteFileAtomic(b.Root + "/doc", "edited"));
  EXPECT_EQ(seedLocalChunks({}, b, "doc", scanned.Files["doc"]).error().Message(),
            "doc changed locally; retrying later");
  EXPECT_TRUE(b.localChunks.empty());
}

TEST_F(Transfer, CancellationStopsTheTransfer) {
  Entry e = upload("f", noise(5, 2 << 20));
  std::stop_source stop;
  // Stopped before the download starts, which must still leave no temporary file behind.
  stop.request_stop();
  auto d = downloadChunks(stop.get_token(), b, b.StateDir + "/transfer", e);
  ASSERT_FALSE(d);
  EXPECT_TRUE(vexo::base::Is(d.error(), ErrCancelled));
  EXPECT_TRUE(vexo::base::ReadDir(b.StateDir + "/transfer")->empty());

  std::vector<int> jobs(50);
  std::stop_source mid;
  int collected = 0;
  std::function<vexo::base::Result<int>(std::stop_token, const int&)> worker = [](std::stop_token, const int&) {
    return vexo::base::Result<int>(1);
  };
  std::function<vexo::base::Result<>(int&)> collect = [&](int&) {
    // Stops from inside collect, on the third result. Results already on their way are still
    // collected: at most two in the queue and one in the hands of each worker, so collected ends
    // at 7 or less.
    if (++collected == 3) mid.request_stop();
    return vexo::base::Result<>{};
  };
  // The workers hold jobs and worker by reference; the call returns only after both have ended, so
  // locals will do here.
  auto r = transferChunks(mid.get_token(), jobs, worker, collect);
  ASSERT_FALSE(r);
  EXPECT_TRUE(vexo::base::Is(r.error(), ErrCancelled));
  EXPECT_LT(collected, 50);

  std::function<vexo::base::Result<int>(std::stop_token, const int&)> failing = [](std::stop_token, const int&) {
    return vexo::base::Result<int>(vexo::base::Fail(vexo::base::NewError("store down")));
  };
  // The job's own error must come back, not ErrCancelled, although that error also stops the other
  // worker.
  auto f = transferChunks({}, jobs, failing, collect);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().Message(), "store down");
}

}  // namespace
}  // namespace plenith::syncfolder
