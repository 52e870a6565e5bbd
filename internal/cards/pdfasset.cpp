/*
 * Turns the bytes of a PDF into a canvas asset and derives the file names that go with it. Both
 * makePDFAsset overloads open the bytes with the engine and hand the result to assetOf, which
 * reads what the asset needs and closes the document before returning. isPDF and pdfFileName share
 * extensionAt, so they agree on where an extension starts.
 */
#include "internal/cards/pdfasset.h"

#include <cmath>

#include "vexo/base/base64.h"
#include "vexo/base/strings.h"
#include "vexo/pdf/pdf.h"

namespace plenith::cards {

namespace {

// Where the extension starts: the last "." after the last "/" or "\", or npos.
size_t extensionAt(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t sep = name.find_last_of("/\\");
  // A dot inside a folder name is no extension: in "v1.2/report" the dot is at 2 and the separator
  // at 4, so the result is npos.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) {
    return std::string_view::npos;
  }
  return dot;
}

int64_t rounded(double v) { return static_cast<int64_t>(std::round(v)); }

}  // namespace

bool isPDF(std::string_view name) {
  const size_t at = extensionAt(name);
  return at != std::string_view::npos && vexo::base::ASCIILower(name.substr(at)) == ".pdf";
}

namespace {

vexo::base::Result<doc::Asset> assetOf(const std::string& name, std::string_view bytes,
                                       vexo::base::Result<std::shared_ptr<vexo::pdf::Document>> opened) {
  // An engine error returns here, before an ID is made.
  auto d = TRY(std::move(opened));
  doc::Asset a;
  a.ID = doc::NewAssetID();
  a.Mime = doc::PDFMime;
  a.Name = name;
  a.Src = "data:" + doc::PDFMime + ";base64," + vexo::base::Base64Encode(bytes);
  std::vector<doc::PageSize> pages;
  pages.reserve(static_cast<size_t>(d->Pages()));
  for (int64_t i = 0; i < d->Pages(); i++) pages.push_back(d->PageSize(i));
  // Open refuses sizes that are not finite and positive.
  a.W = rounded(pages.front().W);
  a.H = rounded(pages.front().H);
  a.Pages = doc::List<doc::PageSize>(std::move(pages));
  d->Close();
  return a;
}

}  // namespace

vexo::base::Result<doc::Asset> makePDFAsset(const std::string& name, std::string_view bytes) {
  return assetOf(name, bytes, vexo::pdf::Open(bytes));
}

vexo::base::Result<doc::Asset> makePDFAsset(const std::string& name,
                                            std::shared_ptr<const std::string> bytes) {
  if (!bytes) return Fail(vexo::pdf::ErrNotPDF);
  return assetOf(name, *bytes, vexo::pdf::Open(bytes));
}

std::string pdfFileName(std::string_view assetName) {
  if (assetName.empty()) return "Document.pdf";
  const size_t at = extensionAt(assetName);
  // With npos, substr keeps the whole name, so "notes" becomes "notes.pdf".
  return std::string(assetName.substr(0, at)) + ".pdf";
}

}  // namespace plenith::cards
