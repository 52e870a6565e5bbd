// Write-back of a text label of 100 kB: what one keystroke costs between the label's rich-text
// editor and the card, against cmark parsing the same text and rendering it as CommonMark (goal
// 3 times its time at most).
//
// A keystroke here is: the character into the label's rich-text document, the document written
// as the label's Markdown (math restored), and that text into the card (reported to the window,
// as autosave sees it). The outputs differ in kind (cmark normalises the Markdown, the label
// keeps it as the rich-text writer writes it), so no equality with the peer is checked; the
// label is checked once to be edited as rich text and to hold the typed character.
#include <benchmark/benchmark.h>
#include <cmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "internal/cards/label.h"
#include "internal/editor/editor.h"
#include "vexo/ui/richtext/document.h"

namespace {

using namespace plenith;

// A label of about 100 kB with what people put in long notes: headings, paragraphs with
// emphasis, links and inline math, lists, quotes, display math and a little CJK.
std::string labelText() {
  std::mt19937 rng(11);
  const char* words[] = {"meeting", "the", "plan", "for", "zoom", "notes", "idea", "会議",
                         "メモ", "next", "*soon*", "**now**", "`x`", "[doc](https://x.org)",
                         "$$a_1 + b$$", "and", "a", "canvas"};
  auto words_ = [&](int k) {
    std::string s;
    for (int i = 0; i < k; ++i) s += std::string(words[rng() % std::size(words)]) + " ";
    s.pop_back();
    return s;
  };
  std::string t;
  while (t.size() < 100'000) {
    switch (rng() % 6) {
      case 0: t += "## " + words_(4) + "\n\n"; break;
      case 1: t += "- " + words_(7) + "\n- " + words_(5) + "\n\n"; break;
      case 2: t += "> " + words_(15) + "\n\n"; break;
      case 3: t += "$$\n\\frac{a}{b} = n!\n$$\n\n"; break;
      default: t += words_(40) + "\n\n"; break;
    }
  }
  // As the label's editor writes it (adjacent links to one address become one link, the last
  // line feeds go), so that the label is edited as rich text.
  return cards::labelMarkdown(cards::parseLabelText(t));
}

const std::string& text() {
  static const std::string t = labelText();
  return t;
}

struct label {
  std::shared_ptr<doc::Canvas> canvas = std::make_shared<doc::Canvas>();
  std::unique_ptr<editor::Editor> ed;
  std::unordered_map<doc::ID, cards::labelDoc> docs;
  doc::ID id{"label"};
  int64_t reports = 0;

  label() {
    auto n = std::make_shared<doc::Node>();
    n->ID = id;
    n->Kind = doc::Kind::Text;
    n->W = 400;
    n->Text = text();
    canvas->Nodes.push_back(n);
    ed = editor::New(canvas);
    ed->OnChange = [this](std::shared_ptr<const doc::Canvas>) { ++reports; };
    ed->StartEditing(id);
    cards::labelDocOf(docs, *n, 1);
  }

  vexo::ui::richtext::Document* doc() { return docs.at(id).doc.get(); }

  // One keystroke in the middle of the text, written back to the card.
  void type(int64_t at, const char* ch) {
    doc()->Edit([&](vexo::ui::richtext::Edit& e) { e.ReplaceString(at, at, ch, {}); });
    ed->SetText(id, cards::labelMarkdown(doc()->Text()));
  }
};

void BM_LabelWriteBack(benchmark::State& st) {
  label l;
  if (!l.doc()) {
    std::fprintf(stderr, "writeback_bench: the label is not edited as rich text\n");
    std::abort();
  }
  l.type(50'000, "q");
  if (l.ed->Node(l.id)->Text.size() != text().size() + 1 || l.reports != 1) {
    std::fprintf(stderr, "writeback_bench: the card does not hold the typed text\n");
    std::abort();
  }
  int64_t i = 0;
  for (auto _ : st) l.type(50'000 + (i++ % 64), "q");
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_LabelWriteBack)->Unit(benchmark::kMicrosecond);

void BM_CmarkParseRender(benchmark::State& st) {
  const std::string& t = text();
  for (auto _ : st) {
    cmark_node* doc = cmark_parse_document(t.data(), t.size(), CMARK_OPT_DEFAULT);
    char* out = cmark_render_commonmark(doc, CMARK_OPT_DEFAULT, 0);
    benchmark::DoNotOptimize(out);
    std::free(out);
    cmark_node_free(doc);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_CmarkParseRender)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
