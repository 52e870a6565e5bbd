// The text of a PDF for its search index: the page texts of a run of pages read from the file's
// bytes with an engine document of their own, and a page's search text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vexo/base/error.h"

namespace plenith::pdftext {

// The runes of the pages from start, at most count of them, as UTF-8 (a rune that is no Unicode
// scalar value becomes U+FFFD, so rune offsets stay glyph indices). A page whose engine gives
// no text (vexo::pdf::ErrNoText) is none: it was not searched, and a search says so. Opening
// errors and ErrNoPage (start or count negative, start past the page count) are returned, as
// is any other page error, with no pages. stop, when given, is asked before each page; when it
// says true the pages read so far are returned.
vexo::base::Result<std::vector<std::optional<std::string>>> ReadPages(
    std::shared_ptr<const std::string> bytes, int64_t start, int64_t count,
    const std::function<bool()>& stop);

// A page's search text: its runes lower-cased one by one with the simple Unicode mapping, one
// rune of UTF-8 for each rune of the page.
std::string searchText(std::span<const char32_t> runes);
// The same over a UTF-8 page text as ReadPages gives it.
std::string searchText(std::string_view text);

}  // namespace plenith::pdftext
