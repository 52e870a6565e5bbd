/*
 * Fills a buffer from the Windows system generator, part by part, and stops at the first failing
 * call, when earlier parts are already written.
 */
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

#include "vexo/base/random.h"

namespace vexo::base::detail {

Result<> platformSecureRandom(std::span<std::byte> out) {
  // The length is a ULONG: fill very large buffers in parts.
  size_t done = 0;
  while (done < out.size()) {
    auto part = static_cast<ULONG>(std::min<size_t>(out.size() - done, 1u << 30));
    // The null algorithm handle is valid only together with the system-preferred flag.
    NTSTATUS st = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), part,
                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (st < 0) {
      return Fail(Errorf("base: secure random: BCryptGenRandom failed with status {:#010x}",
                         static_cast<uint32_t>(st)));
    }
    done += part;
  }
  return {};
}

}  // namespace vexo::base::detail
