// Reading page texts for the search index: the runs of pages, stopping, the engine's errors,
// pages without text, and the words of a real PDF on the pages where MuPDF finds them.
#include "internal/pdftext/search.h"

#include <atomic>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::pdftext {
namespace {

using vexo::pdf::fakeOpener;
using vexo::pdf::fakePage;
using vexo::pdf::fakeScript;

// Only the header matters to these tests; the page texts come from the fakeScript.
std::shared_ptr<const std::string> pdfBytes() {
  return std::make_shared<const std::string>("%PDF-1.7 fake");
}

// Clears the script's pages first, so page i is exactly the i-th text given.
fakeScript pagesOf(std::initializer_list<std::u32string_view> texts) {
  fakeScript s;
  s.pages.clear();
  for (auto t : texts) s.pages.push_back(fakePage{.text = vexo::pdf::fakeText(t)});
  return s;
}

// Joins the pages with "|" and shows a page without text as "-", which keeps it apart from a page
// whose text is empty.
std::string shown(const std::vector<std::optional<std::string>>& v) {
  std::string out;
  for (const auto& p : v) out += (out.empty() ? "" : "|") + (p ? *p : std::string("-"));
  return out;
}

// Covers the limits of a run: start 5 of 5 pages gives an empty list while 6 is an error, and a
// count past the end is cut, so start 4 with count 10 reads one page.
TEST(ReadPages, Runs) {
  fakeScript s = pagesOf({U"One", U"Twö", U"𝐀b", U"", U"Five"});
  // This page fails with ErrNoText, so it must come back as an entry without a value instead of
  // ending the run.
  s.pages[3].textErr = vexo::pdf::ErrNoText;
  fakeOpener o(s);
  struct row {
    int64_t start, count;
    std::string want;  // "!" for ErrNoPage
  } rows[] = {
      {0, 32, "One|Twö|𝐀b|-|Five"}, {1, 2, "Twö|𝐀b"}, {4, 10, "Five"}, {5, 3, ""},
      {6, 1, "!"},                  {-1, 2, "!"},     {0, -1, "!"},    {2, 0, ""},
  };
  for (const row& r : rows) {
    auto got = ReadPages(pdfBytes(), r.start, r.count, nullptr);
    if (r.want == "!") {
      ASSERT_FALSE(got) << r.start;
      EXPECT_TRUE(vexo::base::Is(got.error(), vexo::pdf::ErrNoPage));
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(shown(*got), r.want) << r.start << " " << r.count;
  }
  // The rows with ErrNoPage count too: ReadPages opens the document before it checks the range.
  EXPECT_EQ(o.calls().opens.load(), o.calls().closes.load()) << "closed on every way out";
}

TEST(ReadPages, ErrorsAndStop) {
  fakeScript s = pagesOf({U"a", U"b", U"c", U"d"});
  // Any error but ErrNoText fails the whole call, so the texts of pages 0 and 1, already read, are
  // not returned.
  s.pages[2].textErr = vexo::pdf::ErrNoMemory;
  fakeOpener o(s);
  auto failed = ReadPages(pdfBytes(), 0, 4, nullptr);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(vexo::base::Is(failed.error(), vexo::pdf::ErrNoMemory));
  EXPECT_FALSE(ReadPages(std::make_shared<const std::string>("not a pdf"), 0, 1, nullptr));
  EXPECT_FALSE(ReadPages(nullptr, 0, 1, nullptr));
  int asked = 0;
  // stop says false for pages 0 and 1 and true on the third call, so page 2 is not read and its
  // error does not show.
  auto stopped = ReadPages(pdfBytes(), 0, 4, [&] { return ++asked > 2; });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(shown(*stopped), "a|b");
  EXPECT_EQ(o.calls().opens.load(), o.calls().closes.load());
}

// "İ" is the telling case: its full lower-case form is two runes, the simple one just "i". The
// surrogate and the value past U+10FFFF each become one U+FFFD.
TEST(SearchText, OneRunePerRune) {
  const std::u32string runes = {U'Ä', U'B', U'İ', U'Σ', 0xD800, 0x110000, U'𝐀', U'Ω'};
  const std::string low = searchText(runes);
  EXPECT_EQ(low, "äbiσ\uFFFD\uFFFD𝐀ω");
  EXPECT_EQ(searchText(std::string_view("ÄBİ")), "äbi");
}

// The words of the first pages of source2e.pdf on the pages where MuPDF finds them
// (tools/search-oracle/make.py).
TEST(ReadPages, WordsOnThePagesMuPDFFinds) {
  auto oracle = vexo::base::ReadFile(vexo::base::SourcePath("internal/pdftext/testdata/search.json"));
  ASSERT_TRUE(oracle) << oracle.error().Message();
  auto v = vexo::base::json::Parse(*oracle);
  ASSERT_TRUE(v) << v.error().Message();
  const std::string path = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";
  auto data = vexo::base::ReadFile(path);
  ASSERT_TRUE(data) << data.error().Message();
  // The expected page lists hold only for the very file the oracle read, so a different size stops
  // the test here.
  ASSERT_EQ(int64_t(data->size()), *v->Find("size")->Int64()) << path << " changed: run the oracle";
  const int64_t n = *v->Find("pages")->Int64();
  auto bytes = std::make_shared<const std::string>(std::move(*data));
  auto pages = ReadPages(bytes, 0, n, nullptr);
  // Only a missing engine skips the test; any other error fails it below.
  if (!pages && vexo::base::Is(pages.error(), vexo::pdf::ErrNoEngine))
    GTEST_SKIP() << "this build has no PDF engine here";
  ASSERT_TRUE(pages) << pages.error().Message();
  ASSERT_EQ(int64_t(pages->size()), n);
  std::vector<std::string> low;
  int64_t text = 0, held = 0;
  for (const auto& p : *pages) {
    // A page without text is searched as an empty string, which keeps the index in low equal to
    // the page number.
    low.push_back(searchText(std::string_view(p.value_or(""))));
    text += int64_t(p.value_or("").size());
    // Counts the capacity, not the length, plus the size of the optional itself, so that spare
    // memory in the strings counts against the limit.
    held += int64_t(sizeof(std::optional<std::string>) + low.back().capacity());
  }
  // The index holds little beyond the text itself.
  EXPECT_LE(held, 2 * text);
  for (const auto& m : v->Find("words")->Members()) {
    std::vector<int64_t> want, got;
    for (const auto& e : m.value.Elements()) want.push_back(*e.Int64());
    // Pages are tried in ascending order from 0, and the lists are compared in order, so the
    // oracle's lists must be ascending as well.
    for (int64_t i = 0; i < n; ++i) {
      if (low[size_t(i)].find(m.key) != std::string::npos) got.push_back(i);
    }
    EXPECT_EQ(fmt::format("{}", got), fmt::format("{}", want)) << m.key;
  }
}

}  // namespace
}  // namespace plenith::pdftext
