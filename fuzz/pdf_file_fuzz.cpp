// PDF files from anywhere: reading must never crash, and a document that reads is written,
// and its file reads back to the same objects, trailer and pages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/pdffile/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plenith::pdffile;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Bounds a fuzzer's memory can hold.
  Limits limits{.MaxObjects = 100'000, .MaxStreamBytes = size_t{16} << 20, .MaxInflatedBytes = size_t{64} << 20};
  auto doc = Read(bytes, limits);
  if (!doc) return 0;
  auto pages = (*doc)->PageCount();
  if (pages && *pages > 0) {
    auto p = (*doc)->Page(1);
    if (!p) abort();
    (void)(*doc)->AddStream("q\n");
  }
  auto written = (*doc)->Write();
  if (!written) abort();  // a document that reads can always be written
  auto again = Read(*written, limits);
  if (!again) abort();
  if ((*again)->Objects() != (*doc)->Objects() || (*again)->Trailer() != (*doc)->Trailer()) abort();
  if ((*again)->Rebuilt()) abort();  // our own table is always right
  auto twice = (*again)->Write();
  if (!twice || *twice != *written) abort();
  return 0;
}
