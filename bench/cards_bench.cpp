// Cards by kind: skeletons of 1,000 cards of 2 kB against md4c parsing the same texts (goal
// 1.5 times its time at most: a skeleton parses the text and estimates its lines; the outputs
// differ in kind, so no equality is checked), the GIF frame decoder against giflib decoding the
// same GIFs from memory (goal 1.5; both index streams are checked equal once before timing),
// and a canvas frame of 5,000 mixed cards at zoom 0.1 and 1 (no peer; the frame's own time).
#include <benchmark/benchmark.h>
#include <md4c.h>

#include <algorithm>
#include <random>

#include "internal/app/app.h"
#include "internal/cards/skeleton.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/reparse_check.h"
#include "vexo/internal/image/gif.h"
#include "vexo/internal/image/giflib_memory_test.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;

// Card texts of about 2 kB with the shapes people write: headings, paragraphs, lists, quotes,
// code, a table, math, CJK words.
std::vector<std::string> cardTexts(size_t n) {
  std::mt19937 rng(7);
  const char* words[] = {"plan", "the", "canvas", "zoom", "card", "notes", "idea", "写真",
                         "メモ", "draft", "**bold**", "`code`", "[link](https://x.org)", "$$x_1$$"};
  auto sentence = [&](int k) {
    std::string s;
    for (int i = 0; i < k; ++i) s += std::string(words[rng() % std::size(words)]) + " ";
    return s;
  };
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string t = "# " + sentence(4) + "\n\n";
    while (t.size() < 2000) {
      switch (rng() % 6) {
        case 0: t += sentence(30) + "\n\n"; break;
        case 1: t += "- " + sentence(6) + "\n- " + sentence(8) + "\n  - " + sentence(5) + "\n\n"; break;
        case 2: t += "> " + sentence(12) + "\n\n"; break;
        case 3: t += "```cpp\nint main() {\n  return 0;\n}\n```\n\n"; break;
        case 4: t += "| a | b |\n|---|--:|\n| " + sentence(3) + " | " + sentence(2) + " |\n\n"; break;
        default: t += "## " + sentence(3) + "\n\n"; break;
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

const std::vector<std::string>& texts() {
  static const auto t = cardTexts(1000);
  return t;
}

void BM_Skeletons(benchmark::State& st) {
  for (auto _ : st) {
    for (const auto& t : texts()) {
      benchmark::DoNotOptimize(cards::buildSkeleton(t, 20, doc::Kind::Markdown));
    }
  }
}
BENCHMARK(BM_Skeletons)->Unit(benchmark::kMillisecond);

// What of a skeleton's time the Markdown parser takes: the blocks and every block's inlines.
void BM_SkeletonParse(benchmark::State& st) {
  namespace md = vexo::ui::markdown::parser;
  for (auto _ : st) {
    for (const auto& t : texts()) {
      auto d = md::Document::New(127);
      d->Set(t);
      benchmark::DoNotOptimize(md::check::ForceInlines(*d));
    }
  }
}
BENCHMARK(BM_SkeletonParse)->Unit(benchmark::kMillisecond);

int enter(MD_BLOCKTYPE, void*, void* u) { return ++*static_cast<int*>(u), 0; }
int leave(MD_BLOCKTYPE, void*, void*) { return 0; }
int spanEnter(MD_SPANTYPE, void*, void* u) { return ++*static_cast<int*>(u), 0; }
int spanLeave(MD_SPANTYPE, void*, void*) { return 0; }
int text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE n, void* u) { return *static_cast<int*>(u) += int(n), 0; }

void BM_Md4c(benchmark::State& st) {
  MD_PARSER p{};
  p.flags = MD_FLAG_TABLES | MD_FLAG_TASKLISTS | MD_FLAG_STRIKETHROUGH |
            MD_FLAG_PERMISSIVEAUTOLINKS | MD_FLAG_LATEXMATHSPANS;
  p.enter_block = enter;
  p.leave_block = leave;
  p.enter_span = spanEnter;
  p.leave_span = spanLeave;
  p.text = text;
  for (auto _ : st) {
    int sink = 0;
    for (const auto& t : texts()) md_parse(t.data(), MD_SIZE(t.size()), &p, &sink);
    benchmark::DoNotOptimize(sink);
  }
}
BENCHMARK(BM_Md4c)->Unit(benchmark::kMillisecond);

// ---- GIF frames ----

using vexo::image::testing::giflibRead;
using vexo::image::testing::giflibSink;
using vexo::image::testing::giflibSource;
using vexo::image::testing::giflibWrite;

// An animation of 20 frames of 480 x 270 in 256 colours, written by giflib's encoder: smooth
// areas with noise, as a screen recording has.
const std::string& animation() {
  static const std::string bytes = [] {
    giflibSink s;
    int err = 0;
    GifFileType* g = EGifOpen(&s, giflibWrite, &err);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) map->Colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i / 2)};
    const int w = 480, h = 270;
    g->SWidth = w;
    g->SHeight = h;
    g->SColorResolution = 8;
    g->SColorMap = map;
    std::mt19937 rng(3);
    for (int f = 0; f < 20; ++f) {
      SavedImage* im = GifMakeSavedImage(g, nullptr);
      im->ImageDesc = {0, 0, w, h, false, nullptr};
      im->RasterBits = static_cast<GifByteType*>(malloc(size_t(w * h)));
      for (int i = 0; i < w * h; ++i) {
        int x = i % w, y = i / w;
        im->RasterBits[i] = GifByteType(rng() % 16 == 0 ? rng() % 256 : (x / 8 + y / 8 + f * 3) % 256);
      }
    }
    vexo::image::testing::giflibSpew(g);
    return s.out;
  }();
  return bytes;
}

// Both decoders give the same index stream for every frame; checked once before timing.
bool sameFrames() {
  auto ours = vexo::image::DecodeGIF(animation());
  giflibSource src{animation()};
  int err = 0;
  GifFileType* g = DGifOpen(&src, giflibRead, &err);
  bool same = ours && DGifSlurp(g) == GIF_OK && int64_t(ours->Frames.size()) == g->ImageCount;
  for (int f = 0; same && f < g->ImageCount; ++f) {
    const SavedImage& im = g->SavedImages[f];
    const std::vector<uint8_t>& idx = ours->Frames[size_t(f)].Index;
    size_t n = size_t(im.ImageDesc.Width) * size_t(im.ImageDesc.Height);
    same = idx.size() == n && std::equal(idx.begin(), idx.end(), im.RasterBits);
  }
  DGifCloseFile(g, &err);
  return same;
}

void BM_GIFFrames(benchmark::State& st) {
  static const bool checked = sameFrames();
  if (!checked) {
    st.SkipWithError("the two decoders give different frames");
    return;
  }
  for (auto _ : st) {
    auto g = vexo::image::DecodeGIF(animation());
    if (!g || g->Frames.size() != 20) st.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_GIFFrames)->Unit(benchmark::kMillisecond);

void BM_GiflibFrames(benchmark::State& st) {
  for (auto _ : st) {
    giflibSource src{animation()};
    int err = 0;
    GifFileType* g = DGifOpen(&src, giflibRead, &err);
    if (DGifSlurp(g) != GIF_OK || g->ImageCount != 20) st.SkipWithError("giflib failed");
    DGifCloseFile(g, &err);
  }
}
BENCHMARK(BM_GiflibFrames)->Unit(benchmark::kMillisecond);

// ---- a canvas frame ----

std::shared_ptr<doc::Canvas> mixedCards(double zoom) {
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Camera = {20, 20, zoom};
  const doc::Kind kinds[] = {doc::Kind::Sticky, doc::Kind::Markdown, doc::Kind::Code,
                             doc::Kind::Text, doc::Kind::Markdown};
  for (int i = 0; i < 5000; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = kinds[i % 5];
    n->X = (i % 100) * 260;
    n->Y = (i / 100) * 260;
    n->W = 220;
    n->H = n->Kind == doc::Kind::Text ? 0 : 220;
    n->Text = texts()[size_t(i) % texts().size()].substr(0, 400);
    c->Nodes.push_back(n);
  }
  return c;
}

void BM_CardsFrame(benchmark::State& st) {
  double zoom = double(st.range(0)) / 10;
  auto a = app::New({}, mixedCards(zoom));
  a->Preview = true;
  auto t = vexo::ui::NewTester([a](vexo::ui::Context& c) { a->View(c); }, 1920, 1080);
  t->Host().draw = false;
  t->Frame();
  int64_t k = 0;
  for (auto _ : st) {
    doc::Camera cam = a->Editor().Cam();
    a->Editor().SetCam({cam.X + (++k % 2 ? 0.37 : -0.37), cam.Y, cam.Z});
    t->Frame();
  }
  st.counters["cards"] = double(a->handles.size());
}
BENCHMARK(BM_CardsFrame)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
