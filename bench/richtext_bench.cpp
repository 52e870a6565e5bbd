// Rich text: ParseHTML of a 10 MB document against gumbo's parse alone (goal: no slower),
// ParseRTF of a 10 MB file against `unrtf --text` (goal: no slower), a million
// single-character inserts spread over a 10,000-paragraph Text against the same inserts into
// the bare rope (the floor: what the paragraph records add), Markdown written and read back at
// 1 MB against cmark parsing and rendering the same Markdown as CommonMark (goal: 3 times its
// time at most), and a 5 MB HTML paste into a 10,000-paragraph Text.
//
// Element-dense HTML: 20,000 sibling elements, and a paste of 5 MB of list items (of one level,
// and of two in turn) into the same Text, with the peak memory held beyond what was held
// before per input byte (goal: at most 10, and the paste within 1 s). Allocations are counted
// by this program's operator new.
#include <benchmark/benchmark.h>
#include <cmark.h>
#include <gumbo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/internal/html/tree.h"
#include "vexo/internal/rope/rope.h"
#include "vexo/ui/richtext/html.h"
#include "vexo/ui/richtext/markdown.h"
#include "vexo/ui/richtext/rtf.h"

namespace {

using namespace vexo::ui::richtext;

constexpr size_t kBytes = 10 << 20;

const char* kWords[] = {"the", "quick", "caf\xC3\xA9", "over", "na\xC3\xAFve", "rich", "text", "paste",
                        "&amp;", "market", "\xE2\x82\xAC" "5", "data", "table", "window", "lorem"};

std::string words(std::mt19937_64& rng, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(i ? " " : "") + kWords[rng() % std::size(kWords)];
  return s;
}

// The shapes a pasted page has: paragraphs with inline formatting and links, headings,
// nested lists, tables, quotes, code, comments and styled spans.
const std::string& htmlDoc() {
  static const std::string doc = [] {
    std::mt19937_64 rng(7);
    std::string s = "<!doctype html><html><head><meta charset=\"utf-8\"><style>p{margin:0}</style></head><body>";
    while (s.size() < kBytes) {
      switch (rng() % 8) {
        case 0: s += "<h2>" + words(rng, 4) + "</h2>"; break;
        case 1:
          s += "<ul><li>" + words(rng, 5) + "<ul><li>" + words(rng, 3) + "</li></ul></li><li>" + words(rng, 6) + "</li></ul>";
          break;
        case 2:
          s += "<table><tr><td>" + words(rng, 2) + "</td><td>" + words(rng, 3) + "</td></tr><tr><td>" + words(rng, 2) +
               "</td><td>" + words(rng, 1) + "</td></tr></table>";
          break;
        case 3: s += "<blockquote><p>" + words(rng, 12) + "</p></blockquote><!-- note -->"; break;
        case 4: s += "<pre><code>" + words(rng, 6) + "\n" + words(rng, 5) + "</code></pre>"; break;
        default:
          s += "<p style=\"text-align:left\">" + words(rng, 8) + " <b>" + words(rng, 2) + "</b> <a href=\"https://example.com/" +
               std::to_string(rng() % 1000) + "\">" + words(rng, 2) + "</a> <span style=\"font-weight:700;color:#333\">" +
               words(rng, 3) + "</span> <i>" + words(rng, 2) + "</i>" + words(rng, 6) + "</p>\n";
      }
    }
    return s + "</body></html>";
  }();
  return doc;
}

const std::string& rtfDoc() {
  static const std::string doc = [] {
    std::mt19937_64 rng(9);
    std::string s = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
                    "{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator bench;}\\viewkind4\\uc1\n";
    while (s.size() < kBytes) {
      switch (rng() % 5) {
        case 0: s += "\\pard\\qc\\b " + words(rng, 4) + "\\b0\\par\n"; break;
        case 1: s += "{\\pntext 1.\\tab}\\pard\\ls1\\ilvl0 " + words(rng, 6) + "\\par\n"; break;
        case 2:
          s += "{\\field{\\*\\fldinst HYPERLINK \"https://example.com/\"}{\\fldrslt " + words(rng, 2) + "}} " + words(rng, 5) + "\\par\n";
          break;
        case 3: s += words(rng, 2) + "\\cell " + words(rng, 2) + "\\cell\\row\n"; break;
        default:
          s += "\\pard\\ql " + words(rng, 8) + " {\\i " + words(rng, 3) + "} caf\\'e9 \\u8364?  " + words(rng, 7) + "\\par\n";
      }
    }
    return s + "}";
  }();
  return doc;
}

void BM_ParseHTML(benchmark::State& state) {
  htmlDoc();  // made before the clock starts: making it costs more than parsing it
  for (auto _ : state) benchmark::DoNotOptimize(ParseHTML(htmlDoc()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * htmlDoc().size()));
}

void BM_OurHTMLTreeOnly(benchmark::State& state) {
  htmlDoc();
  for (auto _ : state) benchmark::DoNotOptimize(vexo::html::Parse(htmlDoc(), {int64_t{64} << 20, 1024}));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * htmlDoc().size()));
}

void BM_GumboParse(benchmark::State& state) {
  htmlDoc();
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, htmlDoc().data(), htmlDoc().size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * htmlDoc().size()));
}

void BM_ParseRTF(benchmark::State& state) {
  rtfDoc();
  for (auto _ : state) benchmark::DoNotOptimize(ParseRTF(rtfDoc()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtfDoc().size()));
}

// unrtf is a program: each iteration runs it over the file, its output to /dev/null.
void BM_UnrtfText(benchmark::State& state) {
  const char* path = "/tmp/vexo-richtext-bench.rtf";
  std::ofstream(path, std::ios::binary) << rtfDoc();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system("unrtf --text /tmp/vexo-richtext-bench.rtf > /dev/null 2>&1");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (rc != 0) state.SkipWithError("unrtf failed (is it installed?)");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtfDoc().size()));
}

constexpr int kParagraphs = 10000;
constexpr int kInserts = 1000000;

std::vector<int64_t> insertPositions(int64_t len) {
  std::mt19937_64 rng(3);
  std::vector<int64_t> p(kInserts);
  for (int i = 0; i < kInserts; i++) p[static_cast<size_t>(i)] = static_cast<int64_t>(rng() % static_cast<uint64_t>(len + i));
  return p;
}

std::string paragraphsText() {
  std::mt19937_64 rng(5);
  std::string s;
  for (int i = 0; i < kParagraphs; i++) s += (i ? "\n" : "") + words(rng, 10);
  return s;
}

void BM_TextInserts(benchmark::State& state) {
  Text base = NewText(paragraphsText());
  auto pos = insertPositions(base.Len());
  Attributes bold;
  bold.Weight = 700;
  for (auto _ : state) {
    Text t = base;
    for (int i = 0; i < kInserts; i++) t = t.ReplaceString(pos[static_cast<size_t>(i)], pos[static_cast<size_t>(i)], "x", i % 3 ? Attributes{} : bold);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}

void BM_RopeInserts(benchmark::State& state) {
  vexo::rope::NodePtr base = vexo::rope::Build(paragraphsText());
  auto pos = insertPositions(vexo::rope::Sum(base).Runes);
  for (auto _ : state) {
    vexo::rope::NodePtr r = base;
    for (int i = 0; i < kInserts; i++) r = vexo::rope::Replace(r, pos[static_cast<size_t>(i)], pos[static_cast<size_t>(i)], "x");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}

// About 1 MB of formatted text: the HTML document's first megabyte read as rich text.
const Text& richDoc() {
  static const Text t = [] {
    std::string html = htmlDoc().substr(0, 1 << 20);
    return ParseHTML(html);
  }();
  return t;
}

void BM_MarkdownRoundTrip(benchmark::State& state) {
  const Text& t = richDoc();
  std::string md = t.Markdown();
  // Reading back must give the same characters, or the two sides would not do the same work.
  if (ParseMarkdown(md).PlainText() != t.PlainText()) state.SkipWithError("Markdown does not read back");
  for (auto _ : state) benchmark::DoNotOptimize(ParseMarkdown(t.Markdown()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * md.size()));
}

void BM_CmarkCommonMark(benchmark::State& state) {
  std::string md = richDoc().Markdown();
  for (auto _ : state) {
    cmark_node* doc = cmark_parse_document(md.data(), md.size(), CMARK_OPT_DEFAULT);
    char* out = cmark_render_commonmark(doc, CMARK_OPT_DEFAULT, 0);
    benchmark::DoNotOptimize(out);
    std::free(out);
    cmark_node_free(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * md.size()));
}

void BM_PasteHTMLIntoParagraphs(benchmark::State& state) {
  std::string html = htmlDoc().substr(0, 5 << 20);
  Text base = NewText(paragraphsText());
  int64_t at = base.paraStart(kParagraphs / 2);
  for (auto _ : state) benchmark::DoNotOptimize(base.Insert(at, ParseHTML(html)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

std::string repeated(std::string_view unit, size_t bytes) {
  std::string s = "<!doctype html><body>";
  while (s.size() < bytes) s += unit;
  return s;
}

// 20,000 siblings in one paragraph.
void BM_DenseSiblings(benchmark::State& state) {
  std::string html = "<p>";
  for (int i = 0; i < 20000; i++) html += "<b>x</b>";
  state.counters["kB"] = double(html.size()) / 1000;
  for (auto _ : state) {
    const size_t before = vexo::base::alloctest::live.load();
    vexo::base::alloctest::peak = before;
    benchmark::DoNotOptimize(ParseHTML(html));
    state.counters["peak_B_per_B"] = double(vexo::base::alloctest::peak.load() - before) / double(html.size());
  }
}

// Pasting html into the middle of a long text; the peak counts the parse and the insert.
void pasteInto(benchmark::State& state, const std::string& html) {
  Text base = NewText(paragraphsText());
  int64_t at = base.paraStart(kParagraphs / 2);
  for (auto _ : state) {
    const size_t before = vexo::base::alloctest::live.load();
    vexo::base::alloctest::peak = before;
    benchmark::DoNotOptimize(base.Insert(at, ParseHTML(html)));
    state.counters["peak_B_per_B"] = double(vexo::base::alloctest::peak.load() - before) / double(html.size());
  }
}

void BM_PasteListItems(benchmark::State& state) { pasteInto(state, repeated("<li>x", size_t(5) << 20)); }

// Items of two levels in turn: paragraph styles that alternate, as a nested list's do.
void BM_PasteNestedListItems(benchmark::State& state) {
  pasteInto(state, "<ul>" + repeated("<li>x<ul><li>y</ul>", size_t(5) << 20));
}

// The same list items' tree alone, which the paste frees before it builds the text.
void BM_ListItemsTree(benchmark::State& state) {
  const std::string html = repeated("<li>x", size_t(5) << 20);
  for (auto _ : state) {
    const size_t before = vexo::base::alloctest::live.load();
    vexo::base::alloctest::peak = before;
    benchmark::DoNotOptimize(vexo::html::Parse(html, {int64_t{64} << 20, 1024}));
    state.counters["peak_B_per_B"] = double(vexo::base::alloctest::peak.load() - before) / double(html.size());
  }
}

}  // namespace

BENCHMARK(BM_ListItemsTree)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DenseSiblings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteListItems)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PasteNestedListItems)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MarkdownRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmarkCommonMark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteHTMLIntoParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHTML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurHTMLTreeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRTF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnrtfText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TextInserts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RopeInserts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
