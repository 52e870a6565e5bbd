// Ed25519Verify against libsodium's crypto_sign_verify_detached (test-only) over random keys,
// messages and mutations: the two give one answer for every signature, libsodium's strict one
// where libgcrypt alone would differ.
#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <vector>

#include "vexo/internal/digest/digest.h"

namespace vexo::digest {
namespace {

using Bytes = std::vector<uint8_t>;

// The spans have fixed extents, so pk must hold 32 bytes and sig 64.
bool ours(const Bytes& pk, const Bytes& msg, const Bytes& sig) {
  return Ed25519Verify(std::span<const uint8_t, 32>(pk.data(), 32), msg, std::span<const uint8_t, 64>(sig.data(), 64));
}

bool sodium(const Bytes& pk, const Bytes& msg, const Bytes& sig) {
  return crypto_sign_verify_detached(sig.data(), msg.data(), msg.size(), pk.data()) == 0;
}

const uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};

// Picks one of five encodings by which % 5, and from 5 up the same ones with the sign bit set. For
// example, 7 gives the order 8 point with its last byte changed from 0x05 to 0x85. Callers pass 0
// to 9.
Bytes smallOrder(int which) {
  Bytes p(32, 0);
  switch (which % 5) {
    case 0: break;             // y = 0
    case 1: p[0] = 1; break;   // the identity
    case 2: {                  // order 8
      const uint8_t y[32] = {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
                             0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05};
      p.assign(y, y + 32);
      break;
    }
    case 3:  // p - 1
      p.assign(32, 0xff);
      p[0] = 0xec;
      p[31] = 0x7f;
      break;
    case 4:  // p + 1, a non-canonical identity
      p.assign(32, 0xff);
      p[0] = 0xee;
      p[31] = 0x7f;
      break;
  }
  if (which >= 5) p[31] |= 0x80;  // the other sign
  return p;
}

TEST(Ed25519Differential, RandomKeysMessagesAndMutations) {
  // sodium_init returns 1 when the library was already started, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  // The fixed seed repeats the same cases in each run; adding or removing a call to rng changes
  // all the cases after it.
  std::mt19937_64 rng(20261229);
  auto bytes = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  int cases = 0, valid = 0;
  // Runs both verifiers on one input and counts the signatures libsodium accepts, so that the test
  // can't pass by both sides refusing everything.
  auto same = [&](const char* what, const Bytes& pk, const Bytes& msg, const Bytes& sig) {
    ++cases;
    bool a = ours(pk, msg, sig), b = sodium(pk, msg, sig);
    valid += b;
    EXPECT_EQ(a, b) << what;
  };
  for (int i = 0; i < 400; ++i) {
    Bytes seed = bytes(32), pk(32), sk(64), sig(64);
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    // Lengths run from 0 to 79, so the empty message can occur; it has no bit to flip and skips
    // that case below.
    Bytes msg = bytes(rng() % 80);
    crypto_sign_detached(sig.data(), nullptr, msg.data(), msg.size(), sk.data());
    same("valid", pk, msg, sig);

    Bytes flipped = sig;
    flipped[rng() % 64] ^= static_cast<uint8_t>(1u << (rng() % 8));
    same("signature bit flip", pk, msg, flipped);
    Bytes badKey = pk;
    badKey[rng() % 32] ^= static_cast<uint8_t>(1u << (rng() % 8));
    same("key bit flip", badKey, msg, sig);
    if (!msg.empty()) {
      Bytes badMsg = msg;
      badMsg[rng() % msg.size()] ^= 1;
      same("message bit flip", pk, badMsg, sig);
    }
    Bytes plusL = sig;
    int carry = 0;
    for (int k = 0; k < 32; ++k) {
      int sum = plusL[32 + k] + kOrder[k] + carry;
      plusL[32 + k] = static_cast<uint8_t>(sum);
      carry = sum >> 8;
    }
    same("S + L", pk, msg, plusL);
    Bytes highS = sig;
    // Sets the top three bits of S, which puts it far above L whatever the signature was.
    highS[63] |= 0xe0;
    same("S with high bits", pk, msg, highS);

    Bytes smallR = sig;
    Bytes r = smallOrder(i % 10);
    std::copy(r.begin(), r.end(), smallR.begin());
    same("small-order R", pk, msg, smallR);
    same("small-order key", smallOrder(i % 10), msg, sig);
    // R is a small-order point and S is zero, paired with the same point as the key: the equation
    // can then hold without any secret key.
    Bytes trivial(64, 0);
    std::copy(r.begin(), r.end(), trivial.begin());
    same("small-order key and R, S = 0", smallOrder(i % 10), msg, trivial);

    Bytes nonCanonical = pk;
    // The low byte falls between 0xed and 0xff, so with the bytes below y is p + 0 to p + 18, the
    // whole range of values from p up to 2^255 - 1. The sign bit of the real key is kept.
    nonCanonical[0] = static_cast<uint8_t>(0xed + rng() % 0x13);
    std::fill(nonCanonical.begin() + 1, nonCanonical.end() - 1, 0xff);
    nonCanonical[31] = 0x7f | (pk[31] & 0x80);
    same("non-canonical key", nonCanonical, msg, sig);

    same("random", bytes(32), msg, bytes(64));
  }
  // Each round makes 11 comparisons, or 10 when the message is empty, so 400 rounds give at least
  // 4000 and more as soon as one message has a byte. The 400 untouched signatures alone must reach
  // the second bound.
  EXPECT_GT(cases, 4000);
  EXPECT_GE(valid, 400);
}

}  // namespace
}  // namespace vexo::digest
