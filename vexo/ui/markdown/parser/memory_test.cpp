// What the inline pass may cost in memory, and what happens past it, with this test program's
// allocator counting and, where asked, failing as a machine out of memory does.
#include <gtest/gtest.h>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/reparse_check.h"
#include "vexo/ui/markdown/parser/hostile.h"

using vexo::base::alloctest::cap;
using vexo::base::alloctest::live;
using vexo::base::alloctest::peak;

namespace vexo::ui::markdown::parser {
namespace {

std::string oneLine(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "word *emph* `code` [link](http://x) **strong** _u_ ";
  return s;
}

// Out of memory in the middle of the inline pass: the block is shown as its text instead of
// the program ending, and parsed again once memory is back and the text changes.
TEST(MemoryTest, OutOfMemoryInTheInlinePassLeavesThePlainText) {
  const std::string text = oneLine(1 << 20);
  auto d = Document::New(ExtAutolinks);
  d->Set(text);
  ASSERT_EQ(d->Len(), 2);
  cap = live.load() + (size_t{4} << 20);  // the text's copy fits, its nodes do not
  std::span<const Inline> in;
  EXPECT_NO_THROW(in = d->Inlines(1));
  cap = SIZE_MAX;
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].Kind, InlineKindText);
  EXPECT_TRUE(in[0].Text == std::string_view(text).substr(0, text.size() - 1));  // the trailing space
  EXPECT_TRUE(d->Block(1).Plain());
  EXPECT_TRUE(d->Source() == text);

  d->Edit(0, 4, "Word");
  EXPECT_GT(d->Inlines(1).size(), 1000u);
  EXPECT_FALSE(d->Block(1).Plain());
}

// The same for a table cell, which keeps its list beside the blocks.
TEST(MemoryTest, OutOfMemoryInACellLeavesItsPlainText) {
  const std::string cell = oneLine(1 << 20);
  const std::string text = "| a | b |\n| - | - |\n| " + cell + "| x *y* |\n";
  auto d = Document::New(ExtAutolinks | ExtTables);
  d->Set(text);
  const TableRow row = *++d->Rows(1).begin();
  ASSERT_EQ(row.Last - row.First, 2);
  cap = live.load() + (size_t{4} << 20);
  std::span<const Inline> in;
  EXPECT_NO_THROW(in = d->Inlines(row.First));
  cap = SIZE_MAX;
  ASSERT_EQ(in.size(), 1u);
  EXPECT_TRUE(in[0].Text == std::string_view(cell).substr(0, cell.size() - 1));
  EXPECT_EQ(d->Inlines(row.First + 1).size(), 3u);  // "x ", the emphasis, "y" under it
  EXPECT_TRUE(d->Source() == text);

  d->Edit(row.Start + 2, row.Start + 6, "Word");
  EXPECT_GT(d->Inlines((*++d->Rows(1).begin()).First).size(), 1000u);
}

// Not even the text's copy: an empty list, still no end of the program.
TEST(MemoryTest, OutOfMemoryForTheCopyLeavesAnEmptyList) {
  const std::string text = oneLine(1 << 20);
  auto d = Document::New(0);
  d->Set(text);
  cap = live.load() + (size_t{512} << 10);
  std::span<const Inline> in;
  EXPECT_NO_THROW(in = d->Inlines(1));
  cap = SIZE_MAX;
  EXPECT_TRUE(in.empty());
  EXPECT_TRUE(d->Block(1).Plain());
}

// Past the stated size a block is not parsed: its list is its text, which costs its copy.
TEST(MemoryTest, ContentPastTheLimitIsPlainText) {
  const std::string text = "# head\n\n" + oneLine(static_cast<size_t>(InlineTextLimit) + 1) + "\n\nafter *it*\n";
  auto d = Document::New(0);
  d->Set(text);
  ASSERT_EQ(d->Len(), 4);
  const size_t before = live.load();
  peak = before;
  const std::span<const Inline> in = d->Inlines(2);
  EXPECT_LT(peak.load() - before, 2 * static_cast<size_t>(InlineTextLimit) + 4096);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].Start, d->Block(2).Start);
  EXPECT_EQ(in[0].End, d->Block(2).End);
  EXPECT_TRUE(in[0].Text.starts_with("word *emph* `code`"));
  EXPECT_TRUE(d->Block(2).Plain());
  EXPECT_FALSE(d->Block(1).Plain());
  EXPECT_EQ(d->Inlines(3).size(), 3u);  // "after ", the emphasis, "it"
}

// What the pass holds beyond the list it keeps, for every hostile shape: at most 32 bytes per
// input byte and a constant (the chunks its records grow by). Nested and unclosed emphasis,
// image brackets and CDATA once took 33 to 75.
TEST(MemoryTest, WorkingMemoryOfHostileShapes) {
  for (const HostileCase& c : hostileCases()) {
    if (c.name == "quotes" || c.name == "lists") continue;  // blocks, not inline content
    const std::string text = c.make(40000);
    auto d = Document::New(c.ext);
    d->Set(text);
    const size_t before = live.load();
    peak = before;
    check::ForceInlines(*d);
    const size_t kept = live.load() - before, working = peak.load() - before - kept;
    EXPECT_LE(working, 32 * text.size() + (size_t{256} << 10)) << c.name << ": " << working / text.size() << " per byte";
  }
}

// A small document keeps its blocks and lists, not the inline pass's scratch: a canvas holds
// hundreds of small documents.
TEST(MemoryTest, SmallDocumentsKeepNoScratch) {
  const std::string text = "# Title\n\nSome *emphasis*, a [link](http://x) and `code`.\n\n"
                           "| a | b |\n| - | - |\n| c | *d* |\n";
  const auto parsed = [&] {
    auto d = Document::New(ExtTables);
    d->Set(text);
    check::ForceInlines(*d);
    return d;
  };
  (void)parsed();
  std::vector<std::unique_ptr<Document>> docs;
  const size_t before = live.load();
  for (int k = 0; k < 50; k++) docs.push_back(parsed());
  const size_t each = (live.load() - before) / docs.size();
  EXPECT_LE(each, size_t{16} << 10) << each << " bytes a document";
}

}  // namespace
}  // namespace vexo::ui::markdown::parser
