// Release archives are tar streams from the network: the reader must never crash, loop or
// hold more than its bounds, whatever the headers claim.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexo/internal/tar/tar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexo::base::StringReader src(std::string(reinterpret_cast<const char*>(data), size));
  vexo::tar::Reader r(src);
  char buf[4096];
  for (int entries = 0; entries < 10000; ++entries) {
    auto h = r.Next();
    if (!h || !*h) break;
    if ((*h)->size < 0) std::abort();
    int64_t total = 0;
    for (;;) {
      auto n = r.Read(buf);
      if (!n || *n == 0) break;
      total += static_cast<int64_t>(*n);
      if (total > (*h)->size || total > static_cast<int64_t>(size)) std::abort();
    }
  }
  return 0;
}
