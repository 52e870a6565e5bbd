#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "vexo/base/random.h"

namespace vexo::base::detail {

Result<> platformSecureRandom(std::span<std::byte> out) {
  // Large requests come back in parts, and a signal may interrupt any of them.
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Errorf("base: secure random: {}", std::strerror(errno)));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace vexo::base::detail
