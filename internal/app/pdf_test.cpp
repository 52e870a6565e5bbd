// The PDF worker, page images and PDF cards over the scripted engine: job order, page texts,
// renders asked for once, closing off the UI thread, the page-number field and the names of
// PDFs opened outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "internal/app/app.h"
#include "internal/app/fixture_test.h"
#include "internal/app/pdf_fixture_test.h"
#include "internal/cards/pdfasset.h"
#include "vexo/base/file.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::app {
namespace {

using vexo::pdf::fakeOpener;
using vexo::pdf::fakePage;
using vexo::pdf::fakeScript;
using testing::settle;
using testing::workerHost;

fakeScript pages(std::vector<fakePage> p) {
  fakeScript s;
  s.pages = std::move(p);
  return s;
}

// A canvas with one card of a PDF of the script's pages, in an App with a queuing host and a
// tester over its view.
struct pdfView {
  explicit pdfView(fakeScript s, double cardWidth = 300, doc::Camera cam = {0, 0, 1},
                   int64_t w = 1000, int64_t h = 700)
      : fake(std::move(s)) {
    auto c = std::make_shared<doc::Canvas>(doc::New());
    c->Camera = cam;
    auto a = cards::makePDFAsset("Paper.pdf", "%PDF-1.7 scripted");
    EXPECT_TRUE(a) << a.error().Message();
    asset = a->ID;
    c->Assets[asset] = std::make_shared<const doc::Asset>(std::move(*a));
    auto n = testing::card(doc::Kind::PDF, 0, 0, cardWidth, cardWidth * 792 / 612);
    n->Set().AssetID = asset;
    node = n->ID;
    c->Nodes.push_back(n);
    app = New(host, c);
    t = vexo::ui::NewTester([a = app](vexo::ui::Context& ctx) { a->View(ctx); }, w, h);
  }
  ~pdfView() { testing::closeApp(*app); }
  // A frame, the worker's jobs it asked for and their results, and the frame that shows
  // them, whose jobs run too.
  void frame() {
    t->Frame();
    settle(*app, *host);
    t->Frame();
    settle(*app, *host);
  }
  std::vector<vexo::pdf::fakeRender> renders() {
    std::lock_guard l(fake.calls().mu);
    return fake.calls().renderLog;
  }

  fakeOpener fake;
  std::shared_ptr<workerHost> host = std::make_shared<workerHost>();
  std::shared_ptr<App> app;
  std::unique_ptr<vexo::ui::Tester> t;
  doc::ID asset, node;
};

// ---- the worker ----

// A burst of jobs is served newest first, and low-priority jobs only once no other waits.
TEST(PDFWorker, JobOrder) {
  pdfView v(fakeScript{});
  settle(*v.app, *v.host);
  std::promise<void> go, running;
  std::shared_future<void> released = go.get_future().share();
  std::mutex mu;
  std::vector<std::string> ran;
  auto job = [&](std::string name, bool later, bool block = false) {
    v.app->pdfRun({.later = later, .work = [&, name, block]() -> std::function<void()> {
                     if (block) {
                       running.set_value();
                       released.wait();
                     }
                     std::lock_guard l(mu);
                     ran.push_back(name);
                     return nullptr;
                   }});
  };
  job("first", false, true);
  running.get_future().wait();
  for (auto [name, later] : {std::pair{"A", false}, {"L1", true}, {"B", false}, {"L2", true},
                             {"C", false}}) {
    job(name, later);
  }
  go.set_value();
  settle(*v.app, *v.host);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "C", "B", "A", "L1", "L2"}));
}

// A job after Close does nothing; the result of one running at Close is dropped; and Close
// does not wait for the render that holds the document's lock: the worker closes it after.
TEST(PDFWorker, CloseHandsClosingToTheWorker) {
  std::promise<void> go, rendering;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<bool> first{true};
  fakeScript s;
  s.onRender = [&](int64_t, double, vexo::base::IRect) {
    if (first.exchange(false)) rendering.set_value();
    released.wait();
  };
  auto v = std::make_unique<pdfView>(s);
  v->t->Frame();  // opens
  settle(*v->app, *v->host);
  v->t->Frame();  // asks for the page
  rendering.get_future().wait();
  App& a = *v->app;
  const int64_t before = v->fake.calls().closes;  // making the asset opened and closed one
  a.Close();  // returns while the render blocks
  bool ran = false;
  a.pdfRun({.work = [&]() -> std::function<void()> {
    ran = true;
    return nullptr;
  }});
  EXPECT_EQ(v->fake.calls().closes, before);
  go.set_value();
  a.pdf.queue->done.wait();
  a.pdf.released.wait();
  EXPECT_FALSE(ran);
  EXPECT_EQ(v->fake.calls().closes, before + 1);
  v->host->drain();
  EXPECT_EQ(a.pdf.images.size(), 0u);
  v.reset();
}

// A window may let its App go while the worker runs one of its jobs: the App lives on until
// the worker ends, and the job's result, arriving after, runs nothing.
TEST(PDFWorker, AnAppLetGoMidJobLivesUntilTheWorkerEnds) {
  auto host = std::make_shared<workerHost>();
  std::shared_ptr<App> app = New(host, std::make_shared<doc::Canvas>(doc::New()));
  std::weak_ptr<App> weak = app;
  std::promise<void> running, go;
  std::shared_future<void> released = go.get_future().share();
  bool resulted = false;
  app->pdfRun({.work = [&, released]() -> std::function<void()> {
    running.set_value();
    released.wait();
    return [&] { resulted = true; };
  }});
  running.get_future().wait();
  std::shared_ptr<pdfQueue> q = app->pdf.queue;
  app.reset();
  EXPECT_FALSE(weak.expired());  // the running job still uses it
  go.set_value();
  while (!weak.expired()) std::this_thread::yield();
  {
    std::lock_guard l(q->mu);
    EXPECT_FALSE(q->started);
  }
  host->drain();
  EXPECT_FALSE(resulted);
}

// Without a host (the covers' App) every job and its result run inside the call: the record
// comes back open, and a preview makes no per-page arrays, so it has no text.
TEST(PDFWorker, WithoutAHostJobsRunInline) {
  fakeOpener fake(pages({fakePage{.text = vexo::pdf::fakeText(U"cover")}, fakePage{}}));
  auto asset = cards::makePDFAsset("Cover.pdf", "%PDF-1.7 scripted");
  ASSERT_TRUE(asset);
  auto c = std::make_shared<doc::Canvas>(doc::New());
  const doc::ID id = asset->ID;
  c->Assets[id] = std::make_shared<const doc::Asset>(std::move(*asset));
  auto n = testing::card(doc::Kind::PDF, 0, 0, 300, 388);
  n->Set().AssetID = id;
  c->Nodes.push_back(n);
  auto a = New({}, c);
  a->Preview = true;
  std::shared_ptr<pdfDoc> d = a->pdfOf(id);
  ASSERT_TRUE(d->doc);
  EXPECT_EQ(d->pages(), 2);
  EXPECT_TRUE(d->texts.empty());
  EXPECT_FALSE(a->textOf(*n).text);
  // A page painted: its render ran inside the paint.
  (void)vexo::ui::Render([&](vexo::ui::Context& ctx) { a->View(ctx); }, 400, 500);
  EXPECT_EQ(fake.calls().renders, 1);
  EXPECT_EQ(a->pdf.images.size(), 1u);
  a->Close();
}

// The open job's outcomes: a missing asset and a data URL that does not decode are not PDFs,
// an engine failure is its own error; a failed record is not retried.
TEST(PDFWorker, OpeningOutcomes) {
  struct row {
    const char* name;
    bool assetThere;
    std::string src;
    std::optional<vexo::base::Error> openErr;
    const vexo::base::Error* want;
  };
  const std::vector<row> rows = {
      {"missing asset", false, "", std::nullopt, &vexo::pdf::ErrNotPDF},
      {"no comma", true, "data:application/pdf;base64", std::nullopt, &vexo::pdf::ErrNotPDF},
      {"bad base64", true, "data:application/pdf;base64,%%%", std::nullopt,
       &vexo::pdf::ErrNotPDF},
      {"engine failure", true, "", vexo::pdf::ErrNoEngine, &vexo::pdf::ErrNoEngine},
      {"open", true, "", std::nullopt, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pdfView v(fakeScript{});
    fakeScript s;
    s.openErr = r.openErr;
    v.fake.set(s);
    // Another asset of the canvas, which no card shows.
    const doc::ID id = doc::NewAssetID();
    if (r.assetThere) {
      auto a = std::make_shared<doc::Asset>(*v.app->Editor().Doc->Asset(v.asset));
      a->ID = id;
      if (!r.src.empty()) a->Src = r.src;
      v.app->Editor().Doc->Assets[id] = a;
    }
    std::shared_ptr<pdfDoc> d = v.app->pdfOf(id);
    settle(*v.app, *v.host);
    EXPECT_EQ(v.app->pdfOf(id), d);
    if (r.want) {
      EXPECT_FALSE(d->doc);
      ASSERT_TRUE(d->err);
      EXPECT_TRUE(d->err->SameAs(*r.want)) << d->err->Message();
    } else {
      EXPECT_TRUE(d->doc);
      EXPECT_FALSE(d->err);
      EXPECT_EQ(d->texts.size(), 1u);
    }
  }
}

// Page texts: asked for twice before they arrive, one job; the ninth page evicts the least
// recently used other page; a single page past 8 MiB stays.
TEST(PDFWorker, PageTexts) {
  std::vector<fakePage> p(12);
  for (size_t i = 0; i < p.size(); i++) {
    p[i].text = vexo::pdf::fakeText(std::u32string(U"page ") + char32_t(U'a' + i));
  }
  pdfView v(pages(p));
  App& a = *v.app;
  std::shared_ptr<pdfDoc> d = a.pdfOf(v.asset);
  settle(a, *v.host);
  ASSERT_TRUE(d->doc);
  a.readPage(v.asset, d, 0);
  a.readPage(v.asset, d, 0);
  settle(a, *v.host);
  EXPECT_EQ(v.fake.calls().texts, 1);
  ASSERT_TRUE(d->texts[0]);
  EXPECT_EQ(d->texts[0]->String(), "page a");
  // One at a time: a burst would arrive newest first.
  for (int64_t i = 1; i < 8; i++) {
    a.readPage(v.asset, d, i);
    settle(a, *v.host);
  }
  EXPECT_EQ(d->read, 8);
  d->trimText(0);  // page 0 used last: page 1 is now the oldest
  a.readPage(v.asset, d, 8);
  settle(a, *v.host);
  EXPECT_EQ(d->read, 8);
  EXPECT_TRUE(d->texts[0]);
  EXPECT_FALSE(d->texts[1]);
  EXPECT_TRUE(d->texts[8]);
  EXPECT_FALSE(d->loading[1]);
}

TEST(PDFWorker, OneHugePageTextStays) {
  // 8 MiB / 36 bytes a rune, and one more.
  pdfView v(pages({fakePage{.text = vexo::pdf::fakeText(std::u32string(233'017, U'x'))},
                   fakePage{.text = vexo::pdf::fakeText(U"small")}}));
  App& a = *v.app;
  std::shared_ptr<pdfDoc> d = a.pdfOf(v.asset);
  settle(a, *v.host);
  a.readPage(v.asset, d, 0);
  settle(a, *v.host);
  EXPECT_EQ(d->read, 1);
  ASSERT_TRUE(d->texts[0]);
  // A second page puts the pair past the bytes: the older goes, the new one stays.
  a.readPage(v.asset, d, 1);
  settle(a, *v.host);
  EXPECT_EQ(d->read, 1);
  EXPECT_FALSE(d->texts[0]);
  EXPECT_TRUE(d->texts[1]);
}

// ---- page images ----

// The render width follows the page's device width: 300 → 512, 2048 → 2048, and 2049 → the
// 2048 whole page under tiles of a 4096-pixel page.
TEST(PDFPages, WidthChoice) {
  struct row {
    double width;
    std::vector<int64_t> wholeWidths;  // of the renders of the whole page
    size_t tiles;                      // renders of tiles
  };
  for (const row& r : std::vector<row>{{300, {512}, 0}, {2048, {2048}, 0}, {2049, {2048}, 4}}) {
    SCOPED_TRACE(r.width);
    // The card wider than the view: only the tiles in the 1000 × 700 view are asked for.
    pdfView v(fakeScript{}, r.width);
    v.frame();
    v.frame();
    std::vector<int64_t> whole;
    size_t tiles = 0;
    for (const auto& rd : v.renders()) {
      const int64_t w = int64_t(std::trunc(612 * rd.scale + 0.5));
      if (rd.r.MinX == 0 && rd.r.MinY == 0 && rd.r.Dx() == w) {
        whole.push_back(w);
      } else {
        EXPECT_EQ(w, 4096);
        EXPECT_LE(rd.r.Dx(), 1024);
        EXPECT_LE(rd.r.Dy(), 1024);
        tiles++;
      }
    }
    EXPECT_EQ(whole, r.wholeWidths);
    // 1000 × 700 units of a 2049-unit page at 4096 pixels: 2 columns by 2 rows.
    EXPECT_EQ(tiles, r.tiles);
  }
}

// A US Letter page at 4096 pixels is 5301 high, in 4 × 6 tiles whose last row is 181 high:
// the view on the page's bottom-right corner asks for the tiles of the last column.
TEST(PDFPages, LetterTiles) {
  pdfView v(fakeScript{}, 4096, {-3096, -4601, 1});
  v.frame();
  std::vector<vexo::base::IRect> tiles;
  for (const auto& rd : v.renders()) {
    if (rd.r.Dx() <= 1024) tiles.push_back(rd.r);
  }
  std::sort(tiles.begin(), tiles.end(), [](auto a, auto b) { return a.MinY < b.MinY; });
  EXPECT_EQ(tiles, (std::vector<vexo::base::IRect>{{3072, 4096, 4096, 5120},
                                                    {3072, 5120, 4096, 5301}}));
}

// A page painted but not yet rendered over several frames gives one render job; a render
// nobody paints for more than 2 frames is dropped before it runs.
TEST(PDFPages, OneRenderWhilePending) {
  std::promise<void> go, rendering;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<bool> first{true};
  fakeScript s;
  s.pages = {fakePage{}, fakePage{}};
  s.onRender = [&](int64_t, double, vexo::base::IRect) {
    if (first.exchange(false)) rendering.set_value();
    released.wait();
  };
  pdfView v(s);
  App& a = *v.app;
  v.t->Frame();
  settle(a, *v.host);
  v.t->Frame();
  rendering.get_future().wait();
  // The first render blocks the worker; page 1's is queued behind it over four frames.
  ASSERT_TRUE(a.pdf.queue);
  (void)a.Editor().SetPage(v.node, 1);
  for (int i = 0; i < 4; i++) v.t->Frame();
  {
    std::lock_guard l(a.pdf.queue->mu);
    EXPECT_EQ(a.pdf.queue->now.size(), 1u);
  }
  // Back on page 0, still rendering: page 1's render, not painted for more than 2 frames, is
  // dropped before it runs.
  (void)a.Editor().SetPage(v.node, 0);
  for (int i = 0; i < 4; i++) v.t->Frame();
  {
    std::lock_guard l(a.pdf.queue->mu);
    EXPECT_TRUE(a.pdf.queue->now.empty());
  }
  EXPECT_FALSE(a.pdf.pending.contains({v.asset, 1, 512, -1, -1}));
  go.set_value();
  settle(a, *v.host);
  EXPECT_EQ(v.fake.calls().renders, 1);
}

// A page of 3 × 14,400 points asks for no image past 16 Mpx: a narrow whole page and the
// visible tiles at the width the card shows it.
TEST(PDFPages, TallPagesStayWithinBounds) {
  pdfView v(pages({fakePage{.size = {3, 14400}}}), 300);
  v.frame();
  v.frame();
  const auto renders = v.renders();
  ASSERT_FALSE(renders.empty());
  int64_t whole = 0, tiles = 0;
  for (const auto& rd : renders) {
    EXPECT_LE(rd.r.Dx() * rd.r.Dy(), int64_t{16} << 20);
    if (rd.r.MinY == 0 && rd.r.Dy() > 1024) {
      whole++;
      EXPECT_EQ(rd.r.Dx(), 32);
    } else {
      tiles++;
      EXPECT_LE(rd.r.Dy(), 1024);
      EXPECT_EQ(int64_t(std::trunc(3 * rd.scale + 0.5)), 512);
    }
  }
  EXPECT_EQ(whole, 1);
  EXPECT_GT(tiles, 0);
}

// The cache over its budget keeps what this frame drew and drops the rest, oldest first.
TEST(PDFPages, EvictionKeepsThisFramesImages) {
  pdfView v(pages(std::vector<fakePage>(2)));
  App& a = *v.app;
  a.pdf.images = cards::pageCache<pageBitmap>(1);  // every image is over the budget
  const pageKey first{v.asset, 0, 512, -1, -1}, second{v.asset, 1, 512, -1, -1};
  v.frame();
  v.frame();
  EXPECT_TRUE(a.pdf.images.contains(first));
  ASSERT_TRUE(a.Editor().SetPage(v.node, 1));
  v.frame();
  EXPECT_FALSE(a.pdf.images.contains(first));
  EXPECT_TRUE(a.pdf.images.contains(second));
  EXPECT_EQ(v.fake.calls().renders, 2);
}

// ---- cards ----

const vexo::platform::AccessNode* labelled(vexo::ui::Tester& t, std::string_view label) {
  for (const auto& n : t.Host().access.Nodes) {
    if (n.Label == label) return &n;
  }
  return nullptr;
}

// The page bar shows on the one selected card of a PDF of several pages at least 150 screen
// units wide; the full-screen button on a selected or hovered card at least 60 wide.
TEST(PDFCards, BarAndFullScreenButton) {
  struct row {
    const char* name;
    size_t pages;
    double width, zoom;
    bool selected, bar, button;
  };
  for (const row& r : std::vector<row>{
           {"selected", 2, 300, 1, true, true, true},
           {"one page", 1, 300, 1, true, false, true},
           {"narrow", 2, 140, 1, true, false, true},
           {"narrow on screen", 2, 300, 0.45, true, false, true},
           {"too narrow for the button", 2, 58, 1, true, false, false},
           {"not selected", 2, 300, 1, false, false, false}}) {
    SCOPED_TRACE(r.name);
    pdfView v(pages(std::vector<fakePage>(r.pages)), r.width, {0, 0, r.zoom});
    v.app->Editor().Sel.clear();
    if (r.selected) v.app->Editor().Sel = {v.node};
    v.t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    v.frame();
    EXPECT_EQ(labelled(*v.t, "Pages") != nullptr, r.bar);
    EXPECT_EQ(labelled(*v.t, "Open Full Screen") != nullptr, r.button);
  }
}

// The step buttons turn the page, and stop at the ends, where they are disabled.
TEST(PDFCards, StepButtons) {
  pdfView v(pages(std::vector<fakePage>(2)));
  v.app->Editor().Sel = {v.node};
  v.t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.frame();
  auto click = [&](std::string_view label) {
    const auto* b = labelled(*v.t, label);
    ASSERT_TRUE(b) << label;
    // Over the button for a frame first, as a hand moves there before it clicks.
    const float x = b->Bounds.X + b->Bounds.W / 2, y = b->Bounds.Y + b->Bounds.H / 2;
    v.t->Send({.Kind = vexo::platform::SurfaceEventKind::PointerMove, .X = x, .Y = y});
    v.frame();
    v.t->Click(x, y);
    v.frame();
  };
  auto disabled = [&](std::string_view label) {
    const auto* b = labelled(*v.t, label);
    return b && (b->States & vexo::platform::AccessDisabled) != 0;
  };
  EXPECT_TRUE(disabled("Previous Page"));
  EXPECT_FALSE(disabled("Next Page"));
  click("Next Page");
  EXPECT_EQ(v.app->Editor().Node(v.node)->Page(), 1);
  EXPECT_TRUE(disabled("Next Page"));
  click("Next Page");
  EXPECT_EQ(v.app->Editor().Node(v.node)->Page(), 1);
  click("Previous Page");
  EXPECT_EQ(v.app->Editor().Node(v.node)->Page(), 0);
  ASSERT_TRUE(labelled(*v.t, "Page 1 of 2"));
}

// A PDF that does not open says why in its card: no engine, or anything else.
TEST(PDFCards, ErrorsInTheCard) {
  for (auto [err, text] : std::vector<std::pair<vexo::base::Error, std::string>>{
           {vexo::pdf::ErrNoEngine, "No PDF engine: install Poppler (libpoppler-glib)"},
           {vexo::pdf::ErrNotPDF, "This PDF can't be opened"}}) {
    pdfView v(fakeScript{});
    v.fake.set({.openErr = err});
    // A record made afresh: the card's asset left and came back.
    v.app->pdf.docs.reset();
    v.t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    v.frame();
    EXPECT_TRUE(labelled(*v.t, text)) << text;
  }
}

// When an asset leaves the canvas, its record, its document and its page images go in the
// next frame; a later card of it opens it afresh.
TEST(PDFCards, AssetsLeavingTheCanvas) {
  pdfView v(fakeScript{});
  App& a = *v.app;
  v.frame();
  std::shared_ptr<pdfDoc> d = a.pdfOf(v.asset);
  ASSERT_TRUE(d->doc);
  ASSERT_EQ(a.pdf.images.size(), 1u);
  a.Editor().Remove({v.node});
  ASSERT_EQ(a.Editor().Doc->Asset(v.asset), nullptr);
  v.frame();
  EXPECT_FALSE(a.pdf.docs->contains(v.asset));
  EXPECT_EQ(a.pdf.images.size(), 0u);
  {
    std::lock_guard l(a.pdf.resourcesMu);
    EXPECT_TRUE(!a.pdf.resources || !a.pdf.resources->contains(d->doc));
  }
}

// The page-number field's text: the number less one within the pages; anything else leaves
// the page.
TEST(PDFCards, PageTarget) {
  struct row {
    std::string text;
    std::optional<int64_t> want;
  };
  for (const row& r : std::vector<row>{{"3", 2},
                                       {" 12 ", 9},
                                       {"0", 0},
                                       {"-4", 0},
                                       {"99999999999999999999", 9},
                                       {"-99999999999999999999", 0},
                                       {"1", 0},
                                       {"10", 9},
                                       {"11", 9},
                                       {"", std::nullopt},
                                       {"2.5", std::nullopt},
                                       {"two", std::nullopt},
                                       {"+3", std::nullopt},
                                       {"3a", std::nullopt}}) {
    EXPECT_EQ(pageTarget(r.text, 10), r.want) << r.text;
  }
}

// A PDF opened outside goes by its asset's base name, cleaned, so that no name reaches outside
// its temporary folder.
TEST(PDFCards, OutsideName) {
  for (auto [name, want] : std::vector<std::pair<std::string, std::string>>{
           {"Report.PDF", "Report.pdf"},
           {"notes", "notes.pdf"},
           {"", "Document.pdf"},
           {"archive.tar.pdf", "archive.tar.pdf"},
           {"../../x", "x.pdf"},
           {"..\\..\\evil.pdf", "evil.pdf"},
           {"dir/", "Document.pdf"},
           {"..", "Document.pdf"},
           {"a:b.pdf", "Document.pdf"},
           {"CON.pdf", "Document.pdf"},
           {" .hidden.pdf", "Document.pdf"}}) {
    EXPECT_EQ(pdfOutsideName(name), want) << name;
  }
}

// Folders of PDFs opened outside go after a day; other folders and fresh ones stay.
TEST(PDFCards, OldOutsideFoldersGo) {
  auto tmp = vexo::base::MkdirTemp("", "pdfcards-test-");
  ASSERT_TRUE(tmp);
  namespace fs = std::filesystem;
  for (const char* name : {"plenith-pdf-a", "other"}) {
    fs::create_directories(fs::path(*tmp) / name);
    std::ofstream(fs::path(*tmp) / name / "a.pdf") << "%PDF-";
  }
  const auto made = std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now());
  removeOldPDFFolders(*tmp, made + std::chrono::hours(23));
  EXPECT_TRUE(fs::exists(fs::path(*tmp) / "plenith-pdf-a"));
  removeOldPDFFolders(*tmp, made + std::chrono::hours(25));
  EXPECT_FALSE(fs::exists(fs::path(*tmp) / "plenith-pdf-a"));
  EXPECT_TRUE(fs::exists(fs::path(*tmp) / "other"));
  (void)vexo::base::RemoveAll(*tmp);
}

}  // namespace
}  // namespace plenith::app
