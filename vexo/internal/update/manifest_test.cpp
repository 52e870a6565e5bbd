/*
 * Pins four things callers of the manifest code rely on: the version order, JSON that survives
 * reading and writing, the accepted forms of a public key, and which bytes a signature covers. The
 * tests build their input in memory and share no state, so they run in any order and need neither
 * network nor files.
 */
#include "vexo/internal/update/manifest.h"

#include <gtest/gtest.h>

#include "vexo/base/base64.h"

namespace vexo::update {
namespace {

TEST(Compare, VersionOrder) {
  struct Row {
    const char* a;
    const char* b;
    int want;
  } rows[] = {
      {"v1.2.0", "1.2.0", 0},         {"1.2.0+7", "1.2.0", 0},          {"1.10", "1.9", 1},
      {"01.2", "1.2", 0},             {"1.2", "1.2.0", -1},             {"1.2.0-beta.2", "1.2.0", -1},
      {"1.2.0-beta.10", "1.2.0-beta.9", 1}, {"1.2.0-1", "1.2.0-alpha", -1}, {"1.2.0-rc", "1.2.0-beta", 1},
      {"1.2.0-", "1.2.0", 0},         {"2", "10", -1},                  {"1.a", "1.2", 1},
      {"1.b", "1.a", 1},              {"vv1", "v1", 1},                 {"99999999999999999999", "1", 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Compare(r.a, r.b), r.want) << r.a << " vs " << r.b;
    // The swapped pair must give the negated result, so an order that answers alike both ways
    // fails: "1.10" against "1.9" gives 1, "1.9" against "1.10" gives -1.
    EXPECT_EQ(Compare(r.b, r.a), -r.want) << r.b << " vs " << r.a;
  }
}

TEST(Manifest, ReadsExactNamesAndWritesBack) {
  // The document also holds "Version", which differs only in case and must not replace "version",
  // and a null date, which must read as no date at all.
  auto m = ReadManifest(R"({"version":"1.1.0","notes":"n","url":"https://h/a.tar.gz","size":10,
      "signature":"c2ln","Version":"9","extra":{"x":1},"date":null,
      "deltas":[{"from":"1.0.0","url":"https://h/d","size":3,"signature":"ZA=="}],
      "previous":[{"version":"1.0.0","url":"https://h/o","size":4,"signature":"bw=="}]})");
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Version, "1.1.0");
  EXPECT_EQ(m->Size, 10);
  ASSERT_NE(m->FindDelta("1.0.0"), nullptr);
  EXPECT_EQ(m->FindDelta("1.0.0")->Size, 3);
  EXPECT_EQ(m->FindDelta("v1.0.0"), nullptr);
  EXPECT_EQ(m->Previous.at(0).URL, "https://h/o");
  auto again = ReadManifest(WriteManifest(*m));
  ASSERT_TRUE(again);
  // Deltas and previous entries are part of the compared text, so one lost in the second reading
  // shows up here.
  EXPECT_EQ(WriteManifest(*again), WriteManifest(*m));
  EXPECT_EQ(WriteManifest(*m).find("date"), std::string::npos);

  // A missing version reads as empty instead of failing; callers that need one must test for it.
  EXPECT_EQ(ReadManifest(R"({"Version":"2"})").value().Version, "");
  EXPECT_FALSE(ReadManifest(R"({"version":"1","size":"10"})"));
  EXPECT_FALSE(ReadManifest(R"({"version":"1")"));
  EXPECT_FALSE(ReadManifest(R"(["version"])"));
}

TEST(ParsePublicKey, Forms) {
  std::string key(32, '\x07');
  std::string text = base::Base64Encode(key);
  auto k = ParsePublicKey("  " + text + "\n");
  ASSERT_TRUE(k);
  EXPECT_EQ(std::string(k->begin(), k->end()), key);
  // Both 32 and 33 bytes encode to 44 characters, so only the decoded length tells them apart.
  // Cutting the text to 43 characters drops its padding.
  for (std::string bad : {base::Base64Encode(std::string(31, 'a')), base::Base64Encode(std::string(33, 'a')),
                          text.substr(0, 43), std::string("not base64 at all!!"), std::string()}) {
    auto r = ParsePublicKey(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(), "invalid update public key");
  }
}

// RFC 8032 TEST 2 signs the one byte 0x72; a release signature signs a file's digest instead.
TEST(Verify, SignsTheDigestNotTheFile) {
  auto unhex = [](std::string_view h) {
    std::string out;
    for (size_t i = 0; i < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
  };
  PublicKey key;
  std::string k = unhex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  std::memcpy(key.data(), k.data(), 32);
  std::string sig = base::Base64Encode(unhex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
      "aeeb00d291612bb0c00"));
  EXPECT_TRUE(Verify(key, "\x72", sig));
  // Verify does not hash its message: the signature that fits the byte itself fails for that
  // byte's digest, so a caller must pass exactly the bytes that were signed.
  auto digest = digest::Sum256("\x72");
  auto r = Verify(key, std::string_view(reinterpret_cast<const char*>(digest.data()), 32), sig);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "the update is not signed with the app's key");
  // 40 characters are well-formed Base64 but decode to 30 bytes, short of the 64 of an Ed25519
  // signature.
  EXPECT_FALSE(Verify(key, "\x72", sig.substr(0, 40)));
  EXPECT_FALSE(Verify(key, "\x72", "!!!!"));
}

}  // namespace
}  // namespace vexo::update
