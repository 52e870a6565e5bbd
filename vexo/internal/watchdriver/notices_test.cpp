/*
 * Builds directory change buffers, well-formed and broken, and checks what ParseDirectoryChanges
 * makes of them. Most come from buffer(), which chains padded records and can be told to write a
 * wrong offset; others are written out or damaged byte by byte. Each broken buffer is paired with
 * the exact message expected, so that it must fail at the intended check and not at an earlier
 * one.
 */
#include "vexo/internal/watchdriver/notices.h"

#include <cstring>

#include <gtest/gtest.h>

namespace vexo::watchdriver {
namespace {

// One record as the system writes it; pad rounds the record up to a multiple of four.
struct record {
  uint32_t action;
  std::u16string name;
  int64_t next = -1;  // -1: the record's own length, padded; 0 for the last
};

std::vector<uint8_t> buffer(const std::vector<record>& records) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < records.size(); ++i) {
    const record& r = records[i];
    const uint32_t nameBytes = static_cast<uint32_t>(r.name.size() * 2);
    // Rounds up to four: "abc" needs 12 + 6 = 18 bytes and takes 20.
    uint32_t own = (12 + nameBytes + 3) / 4 * 4;
    uint32_t next = i + 1 == records.size() ? 0 : own;
    // Changes only the offset written; the record still takes its own padded length, so the offset
    // can point inside it or past the buffer.
    if (r.next >= 0) next = static_cast<uint32_t>(r.next);
    const size_t at = out.size();
    // The new bytes are zero, and so is the padding.
    out.resize(at + own);
    std::memcpy(&out[at], &next, 4);
    std::memcpy(&out[at + 4], &r.action, 4);
    std::memcpy(&out[at + 8], &nameBytes, 4);
    std::memcpy(&out[at + 12], r.name.data(), nameBytes);
  }
  return out;
}

TEST(DirectoryChanges, RecordsBecomeNoticesInOrder) {
  // The emoji takes two UTF-16 units, so this also covers a valid surrogate pair.
  auto got = ParseDirectoryChanges(
      buffer({{1, u"a.txt"}, {3, u"sub\\b.txt"}, {4, u"old"}, {5, u"n\u00e9w \U0001F600"}, {2, u"x"}}), 9);
  ASSERT_TRUE(got) << got.error().Message();
  std::vector<std::pair<int64_t, std::string>> kinds;
  for (const auto& n : *got) {
    EXPECT_EQ(n.Target, 9u);
    kinds.emplace_back(n.Kind, n.Name);
  }
  EXPECT_EQ(kinds, (std::vector<std::pair<int64_t, std::string>>{
                       {2, "a.txt"}, {1, "sub/b.txt"}, {4, "old"}, {5, "n\u00e9w \U0001F600"}, {3, "x"}}));
}

// Wine packs its records without padding: an offset of 14 after a one-letter name.
TEST(DirectoryChanges, UnpaddedRecordsAsWineWritesThem) {
  // Written out by hand because buffer() always pads: 0x0e is 12 bytes of head plus 2 of name, and
  // the second record starts right there.
  const std::vector<uint8_t> wine = {0x0e, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 'a', 0,
                                     0,    0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 'b', 0};
  auto got = ParseDirectoryChanges(wine, 7);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].Kind, 4);
  EXPECT_EQ((*got)[0].Name, "a");
  EXPECT_EQ((*got)[1].Kind, 5);
  EXPECT_EQ((*got)[1].Name, "b");
}

TEST(DirectoryChanges, MalformedBuffersAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<uint8_t> cut = buffer({{1, u"abc"}});
  // One byte short of a head.
  cut.resize(11);
  std::vector<uint8_t> longName = buffer({{1, u"abc"}});
  // Byte 8 is the low byte of the name length. The record is 20 bytes, so 8 follow the head, and
  // 40 runs past them.
  longName[8] = 40;
  std::vector<uint8_t> oddName = buffer({{1, u"abc"}});
  // 5 fits in those 8 bytes, so only the check for an odd length can refuse it.
  oddName[8] = 5;
  // In the offset cases, 8 is less than the 20 bytes "abcd" takes with its head, and 400 lies
  // beyond the whole buffer. The NUL case passes its length, since a plain literal would end at
  // the NUL.
  const std::vector<Case> cases = {
      {"empty", {}, "truncated directory notification"},
      {"short head", cut, "truncated directory notification"},
      {"empty name", buffer({{1, u""}}), "invalid directory notification name length"},
      {"name past the end", longName, "invalid directory notification name length"},
      {"odd name length", oddName, "invalid directory notification name length"},
      {"NUL in the name", buffer({{1, std::u16string(u"a\0b", 3)}}), "NUL in directory notification"},
      {"lone high surrogate", buffer({{1, u"a\xD800"}}), "invalid UTF-16 directory notification"},
      {"lone low surrogate", buffer({{1, u"\xDC00z"}}), "invalid UTF-16 directory notification"},
      {"unknown action", buffer({{9, u"a"}}), "invalid directory notification action"},
      {"offset inside the record", buffer({{1, u"abcd", 8}, {1, u"b"}}), "invalid directory notification offset"},
      {"offset past the end", buffer({{1, u"a", 400}, {1, u"b"}}), "invalid directory notification offset"},
  };
  for (const Case& c : cases) {
    auto got = ParseDirectoryChanges(c.bytes, 1);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Message(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vexo::watchdriver
