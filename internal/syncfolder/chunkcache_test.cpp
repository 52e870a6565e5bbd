/*
 * Checks the chunk cache against real files in a temporary folder: what a lookup returns, what is
 * left on disk and what the total says. One test takes a single chunk through storing, a wrong
 * size, damage and removal. The other fills a small cache past its limit and then opens further
 * caches over the same folder, so its later steps depend on the files the earlier ones left.
 */
#include "internal/syncfolder/chunkcache.h"

#include <gtest/gtest.h>

#include "internal/syncfolder/chunker.h"
#include "vexo/base/file.h"

namespace plenith::syncfolder {
namespace {

class ChunkCache : public ::testing::Test {
 protected:
  void SetUp() override { root = *vexo::base::MkdirTemp("", "chunkcache"); dir = vexo::base::JoinPath(root, "chunks"); }
  void TearDown() override { (void)vexo::base::RemoveAll(root); }
  std::string file(const std::string& d) { return vexo::base::JoinPath(dir, d); }
  std::string root, dir;
  vexo::base::FakeClock clock;
};

TEST_F(ChunkCache, PutGetAndDamagedFiles) {
  chunkCache c(dir, kChunkCacheLimit, &clock);
  EXPECT_FALSE(vexo::base::Exists(dir).value());
  std::string bytes = "chunk bytes", d = digest(bytes);
  EXPECT_EQ(c.get(d, 11).value(), std::nullopt);
  ASSERT_TRUE(c.put(d, bytes));
  EXPECT_EQ(c.get(d, 11).value(), bytes);
  EXPECT_EQ(c.get(d, 10).value(), std::nullopt) << "a size that does not match is a miss";
  EXPECT_FALSE(vexo::base::Exists(file(d)).value()) << "and the file goes";

  // One byte changed, one too many, and cut short. The first still has 11 bytes, so only its
  // digest can give it away.
  for (std::string damaged : {std::string("chunk bytez"), std::string("chunk bytes!"), std::string("chunk")}) {
    ASSERT_TRUE(c.put(d, bytes));
    ASSERT_TRUE(vexo::base::WriteFileAtomic(file(d), damaged));
    EXPECT_EQ(c.get(d, 11).value(), std::nullopt) << damaged;
    EXPECT_FALSE(c.holds(d));
    EXPECT_EQ(c.total(), 0);
  }
  ASSERT_TRUE(c.put(d, bytes));
  // The file vanishes behind the cache's back; the 11 bytes must leave the total too.
  ASSERT_TRUE(vexo::base::Remove(file(d)));
  EXPECT_EQ(c.get(d, 11).value(), std::nullopt);
  EXPECT_EQ(c.total(), 0);
  EXPECT_EQ(vexo::base::ReadDir(dir)->size(), 0u) << "no temporary file stays";
}

TEST_F(ChunkCache, EvictsLeastRecentlyUsedAndAdoptsFilesOnDisk) {
  chunkCache c(dir, 300, &clock);
  std::vector<std::string> chunks, digests;
  for (char ch : {'a', 'b', 'c'}) {
    chunks.push_back(std::string(100, ch));
    digests.push_back(digest(chunks.back()));
    ASSERT_TRUE(c.put(digests.back(), chunks.back()));
  }
  ASSERT_TRUE(c.get(digests[0], 100).value());  // a is now newer than b
  // Three chunks of 100 fill the limit of 300, and the read of a made the order b, c, a, so d
  // pushes out b.
  ASSERT_TRUE(c.put(digest(std::string(100, 'd')), std::string(100, 'd')));
  EXPECT_EQ(c.total(), 300);
  EXPECT_TRUE(c.holds(digests[0]));
  EXPECT_FALSE(c.holds(digests[1]));
  EXPECT_FALSE(vexo::base::Exists(file(digests[1])).value());

  // A new cache over the same folder adopts what is there, leaves other names alone and
  // deletes a file too large to be a chunk.
  std::string big(kMaxChunk + 1, 'x');
  ASSERT_TRUE(vexo::base::WriteFileAtomic(file(digest(big)), big));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(file("notes.txt"), "keep"));
  chunkCache again(dir, 300, &clock);
  ASSERT_TRUE(again.init());
  // Counting the 4 bytes of notes.txt would exceed 300 and evict a chunk.
  EXPECT_EQ(again.total(), 300);
  EXPECT_TRUE(again.holds(digests[0]));
  EXPECT_FALSE(vexo::base::Exists(file(digest(big))).value());
  EXPECT_TRUE(vexo::base::Exists(file("notes.txt")).value());
  EXPECT_EQ(again.get(digests[2], 100).value(), chunks[2]);
  chunkCache smaller(dir, 150, &clock);
  ASSERT_TRUE(smaller.init());
  EXPECT_LE(smaller.total(), 150);
}

}  // namespace
}  // namespace plenith::syncfolder
