/*
 * Checks the digests and the signature verification against published vectors, then against inputs
 * altered so that they must be refused. Values are kept as hexadecimal text; unhex turns them into
 * bytes and verify passes those on as the fixed-size spans that Ed25519Verify takes. The strict
 * cases build their encodings by hand, in little-endian byte order.
 */
#include "vexo/internal/digest/digest.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo::digest {
namespace {

// Takes two digits at a time; an odd last digit is dropped, and std::stoi throws on a pair that
// doesn't start with a hexadecimal digit.
std::vector<uint8_t> unhex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

std::string hexOf(const Digest256& d) { return Hex(d); }

TEST(SHA256, KnownDigestsAndStreaming) {
  EXPECT_EQ(hexOf(Sum256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexOf(Sum256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  SHA256 h;
  // Splitting the input across two writes must not change the digest.
  h.Write("a");
  h.Write("bc");
  EXPECT_EQ(hexOf(h.Sum()), hexOf(Sum256("abc")));
}

TEST(HMACSHA256, RFC4231Cases) {
  // Test cases 1 and 2, and 6 (a key longer than the block, hashed first).
  EXPECT_EQ(hexOf(HMACSHA256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hexOf(HMACSHA256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hexOf(HMACSHA256(std::string(131, '\xaa'),
                             "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// One signature case, with each field in hexadecimal; an empty msg is the empty message.
struct Vector {
  const char* pub;
  const char* msg;
  const char* sig;
};

// RFC 8032, section 7.1: TEST 1, 2 and 3.
const Vector kVectors[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46bd25bf5f0595bbe24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6594a7c15e9716ed28dc027beceea1ec40a"},
};

bool verify(const std::vector<uint8_t>& pub, const std::vector<uint8_t>& msg,
            const std::vector<uint8_t>& sig) {
  // The spans have a fixed extent, so pub must hold at least 32 bytes and sig at least 64; neither
  // size is checked here.
  return Ed25519Verify(std::span<const uint8_t, 32>(pub.data(), 32), msg,
                       std::span<const uint8_t, 64>(sig.data(), 64));
}

TEST(Ed25519Verify, RFC8032VectorsAndMutations) {
  for (const Vector& v : kVectors) {
    auto pub = unhex(v.pub), msg = unhex(v.msg), sig = unhex(v.sig);
    EXPECT_TRUE(verify(pub, msg, sig)) << v.pub;
    // Bits 0, 100 and 255 lie in R, and 256, 300 and 511 in S. Bit 100, for example, is bit 4 of
    // byte 12. Bit 511 is the top bit of S and lifts it above the group order, so that case ends
    // at the range check.
    for (size_t bit : {0, 100, 255, 256, 300, 511}) {
      auto bad = sig;
      bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
      EXPECT_FALSE(verify(pub, msg, bad)) << v.pub << " bit " << bit;
    }
    auto other = msg;
    other.push_back(0);
    EXPECT_FALSE(verify(pub, other, sig)) << v.pub;
    auto badKey = pub;
    badKey[0] ^= 1;
    EXPECT_FALSE(verify(badKey, msg, sig)) << v.pub;
  }
}

TEST(Ed25519Verify, StrictEncodings) {
  const Vector& v = kVectors[1];
  auto pub = unhex(v.pub), msg = unhex(v.msg), sig = unhex(v.sig);
  // S + L is the same scalar modulo L: a malleable copy of a valid signature.
  static const uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                    0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0x10};
  auto plusL = sig;
  int carry = 0;
  // Adds L to S byte by byte from the low end. For this vector the first byte is 0x08 + 0xed =
  // 0xf5 with no carry, the second 0x5a + 0xd3 = 0x12d, stored as 0x2d with carry 1. S and L are
  // both below 2^253, so the sum fits in 32 bytes and nothing is lost at the end.
  for (int i = 0; i < 32; ++i) {
    int sum = plusL[32 + i] + order[i] + carry;
    plusL[32 + i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  EXPECT_FALSE(verify(pub, msg, plusL));

  // The identity as the key and as R, with S = 0: "valid" for every message without the checks.
  std::vector<uint8_t> identity(32, 0);
  identity[0] = 1;
  std::vector<uint8_t> trivial(64, 0);
  trivial[0] = 1;
  EXPECT_FALSE(verify(identity, msg, trivial));
  // A key of order 8 and a non-canonical key (y = p + 1).
  auto order8 = unhex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05");
  EXPECT_FALSE(verify(order8, msg, sig));
  // Bytes ee, ff and so on up to 7f are 2^255 - 18 in little-endian order, which is p + 1.
  std::vector<uint8_t> nonCanonical(32, 0xff);
  nonCanonical[0] = 0xee;
  nonCanonical[31] = 0x7f;
  EXPECT_FALSE(verify(nonCanonical, msg, sig));
}

}  // namespace
}  // namespace vexo::digest
