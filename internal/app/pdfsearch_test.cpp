// PDF search over the fake engine: the index grown in batches on the worker's low-priority
// list, pages that cannot be read, the bytes dropped with the search, the reader's own search
// bar and the scroll to a hit, and the reader's page overview filtered by the search.
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::app {
namespace {

using namespace testing;
using vexo::platform::Key;
using vexo::platform::ModCtrl;

// n pages of 612 by 792, page i's text "Page <i> words" (boxes from the fake engine).
vexo::pdf::fakeScript numbered(int64_t n) {
  vexo::pdf::fakeScript s;
  s.pages.clear();
  for (int64_t i = 0; i < n; ++i) {
    std::string t = "Page " + std::to_string(i) + " words";
    s.pages.push_back({.text = vexo::pdf::fakeText(std::u32string(t.begin(), t.end()))});
  }
  return s;
}

// A canvas with one PDF card of the script's pages in a window 1000 by 800; the worker's
// results wait for drain, so that only this thread changes the App.
struct searchReader {
  vexo::pdf::fakeOpener engine;
  prefsReset reset;
  view v{canvasOf({}, {5, 7, 1}), 1, 1000, 800};
  doc::ID card;

  explicit searchReader(vexo::pdf::fakeScript s) : engine(std::move(s)) {
    v.host->hold = true;
    card = v.app->AddPDF("Paper.pdf", "%PDF-1.7 fake", 100, 100);
    v.t->Frame();
    settle();
  }
  App& a() { return *v.app; }
  doc::ID asset() { return v.ed().Doc->Node(card)->AssetID(); }
  std::shared_ptr<pdfDoc> record() { return a().pdfOf(asset()); }
  // Waits until the worker has no job left.
  void idle() {
    std::shared_ptr<pdfQueue> q = a().pdf.queue;
    if (!q) return;
    for (;;) {
      {
        std::lock_guard l(q->mu);
        if (!q->started) return;
      }
      std::this_thread::yield();
    }
  }
  // Runs the results that have arrived; false when none had.
  bool drain() {
    idle();
    return v.host->runHeld();
  }
  void settle() {
    while (drain()) {
    }
  }
  // The pages of the index that are searched, as "first-last" runs.
  std::string searched() {
    std::string out;
    const auto& p = record()->searchText.pages;
    for (size_t i = 0; i < p.size();) {
      if (!p[i]) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j + 1 < p.size() && p[j + 1]) ++j;
      out += (out.empty() ? "" : ",") + std::to_string(i) + "-" + std::to_string(j);
      i = j + 1;
    }
    return out;
  }
  void openReader() {
    a().openPDFFull(card);
    v.t->Frame();
    settle();
    v.t->Frame();
  }
};

TEST(PDFSearchIndex, BatchesOf32AtLowPriority) {
  searchReader r(numbered(70));
  r.a().search.query = "words";
  r.a().find();
  EXPECT_TRUE(r.record()->indexing);
  r.idle();
  EXPECT_EQ(r.searched(), "") << "a result waits for the UI thread";
  // A render asked for while the next batch is queued runs before that batch.
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<int64_t> textsAtRender{-1};
  r.a().pdfRun({.work = [&]() -> std::function<void()> {
    released.wait();
    return nullptr;
  }});
  ASSERT_TRUE(r.v.host->runHeld());
  EXPECT_EQ(r.searched(), "0-31");
  EXPECT_EQ(r.record()->indexed, 32);
  EXPECT_EQ(r.a().search.hits.size(), 32u);
  EXPECT_TRUE(r.record()->indexing) << "the search queued the next batch";
  const int64_t before = r.engine.calls().texts.load();
  r.a().pdfRun({.work = [&]() -> std::function<void()> {
    textsAtRender = r.engine.calls().texts.load();
    return nullptr;
  }});
  go.set_value();
  r.idle();
  EXPECT_EQ(textsAtRender.load(), before);
  ASSERT_TRUE(r.v.host->runHeld());
  EXPECT_EQ(r.searched(), "0-63");
  r.idle();
  ASSERT_TRUE(r.v.host->runHeld());
  EXPECT_EQ(r.searched(), "0-69");
  EXPECT_EQ(r.record()->indexed, 70);
  EXPECT_FALSE(r.record()->indexing);
  EXPECT_EQ(r.record()->searchData, nullptr) << "all pages searched: the bytes go";
  EXPECT_EQ(r.a().search.hits.size(), 70u);
  EXPECT_FALSE(r.drain()) << "nothing more is queued";
}

TEST(PDFSearchIndex, ClearingTheQueryStopsAndDropsTheBytes) {
  searchReader r(numbered(600));
  std::weak_ptr<pdfDoc> weakRecord = r.record();
  r.a().search.query = "page 599";
  r.a().find();
  r.idle();
  r.a().search.query.clear();
  r.a().find();
  ASSERT_TRUE(r.drain());
  EXPECT_EQ(r.searched(), "0-31") << "the pages searched so far stay searched";
  EXPECT_EQ(r.record()->searchData, nullptr);
  EXPECT_FALSE(r.drain());
  // A later search goes on from there and finds the last page.
  r.a().search.query = "Page 599 ";
  r.a().find();
  r.settle();
  EXPECT_EQ(r.searched(), "0-599");
  ASSERT_EQ(r.a().search.hits.size(), 1u);
  EXPECT_EQ(r.a().search.hits[0], (cards::hit{r.card, 599, 0, 8}));
  // The index goes with its record when the PDF leaves the canvas.
  const doc::ID asset = r.asset();
  r.v.ed().Remove({r.card});
  ASSERT_EQ(r.v.ed().Doc->Asset(asset), nullptr);
  r.v.t->Frame();
  r.settle();
  EXPECT_TRUE(weakRecord.expired());
}

// Pages whose engine gives no text, and a batch that fails, stay unsearched and are skipped;
// the reader's bar says that some pages could not be searched.
TEST(PDFSearchIndex, UnreadablePagesStayUnsearched) {
  vexo::pdf::fakeScript s = numbered(70);
  s.pages[3].textErr = vexo::pdf::ErrNoText;
  s.pages[40].textErr = vexo::pdf::ErrNoMemory;
  searchReader r(s);
  r.openReader();
  r.a().focusSearch();
  r.v.t->Frame();
  r.a().pdf.full.search.query = "words";
  r.a().find();
  r.settle();
  EXPECT_EQ(r.searched(), "0-2,4-31,64-69");
  EXPECT_EQ(r.record()->failed, 1 + 32);
  EXPECT_EQ(r.a().pdf.full.search.hits.size(), size_t(70 - 33));
  EXPECT_TRUE(r.a().pdfSearchIncomplete());
  r.v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  r.v.t->Frame();
  EXPECT_NE(accessNode(r.v, "Some pages could not be searched"), nullptr);
  EXPECT_NE(accessNode(r.v, "PDF search"), nullptr);
}

TEST(PDFSearchIndex, WithoutHostIndexesEverythingAtOnce) {
  vexo::pdf::fakeOpener engine(numbered(70));
  auto c = canvasOf({});
  auto a = New(std::weak_ptr<Host>(), c);
  const doc::ID card = a->AddPDF("Paper.pdf", "%PDF-1.7 fake", 0, 0);
  ASSERT_FALSE(card.empty());
  a->search.query = "page 69";
  a->find();
  ASSERT_EQ(a->search.hits.size(), 1u);
  EXPECT_EQ(a->search.hits[0].page, 69);
  EXPECT_EQ(a->pdfOf(c->Node(card)->AssetID())->indexed, 70);
  a->Close();
}

// The reader's own search: Ctrl+F opens its bar, hits scroll the reader to their glyph, and
// Escape in the field closes the bar and clears the hits in the same frame.
TEST(PDFSearchBar, RevealsHitsAndCloses) {
  vexo::pdf::fakeScript s = numbered(6);
  s.pages[4].text = vexo::pdf::fakeText(U"far down the page: needle", 300, 600);
  searchReader r(s);
  r.openReader();
  ASSERT_TRUE(r.a().pdfFullOpen());
  r.v.key(vexo::platform::KeyLetter('F'), ModCtrl);
  r.v.t->Frame();
  ASSERT_TRUE(r.a().pdf.full.search.open);
  EXPECT_FALSE(r.a().search.open) << "the canvas's search stays as it was";
  r.v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "needle"});
  r.v.t->Frame();
  r.settle();
  r.v.t->Frame();
  r.settle();
  searchState& q = r.a().pdf.full.search;
  ASSERT_EQ(q.hits.size(), 1u);
  EXPECT_EQ(q.hits[0], (cards::hit{r.card, 4, 19, 6}));
  EXPECT_EQ(r.v.ed().Doc->Node(r.card)->Page(), 4);
  // Once the page's text is there, the glyph's top comes to the middle below the bar.
  r.a().nextHit(+1);
  const chrome::SheetCam& cam = r.a().pdf.full.view.cam;
  const pdfview::Sheets& sh = r.a().pdfSheets(r.v.ed().Doc->Node(r.card));
  const double k = cam.k, top = r.a().pdf.full.view.top;
  EXPECT_NEAR(cam.y, 600 + sh.boxes[4].Y - (800 - top) / (2 * k), 1e-6);
  // The glyph lies well inside both side edges: the horizontal scroll stays.
  const double x = cam.x;
  r.a().nextHit(+1);
  EXPECT_DOUBLE_EQ(cam.x, x);
  // Escape in the field: the field's own Escape empties the query and with it the hits; the
  // next one closes the bar, the reader staying open.
  r.v.key(Key::Escape);
  r.v.t->Frame();
  EXPECT_TRUE(q.query.empty());
  EXPECT_TRUE(q.hits.empty());
  EXPECT_TRUE(q.open);
  r.v.key(Key::Escape);
  r.v.t->Frame();
  EXPECT_FALSE(q.open);
  EXPECT_TRUE(r.a().pdfFullOpen()) << "the reader stays open";
}

// The overview lists the pages whose text holds the reader's query, whatever its case and
// surrounding spaces, recomputed only when the index grows; choosing a page makes its first
// hit current.
TEST(PDFOverview, FilteredBySearch) {
  searchReader r(numbered(40));
  r.openReader();
  r.v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  r.a().openPDFOverview();
  r.v.t->Frame();
  r.v.t->Frame();
  EXPECT_TRUE(r.a().pageOverviewOpen());
  EXPECT_NE(accessNode(r.v, "PDF page overview"), nullptr);
  EXPECT_NE(accessNode(r.v, "Page 1"), nullptr);
  const doc::Node& card = *r.v.ed().Doc->Node(r.card);
  EXPECT_EQ(r.a().pdfOverviewPages(card).size(), 40u);
  searchState& q = r.a().pdf.full.search;
  q.query = "  PAGE 3";
  r.a().find();
  r.settle();
  const std::vector<int64_t> want = {3, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
  EXPECT_EQ(r.a().pdfOverviewPages(card), want);
  q.query = "page 3 ";
  EXPECT_EQ(r.a().pdfOverviewPages(card), want);
  EXPECT_EQ(r.a().pdf.full.overviewMatches.source, r.record()->gen);
  // Choosing page 31 makes its hit current.
  r.a().pdf.full.overview.overviewPage = 31;
  r.v.key(Key::Enter);
  r.v.t->Frame();
  EXPECT_FALSE(r.a().pageOverviewOpen());
  ASSERT_LT(q.at, q.hits.size());
  EXPECT_EQ(q.hits[q.at].page, 31);
  // Nothing matches: the empty text.
  q.query = "nothing like it";
  r.a().find();
  r.settle();
  r.a().openPDFOverview();
  r.v.t->Frame();
  r.v.t->Frame();
  EXPECT_NE(accessNode(r.v, "No matching pages"), nullptr);
  EXPECT_EQ(r.a().pdf.full.overview.overviewPage, -1);
  r.v.key(Key::Escape);
  r.v.t->Frame();
  EXPECT_FALSE(r.a().pageOverviewOpen());
  EXPECT_TRUE(r.a().pdfFullOpen()) << "Escape closes the overview, not the reader";
}

}  // namespace
}  // namespace plenith::app
