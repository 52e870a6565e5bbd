/*
 * Checks NFD against the Unicode conformance data and a few handwritten cases. The first test
 * reads the data through a shell pipe, verifies the columns of each row, then sweeps the remaining
 * code points for ones that must stay unchanged.
 */
#include "vexo/base/normalize.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "vexo/base/utf8.h"

namespace vexo::base {
namespace {

// Turns space-separated hex code points into UTF-8: "0065 0301" becomes e and a combining acute
// accent.
std::string runes(const std::string& hex) {
  std::istringstream in(hex);
  std::string out, word;
  while (in >> word) AppendRune(out, static_cast<char32_t>(std::stoul(word, nullptr, 16)));
  return out;
}

// The UCD's conformance file: for every line, NFD(c1) = NFD(c2) = NFD(c3) = c3 and
// NFD(c4) = NFD(c5) = c5; every rune that part 1 does not list is its own NFD.
TEST(NFD, NormalizationTest) {
#ifdef _WIN32
  GTEST_SKIP() << "the conformance file is read natively";
#else
  FILE* f = popen("bzcat /usr/share/unicode/NormalizationTest.txt.bz2 2>/dev/null", "r");
  ASSERT_NE(f, nullptr);
  std::string all;
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
  pclose(f);
  // popen succeeds even when the file is absent, because the shell still starts, so the size of
  // the output is what reveals it.
  ASSERT_GT(all.size(), 1000u) << "unicode-data's NormalizationTest.txt.bz2 is missing";
  std::istringstream in(all);
  std::string line, part;
  std::set<char32_t> listed;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("@")) {
      part = line;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c;
    std::istringstream fields(line);
    // The size is tested first, so reading stops after five columns and the trailing remark is
    // never parsed as hex.
    for (std::string field; c.size() < 5 && std::getline(fields, field, ';');) c.push_back(runes(field));
    ASSERT_EQ(c.size(), 5u) << line;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(NFD(c[i]), c[2]) << line;
    for (int i = 3; i < 5; ++i) ASSERT_EQ(NFD(c[i]), c[4]) << line;
    // Column one of a part 1 row is a single rune, so decoding the first one is enough.
    if (part.starts_with("@Part1")) listed.insert(DecodeRune(c[0]).rune);
    ++checked;
  }
  EXPECT_GT(checked, 19000);
  for (char32_t r = 0; r <= kMaxRune; ++r) {
    // Surrogates have no valid UTF-8 form, so they cannot make the round trip.
    if ((r >= 0xD800 && r <= 0xDFFF) || listed.contains(r)) continue;
    std::string s = EncodeRune(r);
    ASSERT_EQ(NFD(s), s) << std::hex << static_cast<uint32_t>(r);
  }
#endif
}

TEST(NFD, InvalidBytesAndEquivalence) {
  EXPECT_EQ(NFD("caf\xc3\xa9"), "cafe\xcc\x81");
  EXPECT_TRUE(CanonicallyEqual("caf\xc3\xa9", "cafe\xcc\x81"));
  EXPECT_FALSE(CanonicallyEqual("cafe", "caf\xc3\xa9"));
  // Invalid bytes stay, and a real U+FFFD too.
  EXPECT_EQ(NFD("a\xff\xc3\xa9\xef\xbf\xbd"), "a\xff" "e\xcc\x81\xef\xbf\xbd");
  EXPECT_EQ(CombiningClass(0x0301), 230);
  EXPECT_EQ(CombiningClass('a'), 0);
  // One past the last code point, so the lookup finds no entry and falls back to 0.
  EXPECT_EQ(CombiningClass(0x110000), 0);
}

}  // namespace
}  // namespace vexo::base
