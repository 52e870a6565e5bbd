// Small PDF files written by hand for the tests, and the committed fixtures.
#pragma once

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "vexo/base/source_path.h"

namespace plenith::pdffile::testpdf {

// A file of the objects (number → text between "obj" and "endobj") with a classic table; the
// trailer's text gets "/Size n" in place of {size}.
inline std::string File(const std::map<int64_t, std::string>& objects, std::string trailer,
                        std::string_view version = "1.4") {
  std::string out = fmt::format("%PDF-{}\n%\xe2\xe3\xcf\xd3\n", version);
  std::map<int64_t, size_t> at;
  for (const auto& [num, body] : objects) {
    at[num] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  }
  int64_t size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
  for (int64_t n = 1; n < size; ++n) {
    out += at.count(n) ? fmt::format("{:010} 00000 n \n", at[n]) : "0000000000 00000 f \n";
  }
  if (auto p = trailer.find("{size}"); p != std::string::npos) trailer.replace(p, 6, fmt::format("/Size {}", size));
  out += "trailer\n" + trailer + fmt::format("\nstartxref\n{}\n%%EOF\n", xref);
  return out;
}

inline std::string Stream(std::string_view head, std::string_view data) {
  return fmt::format("<<{}/Length {}>>\nstream\n{}\nendstream", head, data.size(), data);
}

inline std::string Deflated(std::string_view data) {
  uLongf n = compressBound(uLong(data.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
            uLong(data.size()), 9);
  out.resize(n);
  return out;
}

// One page, the catalog 1, the page tree 2, the page 3.
inline std::string OnePage(std::string_view pageExtra = "") {
  return File({{1, "<</Type/Catalog/Pages 2 0 R>>"},
               {2, "<</Type/Pages/Kids[3 0 R]/Count 1/MediaBox[0 0 200 100]>>"},
               {3, fmt::format("<</Type/Page/Parent 2 0 R{}>>", pageExtra)}},
              "<<{size}/Root 1 0 R>>");
}

inline std::string Fixture(std::string_view name) {
  std::ifstream in(std::filesystem::path(vexo::base::SourcePath("internal/pdffile/testdata")) /
                       std::string(name),
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace plenith::pdffile::testpdf
