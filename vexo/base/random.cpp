/*
 * Serves random identifiers from one process-wide generator, and passes requests for secure bytes
 * to the platform's source. The generator is built and seeded on first use; afterwards RandomHex
 * draws through RandomUint64, so both advance the same locked state.
 */
#include "vexo/base/random.h"

#include <array>
#include <mutex>
#include <random>

#include "vexo/base/log.h"

namespace vexo::base {
namespace {

class LockedRand {
 public:
  LockedRand() {
    std::array<uint32_t, 8> seed{};
    if (auto r = SecureRandom(std::as_writable_bytes(std::span(seed))); !r) {
      // Identifiers stay usable; they only lose unpredictability.
      Log("base: seeding the random generator: {}", r.error());
      std::random_device dev;
      for (uint32_t& s : seed) s = dev();
    }
    // seed_seq spreads the 256 seed bits over the engine's much larger state.
    std::seed_seq seq(seed.begin(), seed.end());
    gen_.seed(seq);
  }

  uint64_t Next() {
    // A draw changes the engine's state, so concurrent callers must take turns.
    std::lock_guard lock(mu_);
    return gen_();
  }

 private:
  std::mutex mu_;
  std::mt19937_64 gen_;
};

LockedRand& lockedRand() {
  static LockedRand r;
  return r;
}

}  // namespace

uint64_t RandomUint64() { return lockedRand().Next(); }

std::string RandomHex(int nbytes) {
  if (nbytes < 0) fatal(fmt::format("base: RandomHex of {} bytes", nbytes));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(static_cast<size_t>(nbytes) * 2, '\0');
  uint64_t bits = 0;
  for (int i = 0; i < nbytes; ++i) {
    // One draw serves eight bytes, lowest byte first: nine bytes take two draws and drop seven
    // bytes of the second.
    if (i % 8 == 0) bits = RandomUint64();
    auto b = static_cast<unsigned>(bits & 0xff);
    bits >>= 8;
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 15];
  }
  return out;
}

Result<> SecureRandom(std::span<std::byte> out) {
  if (out.empty()) return {};
  return detail::platformSecureRandom(out);
}

}  // namespace vexo::base
