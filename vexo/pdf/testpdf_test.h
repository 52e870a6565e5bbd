// Small PDF files written by hand for the tests: pages with their boxes, rotation, a content
// stream drawn with the standard Helvetica (not embedded) and link annotations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vexo::pdf::testing {

struct testPage {
  std::string mediaBox = "0 0 612 792";
  std::string extra;    // more page keys, such as "/Rotate 90" or "/CropBox [...]"
  std::string content;  // the content stream; the font is /F1
  // Annotation dictionaries without their << >>; "{page N}" stands for page N's reference.
  std::vector<std::string> annots;
};

// Page i is object 3 + 2i, its content 4 + 2i.
inline std::string pageRef(size_t i) { return fmt::format("{} 0 R", 3 + 2 * i); }

inline std::string makePDF(const std::vector<testPage>& pages) {
  std::vector<std::string> objs;  // bodies by number - 1
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push_back("");  // the page tree, below
  const size_t firstAnnot = 3 + 2 * pages.size() + 1;  // after the font
  size_t annot = firstAnnot;
  std::string kids;
  std::vector<std::string> annotObjs;
  for (size_t i = 0; i < pages.size(); i++) {
    const testPage& p = pages[i];
    std::string refs;
    for (std::string a : p.annots) {
      for (size_t at; (at = a.find("{page ")) != std::string::npos;) {
        size_t end = a.find('}', at);
        size_t n = std::stoul(a.substr(at + 6, end - at - 6));
        a.replace(at, end - at + 1, pageRef(n));
      }
      annotObjs.push_back("<< /Type /Annot /Subtype /Link /Border [0 0 0] " + a + " >>");
      refs += fmt::format("{} 0 R ", annot++);
    }
    objs.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [{}] {} /Resources << /Font << /F1 {} 0 R >> >> "
        "/Contents {} 0 R{} >>",
        p.mediaBox, p.extra, 3 + 2 * pages.size(), 4 + 2 * i,
        refs.empty() ? "" : " /Annots [" + refs + "]"));
    objs.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", p.content.size() + 1,
                               p.content));
    kids += pageRef(i) + " ";
  }
  objs[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size());
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (auto& a : annotObjs) objs.push_back(a);
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); i++) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objs[i]);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objs.size() + 1);
  for (size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objs.size() + 1, xref);
  return out;
}

// A line of Helvetica text at (x, y) in user space, size pt.
inline std::string textAt(double x, double y, double size, const std::string& s) {
  return fmt::format("BT /F1 {} Tf {} {} Td ({}) Tj ET", size, x, y, s);
}

}  // namespace vexo::pdf::testing
