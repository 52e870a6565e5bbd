#include "internal/syncfolder/store.h"

#include <gtest/gtest.h>

namespace plenith::syncfolder {
namespace {

vexo::base::Result<std::string> put(Store& s, const std::string& key, const std::string& bytes,
                                    std::string_view condition) {
  vexo::base::StringReader body(bytes);
  return s.Write({}, key, body, static_cast<int64_t>(bytes.size()), condition);
}

TEST(MemoryStore, ConditionsAndMissingObjects) {
  MemoryStore s;
  auto first = put(s, "k", "one", kCreateOnly);
  ASSERT_TRUE(first);
  EXPECT_TRUE(vexo::base::Is(put(s, "k", "two", kCreateOnly).error(), ErrObjectChanged));
  auto second = put(s, "k", "two", *first);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_TRUE(vexo::base::Is(put(s, "k", "three", *first).error(), ErrObjectChanged)) << "a stale ETag";
  EXPECT_TRUE(vexo::base::Is(put(s, "new", "x", "\"1\"").error(), ErrObjectChanged)) << "no object to match";
  EXPECT_TRUE(put(s, "k", "four", kUnconditional));
  EXPECT_EQ(*readMetadata({}, s, "k"), "four");
  EXPECT_TRUE(vexo::base::Is(s.Read({}, "none").error(), ErrObjectMissing));
  EXPECT_TRUE(vexo::base::Is(readMetadata({}, s, "none").error(), ErrObjectMissing));
  EXPECT_FALSE(*s.Exists({}, "none"));
  EXPECT_TRUE(*s.Exists({}, "k"));
}

TEST(MemoryStore, MetadataIsBoundedAndImmutableWritesTolerateTwins) {
  MemoryStore s;
  std::string exact(kMaxMetadataBytes, 'x');
  ASSERT_TRUE(put(s, "exact", exact, kCreateOnly));
  EXPECT_EQ(readMetadata({}, s, "exact")->size(), exact.size());
  ASSERT_TRUE(put(s, "over", exact + "x", kCreateOnly));
  EXPECT_EQ(readMetadata({}, s, "over").error().Message(), "sync metadata exceeds 16 MiB");

  ASSERT_TRUE(putImmutable({}, s, "m", "bytes"));
  int64_t writes = s.Writes();
  EXPECT_TRUE(putImmutable({}, s, "m", "bytes"));
  EXPECT_EQ(s.Writes(), writes) << "an identical object is not written again";
  EXPECT_EQ(putImmutable({}, s, "m", "other").error().Message(), "immutable sync object has different contents");
  EXPECT_EQ(s.Objects().at("m"), "bytes");

  std::stop_source stop;
  stop.request_stop();
  EXPECT_TRUE(vexo::base::Is(readMetadata(stop.get_token(), s, "m").error(), ErrCancelled));
}

}  // namespace
}  // namespace plenith::syncfolder
