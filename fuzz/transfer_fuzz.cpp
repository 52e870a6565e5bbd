// Clipboard and drop data from other programs: URI and file lists must never crash, and every
// file they yield must be an absolute Windows path that survives a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexo/transfer/data.h"

using namespace vexo::transfer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const Format& f : {Format::URIList, Format::FileList}) {
    Data d = New({NewItem({Bytes(f, text)})});
    (void)d.URLs();
    auto files = d.Files();
    if (!files) continue;
    for (const auto& path : *files) {
      auto back = FileData({path});
      if (!back) std::abort();
      auto again = back->Files();
      if (!again || again->size() != 1 || (*again)[0] != path) std::abort();
    }
  }
  return 0;
}
