// Reading page texts for the search index.
#include "internal/pdftext/search.h"

#include "vexo/base/scope.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/pdf/pdf.h"

namespace plenith::pdftext {

namespace {

// Replaces instead of skipping, so that the output keeps one rune for each rune of the page.
void appendRune(std::string& out, char32_t r) {
  vexo::base::AppendRune(out, vexo::base::ValidRune(r) ? r : char32_t(0xFFFD));
}

}  // namespace

vexo::base::Result<std::vector<std::optional<std::string>>> ReadPages(
    std::shared_ptr<const std::string> bytes, int64_t start, int64_t count,
    const std::function<bool()>& stop) {
  auto doc = vexo::pdf::Open(std::move(bytes));
  if (!doc) return std::unexpected(doc.error());
  std::shared_ptr<vexo::pdf::Document> d = std::move(*doc);
  // Closes the document on every return below, errors included.
  vexo::base::ScopeExit closing([&] { d->Close(); });
  const int64_t pages = d->Pages();
  // start equal to the page count is allowed and gives an empty list.
  if (start < 0 || count < 0 || start > pages) return std::unexpected(vexo::pdf::ErrNoPage);
  std::vector<std::optional<std::string>> out;
  // Taking the smaller count first avoids overflow: of 5 pages, start 4 and count 10 give end 5.
  const int64_t end = start + std::min(count, pages - start);
  for (int64_t j = start; j < end; ++j) {
    if (stop && stop()) break;
    auto t = d->Text(j);
    if (!t) {
      if (!vexo::base::Is(t.error(), vexo::pdf::ErrNoText)) return std::unexpected(t.error());
      // The empty entry holds the page's place, so entry i is still page start + i.
      out.emplace_back();
      continue;
    }
    std::string s;
    s.reserve(t->Runes.size());
    for (char32_t r : t->Runes) appendRune(s, r);
    out.emplace_back(std::move(s));
  }
  return out;
}

std::string searchText(std::span<const char32_t> runes) {
  std::string out;
  out.reserve(runes.size());
  // The replacement comes before the lower-casing, so ToLower is given only valid runes.
  for (char32_t r : runes) appendRune(out, vexo::base::ToLower(vexo::base::ValidRune(r) ? r : char32_t(0xFFFD)));
  return out;
}

std::string searchText(std::string_view text) { return vexo::base::ToLower(text); }

}  // namespace plenith::pdftext
