/*
 * Builds small tar archives in memory, block by block, and runs them through Reader to check the
 * entries or the error that come back. header() makes one 512-byte header, padded() fills data out
 * to whole blocks and end() closes an archive; tests join the pieces into one string. Most then
 * pass it to readAll(), which drains each body before asking for the next entry, while the
 * skipping test calls Next() directly so that data stays unread. Damaged archives are made by
 * cutting a good one, changing its bytes or declaring impossible lengths.
 */
#include "vexo/internal/tar/tar.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vexo::tar {
namespace {

// One ustar header block with a correct checksum.
std::string header(std::string_view name, char type, int64_t size, std::string_view link = {},
                   std::string_view prefix = {}) {
  // Starting from zeros supplies the NUL terminators and leaves unused fields empty. A name of
  // exactly 100 bytes fills its field with no terminator.
  std::string b(512, '\0');
  std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), 100));
  std::snprintf(b.data() + 100, 8, "%07o", 0644);
  // Eleven octal digits and a NUL fill the 12-byte field: 700 is stored as 00000001274.
  std::snprintf(b.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  b[156] = type;
  if (!link.empty()) std::memcpy(b.data() + 157, link.data(), link.size());
  // The literal is split because "\0" followed directly by 00 would be read as the single octal
  // escape \000.
  std::memcpy(b.data() + 257, "ustar\0" "00", 8);
  if (!prefix.empty()) std::memcpy(b.data() + 345, prefix.data(), prefix.size());
  // The checksum is taken with its own field counted as eight spaces, so they must be in place
  // before the sum. Six digits and a NUL then overwrite seven of them, and the last space stays.
  std::memset(b.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  std::snprintf(b.data() + 148, 8, "%06o", sum);
  return b;
}

std::string padded(std::string_view bytes) {
  std::string out(bytes);
  // Rounds up to whole blocks: 5 bytes become 512, 700 become 1024, and an empty string stays
  // empty.
  out.resize((out.size() + 511) / 512 * 512, '\0');
  return out;
}

std::string end() { return std::string(1024, '\0'); }

struct Entry {
  Header h;
  std::string body;
};

base::Result<std::vector<Entry>> readAll(std::string archive) {
  base::StringReader src(std::move(archive));
  Reader r(src);
  std::vector<Entry> out;
  for (;;) {
    auto h = TRY(r.Next());
    if (!h) return out;
    std::string body = TRY(base::ReadAll(r));
    out.push_back({*h, body});
  }
}

TEST(Reader, EntriesOfEveryKind) {
  std::string rec = " path=" + std::string(19, 'p') + "/long\n";
  // A pax record's length counts its own digits and the space: 31 bytes here plus 2 digits give
  // "33 path=...".
  std::string pax = std::to_string(rec.size() + 2) + rec;  // a two-digit length
  std::string archive = header("a.txt", kRegular, 5) + padded("hello") + header("dir/", kDirectory, 0) +
                        header("dir/l", kSymlink, 0, "../a.txt") + header("h", kHardLink, 0, "a.txt") +
                        header("name", kRegular, 0, {}, "some/prefix") +
                        header("PaxHeaders/x", 'x', pax.size()) + padded(pax) + header("short", kRegular, 3) +
                        padded("abc") + header("././@LongLink", 'L', 7) + padded(std::string("gnu/lng") + '\0') +
                        header("trunc", kRegular, 0) + end();
  auto entries = readAll(archive);
  ASSERT_TRUE(entries) << entries.error().Message();
  // The pax and long-name records are not entries themselves; each renames the entry after it.
  ASSERT_EQ(entries->size(), 7u);
  EXPECT_EQ((*entries)[0].h.name, "a.txt");
  EXPECT_EQ((*entries)[0].body, "hello");
  EXPECT_EQ((*entries)[0].h.mode, 0644u);
  EXPECT_EQ((*entries)[1].h.type, kDirectory);
  EXPECT_EQ((*entries)[2].h.linkName, "../a.txt");
  EXPECT_EQ((*entries)[3].h.type, kHardLink);
  EXPECT_EQ((*entries)[4].h.name, "some/prefix/name");
  EXPECT_EQ((*entries)[5].h.name, std::string(19, 'p') + "/long");
  EXPECT_EQ((*entries)[5].body, "abc");
  EXPECT_EQ((*entries)[6].h.name, "gnu/lng");
}

TEST(Reader, SkipsUnreadDataAndStopsAtOneZeroBlock) {
  std::string archive = header("a", kRegular, 700) + padded(std::string(700, 'x')) +
                        header("b", kRegular, 1) + padded("y") + std::string(512, '\0');
  base::StringReader src(archive);
  Reader r(src);
  ASSERT_EQ(r.Next().value()->name, "a");
  ASSERT_EQ(r.Next().value()->name, "b");
  // Asking again after the end must give none again, not an error.
  EXPECT_FALSE(r.Next().value().has_value());
  EXPECT_FALSE(r.Next().value().has_value());
}

TEST(Reader, DamagedArchives) {
  // Cutting this at 600 bytes keeps all five data bytes but loses part of their padding, which
  // must still count as truncation.
  std::string good = header("a", kRegular, 5) + padded("hello") + end();
  std::string badSum = good;
  badSum[0] = 'b';
  // No record data follows, so ErrHeader rather than ErrTruncated shows that the cap is applied
  // before reading.
  std::string hugeRecord = header("x", 'x', kMaxRecord + 1) + end();
  std::string badPax = header("x", 'x', 9) + padded("99 path=a") + header("a", kRegular, 0) + end();
  std::string badSize = header("a", kRegular, 0);
  std::memcpy(badSize.data() + 124, "12x", 3);
  struct Case {
    const char* what;
    std::string archive;
    const base::Error& want;
  } cases[] = {
      {"checksum", badSum, ErrHeader},
      {"truncated data", good.substr(0, 600), ErrTruncated},
      {"truncated header", good.substr(0, 100), ErrTruncated},
      {"no end block", header("a", kRegular, 0), ErrTruncated},
      {"record over the cap", hugeRecord, ErrHeader},
      {"pax length past the record", badPax, ErrHeader},
      {"size not a number", badSize, ErrHeader},
  };
  for (const Case& c : cases) {
    auto got = readAll(c.archive);
    ASSERT_FALSE(got) << c.what;
    EXPECT_TRUE(base::Is(got.error(), c.want)) << c.what << ": " << got.error().Message();
  }
}

TEST(Reader, Base256Size) {
  std::string h = header("big", kRegular, 0);
  std::memset(h.data() + 124, 0, 12);
  // The high bit of the first byte marks a binary big-endian size instead of octal digits.
  h[124] = static_cast<char>(0x80);
  h[135] = 3;  // three bytes of data
  // header() summed the old size field, so the checksum has to be computed again.
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h.data() + 148, 8, "%06o", sum);
  auto entries = readAll(h + padded("abc") + end());
  ASSERT_TRUE(entries) << entries.error().Message();
  EXPECT_EQ((*entries)[0].body, "abc");
}

}  // namespace
}  // namespace vexo::tar
