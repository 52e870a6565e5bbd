// Random numbers: a fast thread-safe generator for identifiers, seeded from the system's
// secure source, and the secure source itself for keys and nonces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "vexo/base/error.h"

namespace vexo::base {

// A uniformly distributed 64-bit value from the process-wide generator. Safe from any thread.
// Not for secrets: use SecureRandom.
uint64_t RandomUint64();

// 2*nbytes lower-case hexadecimal digits from the process-wide generator (an asset identifier
// takes RandomHex(8)). A negative nbytes is a programming error.
std::string RandomHex(int nbytes);

// Fills out from the operating system's cryptographically secure source.
Result<> SecureRandom(std::span<std::byte> out);

namespace detail {
// One platform's secure source; fills all of out or fails.
Result<> platformSecureRandom(std::span<std::byte> out);
}  // namespace detail

}  // namespace vexo::base
