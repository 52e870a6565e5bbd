// Parses arbitrary bytes as Markdown with the extension bits of the first byte: the block array
// and every inline list must keep their pre-order invariants and stay inside the source, the
// writer must render, and growing the source piece by piece must end in the same HTML as
// setting it whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/ui/markdown/parser/document.h"

namespace md = vexo::ui::markdown::parser;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "markdown_fuzz: %s\n", what);
    std::abort();
  }
}

// Block or cell i's inline list and lines.
void checkLeaf(md::Document& d, int64_t i) {
  const auto size = static_cast<int64_t>(d.Source().size());
  const auto& list = d.Inlines(i);
  const auto m = static_cast<int64_t>(list.size());
  for (int64_t k = 0; k < m; k++) {
    const md::Inline& x = list[static_cast<size_t>(k)];
    check(x.Next > k && x.Next <= m, "inline subtree");
    check(x.Start >= 0 && x.Start <= x.End && x.End <= size, "inline extent");
  }
  (void)md::PlainText(list);
  (void)d.Lines(i);
}

void checkBlocks(md::Document& d) {
  const int64_t n = d.Len();
  const auto size = static_cast<int64_t>(d.Source().size());
  check(d.Block(0).Kind == md::KindRoot && d.Block(0).Next == n, "root");
  for (int64_t i = 1; i < n; i++) {
    const md::Block& b = d.Block(i);
    check(b.Parent >= 0 && b.Parent < i, "parent before child");
    check(b.Next > i && b.Next <= d.Block(b.Parent).Next, "subtree inside the parent's");
    check(b.Start >= 0 && b.Start <= b.End + 1 && b.End <= size, "block extent");
    checkLeaf(d, i);
    if (b.Kind != md::KindTable) continue;
    int64_t last = -1;
    for (const md::TableRow& r : d.Rows(i)) {
      check(r.Start >= 0 && r.Start <= r.End && r.End <= size && r.First <= r.Last, "row extent");
      check(last < 0 || r.First == last, "rows' cells consecutive");
      last = r.Last;
      for (int64_t c = r.First; c < r.Last; c++) {
        check(d.HasCell(c) && d.Cell(c).Table == i, "cell of its table");
        check(d.Cell(c).Start <= d.Cell(c).End && d.Cell(c).End <= size, "cell extent");
        checkLeaf(d, c);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  const md::Extensions ext = data[0] & 127;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto whole = md::Document::New(ext);
  whole->Set(text);
  checkBlocks(*whole);
  const std::string html = whole->HTML();

  auto grown = md::Document::New(ext);
  const size_t step = 1 + data[0] % 7;
  for (size_t at = 0; at < text.size(); at += step) grown->Append(text.substr(at, step));
  check(grown->HTML() == html, "appending in pieces differs from setting whole");
  return 0;
}
