// Update manifests come from the network: reading must never crash, and what reads must
// survive a round trip; versions from it must order consistently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  using namespace vexo::update;
  if (auto m = ReadManifest(in)) {
    auto again = ReadManifest(WriteManifest(*m));
    if (!again || WriteManifest(*again) != WriteManifest(*m)) std::abort();
    for (const Delta& d : m->Deltas) {
      if (Compare(d.From, m->Version) != -Compare(m->Version, d.From)) std::abort();
      if (Compare(d.From, d.From) != 0) std::abort();
    }
  }
  size_t half = size / 2;
  if (Compare(in.substr(0, half), in.substr(half)) != -Compare(in.substr(half), in.substr(0, half))) std::abort();
  (void)ParsePublicKey(in);
  return 0;
}
