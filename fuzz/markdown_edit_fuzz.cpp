// Drives the incremental Markdown re-parse with edits taken from the input and compares the
// document after each one with a fresh parse of its source (the check of the property test).
// Input: the extension bits, a flags byte (bit 0: start streaming), a 16-bit length and that
// many bytes of starting text, then edits of 4 bytes plus their text: kind, position (16-bit
// fraction of the source), removed length, inserted length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/ui/markdown/parser/reparse_check.h"

namespace md = vexo::ui::markdown::parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 1 << 16) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto byte = [&in](size_t k) { return static_cast<uint8_t>(in[k]); };
  auto d = md::Document::New(byte(0) & 127);
  d->SetStreaming((byte(1) & 1) != 0);
  const size_t n0 = std::min<size_t>(size - 4, size_t(byte(2)) << 8 | byte(3));
  d->Set(in.substr(4, n0));
  for (size_t k = 4 + n0; k + 5 <= size;) {
    const uint8_t kind = byte(k);
    const auto len = static_cast<int64_t>(d->Source().size());
    const int64_t at = len * (int64_t(byte(k + 1)) << 8 | byte(k + 2)) / 65536;
    const int64_t end = std::min<int64_t>(len, at + byte(k + 3));
    const size_t tn = std::min<size_t>(byte(k + 4), size - k - 5);
    const std::string_view text = in.substr(k + 5, tn);
    k += 5 + tn;
    switch (kind % 5) {
      case 0: d->Append(text); break;
      case 1: d->Edit(at, end, text); break;
      case 2: d->SetStreaming(!d->Streaming()); break;
      case 3:
        md::check::ForceInlines(*d);
        break;
      default: d->Set(std::string(d->Source().substr(0, size_t(at))) + std::string(text)); break;
    }
    const std::string diff = md::check::DiffFromFresh(*d);
    if (!diff.empty()) {
      std::fprintf(stderr, "markdown_edit_fuzz: differs from a fresh parse\n%s\n", diff.c_str());
      std::abort();
    }
  }
  return 0;
}
