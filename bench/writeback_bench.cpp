// Write-back of a text label of 100 kB: what one keystroke costs between the label's editor and
// the card, against cmark parsing the same text and rendering it as CommonMark (goal 3 times its
// time at most).
//
// A label is edited as its Markdown source in the code editor until rich text reads and writes
// Markdown, so a keystroke here is: the character into the editor's buffer, the buffer's text
// into the card (reported to the window, as autosave sees it), and the pass over the math that
// the rich-text writer's output will need. The rich-text writer itself is not in it yet; once
// it is, the ratio grows by its share. The outputs differ in kind (cmark normalises the
// Markdown, the card keeps it byte for byte), so no equality with the peer is checked; the
// card's text is checked once to equal the buffer's.
#include <benchmark/benchmark.h>
#include <cmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "internal/cards/codecard.h"
#include "internal/cards/label.h"
#include "internal/editor/editor.h"
#include "vexo/ui/editor/buffer.h"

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
  return t;
}

const std::string& text() {
  static const std::string t = labelText();
  return t;
}

struct label {
  std::shared_ptr<doc::Canvas> canvas = std::make_shared<doc::Canvas>();
  std::unique_ptr<editor::Editor> ed;
  cards::codeState code;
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
    code.ed.Buffer = vexo::editor::NewBuffer(text());
    code.text = text();
    code.version = code.ed.Buffer->Version();
  }

  // One keystroke in the middle of the text, written back to the card.
  void type(int64_t at, const char* ch) {
    code.ed.Buffer->Edit({{at, at, ch}});
    cards::syncCode(*ed, *ed->Node(id), code);
    benchmark::DoNotOptimize(cards::restoreLabelMath(ed->Node(id)->Text));
  }
};

void BM_LabelWriteBack(benchmark::State& st) {
  label l;
  l.type(50'000, "q");
  if (l.ed->Node(l.id)->Text != l.code.ed.Buffer->String() || l.reports != 1) {
    std::fprintf(stderr, "writeback_bench: the card does not hold the buffer's text\n");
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
