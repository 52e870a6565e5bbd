// The check of the incremental re-parse, shared by its property test and its fuzz target: a
// document that followed a series of changes must equal a fresh parse of its final source in
// every block, every inline list and its HTML.
#pragma once

#include <fmt/format.h>

#include <string>

#include "vexo/base/format.h"
#include "vexo/ui/markdown/parser/document.h"

namespace vexo::ui::markdown::parser::check {

inline std::string describeBlock(Document& d, int64_t i) {
  const Block& b = d.Block(i);
  std::string aligns;
  for (Align a : b.Align()) aligns += static_cast<char>('0' + a);
  std::string rows;
  if (b.Kind == KindTable)
    for (const TableRow& r : d.Rows(i))
      rows += fmt::format(" [{},{}) {}-{}{}", r.Start, r.End, r.First - CellIds, r.Last - CellIds, r.Header ? " header" : "");
  return fmt::format("{} parent {} next {} [{},{}) open {} level {} ordered {} number {} marker {} tight {} task {} "
                     "fenced {} align {} info {} label {} lines {}{}",
                     String(b.Kind), b.Parent, b.Next, b.Start, b.End, b.Open, b.Level, b.Ordered, b.Number,
                     b.Marker, b.Tight, static_cast<int>(b.Task), b.Fenced, aligns, base::Quote(b.Info()),
                     base::Quote(b.Label()), base::Quote(d.Lines(i)), rows);
}

inline std::string describeInlines(std::span<const Inline> list) {
  std::string out;
  for (const Inline& in : list)
    out += fmt::format("{} {} {} {} [{},{}) next {} auto {} display {} pending {}\n", String(in.Kind),
                       base::Quote(in.Text), base::Quote(in.Dest()), base::Quote(in.Title()), in.Start, in.End, in.Next, in.Auto, in.Display, in.Pending);
  return out;
}

// Parses every block's and every cell's inline list, as a view showing all of d would; the
// number of nodes in them.
inline size_t ForceInlines(Document& d) {
  size_t n = 0;
  for (int64_t i = 0; i < d.Len(); i++) {
    n += d.Inlines(i).size();
    if (d.Block(i).Kind != KindTable) continue;
    for (const TableRow& r : d.Rows(i))
      for (int64_t c = r.First; c < r.Last; c++) n += d.Inlines(c).size();
  }
  return n;
}

// Empty when d equals a fresh parse of its source with the same extension bits and streaming.
inline std::string DiffFromFresh(Document& d) {
  auto fresh = Document::New(d.Extensions());
  fresh->SetStreaming(d.Streaming());
  fresh->Set(d.Source());
  if (fresh->Len() != d.Len()) {
    std::string out = fmt::format("{} blocks, fresh {}\n", d.Len(), fresh->Len());
    for (int64_t i = 0; i < std::max(d.Len(), fresh->Len()); i++)
      out += fmt::format("{}: {}\n   {}\n", i, i < d.Len() ? describeBlock(d, i) : "-",
                         i < fresh->Len() ? describeBlock(*fresh, i) : "-");
    return out;
  }
  for (int64_t i = 0; i < d.Len(); i++) {
    const std::string got = describeBlock(d, i), want = describeBlock(*fresh, i);
    if (got != want) return fmt::format("block {}:\n got  {}\n want {}", i, got, want);
    const std::string gi = describeInlines(d.Inlines(i)), wi = describeInlines(fresh->Inlines(i));
    if (gi != wi) return fmt::format("inlines of block {}:\n--- got\n{}--- want\n{}", i, gi, wi);
    if (d.Block(i).Healed() != fresh->Block(i).Healed()) return fmt::format("healed flag of block {}", i);
    if (d.Block(i).Kind != KindTable) continue;
    for (const TableRow& r : d.Rows(i))
      for (int64_t c = r.First; c < r.Last; c++) {
        const TableCell gc = d.Cell(c), wc = fresh->Cell(c);
        if (gc.Start != wc.Start || gc.End != wc.End || gc.Table != wc.Table || d.Lines(c) != fresh->Lines(c))
          return fmt::format("cell {} of table {}: got [{},{}) {}, want [{},{}) {}", c - CellIds, i, gc.Start, gc.End,
                             base::Quote(d.Lines(c)), wc.Start, wc.End, base::Quote(fresh->Lines(c)));
        const std::string gci = describeInlines(d.Inlines(c)), wci = describeInlines(fresh->Inlines(c));
        if (gci != wci) return fmt::format("inlines of cell {}:\n--- got\n{}--- want\n{}", c - CellIds, gci, wci);
        if (d.Cell(c).Healed != fresh->Cell(c).Healed) return fmt::format("healed flag of cell {}", c - CellIds);
      }
  }
  const std::string gh = d.HTML(), wh = fresh->HTML();
  if (gh != wh) return fmt::format("HTML:\n--- got\n{}--- want\n{}", gh, wh);
  return {};
}

}  // namespace vexo::ui::markdown::parser::check
