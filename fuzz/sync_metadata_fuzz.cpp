// Reads arbitrary bytes as the sync store's remote metadata (folder index, snapshot, file
// manifest): nothing may crash, and a snapshot that reads and passes its checks must encode to
// bytes that read back to the same bytes, since its name is the digest of its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/syncfolder/manifest.h"
#include "internal/syncfolder/records.h"

namespace sf = plenith::syncfolder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto m = sf::ReadIndex(text)) {
    (void)m->validate(true);
    (void)sf::EncodeIndex(*m);
  }
  if (auto s = sf::ReadSnapshot(text)) {
    sf::Manifest check{.Version = sf::kManifestVersion, .ID = "f", .Files = s->Files};
    if (check.validate(false)) {
      std::string once = sf::EncodeSnapshot(*s);
      auto back = sf::ReadSnapshot(once);
      if (!back || sf::EncodeSnapshot(*back) != once) {
        std::fprintf(stderr, "sync_metadata_fuzz: snapshot bytes do not read back\n");
        std::abort();
      }
    }
  }
  if (auto f = sf::ReadFileManifest(text)) {
    (void)f->validate({.Hash = f->hash, .Size = f->size});
    (void)sf::EncodeFileManifest(*f);
  }
  return 0;
}
