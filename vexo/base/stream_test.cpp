/*
 * Runs the stream readers over small in-memory sources. Compressed cases pack a text, inflate it
 * through ReadAll and compare, or damage it and check the error's cause. The last test covers
 * sections, limits and short sources without compression.
 */
#include "vexo/base/stream.h"

#include <gtest/gtest.h>

#include "vexo/base/deflate_test.h"

namespace vexo::base {
namespace {

std::string compress(std::string_view text, int windowBits) {
  return base::testing::Deflate(text, windowBits);
}

Result<std::string> inflateAll(std::string packed, Compression format) {
  // Declared before r, which reads from it and must not outlive it.
  StringReader src(std::move(packed));
  auto r = NewInflateReader(src, format);
  return ReadAll(*r);
}

TEST(InflateReader, RawGzipAndMembers) {
  std::string text;
  // Gives 57,800 digits, more than ReadAll's 32,768-byte buffer, so the inflater must resume
  // across calls.
  for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 1000);
  EXPECT_EQ(inflateAll(compress(text, -15), Compression::RawDeflate).value(), text);
  EXPECT_EQ(inflateAll(compress(text, 31), Compression::Gzip).value(), text);
  EXPECT_EQ(inflateAll(compress("ab", 31) + compress("cd", 31), Compression::Gzip).value(), "abcd");
  // Bytes after a raw stream are not part of it.
  EXPECT_EQ(inflateAll(compress("ab", -15) + "junk", Compression::RawDeflate).value(), "ab");
}

TEST(InflateReader, DamagedStreams) {
  std::string packed = compress(std::string(5000, 'z') + "tail", 31);
  // Cuts into the 8-byte gzip trailer: all the text can be decoded, yet the member is incomplete.
  auto cut = inflateAll(packed.substr(0, packed.size() - 6), Compression::Gzip);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(Is(cut.error(), ErrUnexpectedEOF));
  auto bad = inflateAll("not compressed at all", Compression::Gzip);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(Is(bad.error(), ErrCorruptStream));
  EXPECT_FALSE(inflateAll("", Compression::RawDeflate));
}

TEST(Streams, SectionsAndLimits) {
  StringReader src("0123456789");
  SectionReader s(src, 3, 4);
  char buf[8];
  EXPECT_EQ(s.ReadAt({buf, 8}, 2).value(), 2u);
  EXPECT_EQ(std::string(buf, 2), "56");
  // The ReadAt above did not move the sequential position, so the whole section is read.
  EXPECT_EQ(ReadAll(s).value(), "3456");
  StringReader again("0123456789");
  EXPECT_EQ(ReadAll(again, 3).value(), "012");
  StringWriter w;
  // Continues at "3", where the limited ReadAll stopped.
  EXPECT_EQ(Copy(w, again, 4).value(), 4);
  EXPECT_EQ(w.out, "3456");
  StringReader shortSrc("ab");
  char three[3];
  EXPECT_TRUE(Is(ReadFull(shortSrc, three).error(), ErrUnexpectedEOF));
}

}  // namespace
}  // namespace vexo::base
