// The listings' name order lower-cases with the toolkit's generated tables; ICU (test-only)
// checks them over every code point. Names that differ only in case need a file system that
// keeps them apart.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "internal/library/library.h"
#include "internal/library/tree_test.h"
#include "vexo/base/unicode.h"

namespace plenith::library {
namespace {

using testing::tree;

TEST(LibraryOrderTest, LowerCaseMatchesICU) {
  int64_t differ = 0;
  for (UChar32 r = 0; r <= 0x10FFFF; ++r) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    // Only what both Unicode versions know.
    if (!u_isdefined(r)) continue;
    char32_t ours = vexo::base::ToLower(static_cast<char32_t>(r));
    if (ours != static_cast<char32_t>(u_tolower(r))) {
      ADD_FAILURE() << std::hex << "U+" << r << ": " << static_cast<uint32_t>(ours) << " against ICU's " << u_tolower(r);
      if (++differ > 20) break;
    }
  }
}

// Names of ASCII are compared without being lowered; they must sort as the lowered names of the
// others do, and names that lower alike by their bytes, whatever order the folder gives.
TEST(LibraryOrderTest, ListingsSortByLoweredNameThenBytes) {
  tree t;
  const std::vector<std::string> want = {"a", "B", "b", "Zeta", "zeta", "\u00e9clair", "\u00c9mile",
                                         "\u00e9mile"};
  for (auto it = want.rbegin(); it != want.rend(); ++it) {
    t.file(*it + ".vellumor");
    ASSERT_TRUE(t.touch(*it + ".vellumor", 100));
  }
  t.file("Later.vellumor");
  ASSERT_TRUE(t.touch("Later.vellumor", 200));
  auto names = [](const std::vector<Entry>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(e.Name);
    return out;
  };
  std::vector<std::string> byName = want;
  byName.insert(byName.begin() + 3, "Later");
  EXPECT_EQ(names(List(t.dir, kByName).value()), byName);
  std::vector<std::string> newest = want;
  newest.insert(newest.begin(), "Later");
  EXPECT_EQ(names(List(t.dir, kNewest).value()), newest);
  Cache empty;
  EXPECT_EQ(names(Browse(t.dir, kNewest, &empty).value().second), newest);
}

}  // namespace
}  // namespace plenith::library
