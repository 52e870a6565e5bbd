// Document's own rules over the scripted engine: the header test, page guards, the render
// rectangle, the bounds on hostile input, and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "vexo/base/latch_test.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/pdf/pdf.h"

namespace vexo::pdf {
namespace {

constexpr std::string_view kPDF = "%PDF-1.7\n";
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a script with exactly one page for each size. A new script already has a page, hence the
// clear.
fakeScript pagesOf(std::vector<Size> sizes) {
  fakeScript s;
  s.pages.clear();
  for (Size z : sizes) s.pages.push_back(fakePage{.size = z});
  return s;
}

// The refused inputs are empty, one byte short, preceded by a byte order mark or a space, or in
// lower case: the header must stand at the very first byte.
TEST(Open, RefusesWhatIsNotAPDFWithoutAnEngine) {
  fakeOpener fake;
  for (std::string_view data : {std::string_view(""), std::string_view("%PDF"),
                                std::string_view("\xEF\xBB\xBF%PDF-1.4\n"),
                                std::string_view(" %PDF-1.4"), std::string_view("%pdf-1.4")}) {
    auto d = Open(data);
    ASSERT_FALSE(d) << data;
    EXPECT_TRUE(d.error().SameAs(ErrNotPDF)) << data;
  }
  // Zero opens shows that the header is tested before an engine is asked for.
  EXPECT_EQ(fake.calls().opens, 0);
  // The five header bytes are enough to reach the engine.
  ASSERT_TRUE(Open("%PDF-"));
  EXPECT_EQ(fake.calls().opens, 1);
}

TEST(Open, PassesTheOpenersErrorUnchanged) {
  fakeScript s;
  s.openErr = ErrNoEngine;
  fakeOpener fake(s);
  auto d = Open(kPDF);
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().SameAs(ErrNoEngine));
}

TEST(Open, RefusesBadPageCountsAndSizesAndClosesTheEngine) {
  struct row {
    const char* name;
    std::vector<Size> sizes;
    const base::Error* want;
  };
  const row rows[] = {
      {"no pages", {}, &ErrNotPDF},
      {"zero width", {{612, 792}, {0, 792}}, &ErrNotPDF},
      {"negative height", {{612, -1}}, &ErrNotPDF},
      {"infinite width", {{kInf, 792}}, &ErrNotPDF},
      {"NaN height", {{612, kNaN}}, &ErrNotPDF},
      {"too many pages", std::vector<Size>(kMaxPages + 1, Size{10, 10}), &ErrTooManyPages},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new opener for each row, so that the count of closes belongs to that row alone.
    fakeOpener fake(pagesOf(r.sizes));
    auto d = Open(kPDF);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().SameAs(*r.want)) << d.error().Message();
    // The engine was already built when the check failed, so it must be closed, and once only.
    EXPECT_EQ(fake.calls().closes, 1);
  }
  // Exactly kMaxPages pages are accepted, and a very thin page is fine as long as both sides are
  // positive and finite.
  fakeOpener fake(pagesOf(std::vector<Size>(kMaxPages, Size{0.1, 14400})));
  auto d = Open(kPDF);
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)->Pages(), kMaxPages);
}

TEST(Document, SizesAnswerWithoutTheEngineAndAfterClose) {
  fakeOpener fake(pagesOf({{612, 792}, {300.5, 200.25}}));
  auto d = *Open(kPDF);
  EXPECT_EQ(d->Pages(), 2);
  (*d).Close();
  // Count and sizes were stored by Open, so they still answer after the engine is closed.
  EXPECT_EQ(d->Pages(), 2);
  EXPECT_EQ(d->PageSize(1), (Size{300.5, 200.25}));
  // A page outside the document gets an empty size instead of an error.
  EXPECT_EQ(d->PageSize(-1), Size{});
  EXPECT_EQ(d->PageSize(2), Size{});
}

TEST(Document, RenderClipsTheRectangleToThePage) {
  fakeOpener fake(pagesOf({{100, 50}, {0.2, 10}, {10.5, 10.4}}));
  auto d = *Open(kPDF);
  struct row {
    const char* name;
    int64_t page;
    double scale;
    base::IRect r;
    base::IRect want;  // what reaches the engine
  };
  // Rectangles are given by their edges, in pixels after scaling: the page of 100 by 50 at scale 2
  // spans 0, 0 to 200, 100.
  const row rows[] = {
      {"empty is the whole page", 0, 2, {0, 0, 0, 0}, {0, 0, 200, 100}},
      {"inverted is the whole page", 0, 1, {50, 10, 40, 30}, {0, 0, 100, 50}},
      {"beyond the page is clipped", 0, 1, {90, 40, 300, 300}, {90, 40, 100, 50}},
      {"before the page is clipped", 0, 1, {-10, -5, 10, 5}, {0, 0, 10, 5}},
      {"a sliver of a point is one pixel", 1, 1, {}, {0, 0, 1, 10}},
      {"halves round up", 2, 1, {}, {0, 0, 11, 10}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto img = d->Render(r.page, r.scale, r.r);
    ASSERT_TRUE(img) << img.error().Message();
    EXPECT_EQ(img->Width, r.want.Dx());
    EXPECT_EQ(img->Height, r.want.Dy());
    // Four bytes a pixel, with no padding between rows.
    EXPECT_EQ(img->Stride, r.want.Dx() * 4);
    std::lock_guard l(fake.calls().mu);
    // The log shows the rectangle the engine was given, which proves that the clipping happens
    // before the call.
    EXPECT_EQ(fake.calls().renderLog.back().r, r.want);
  }
}

TEST(Document, RenderFailures) {
  fakeOpener fake(pagesOf({{100, 50}}));
  auto d = *Open(kPDF);
  struct row {
    const char* name;
    int64_t page;
    double scale;
    base::IRect r;
    const base::Error* sentinel;  // or the message
    const char* message;
  };
  // The scale of 3e7 makes a side of 3,000,000,000 pixels, past 2^31, so even a rectangle of one
  // pixel fails. At scale 1000 the page is 100,000 by 50,000 and the rectangle lies inside it, but
  // 8193 by 8192 is one column more than 64 Mi pixels. The rectangle called outside starts at the
  // page's right edge, 100, so nothing of it is left after clipping.
  const row rows[] = {
      {"scale 0", 0, 0, {}, nullptr, "pdf: render at a scale of 0"},
      {"negative scale", 0, -1, {}, nullptr, "pdf: render at a scale of 0"},
      {"NaN scale", 0, kNaN, {}, nullptr, "pdf: render at a scale of 0"},
      {"outside", 0, 1, {100, 0, 200, 50}, nullptr, "pdf: render outside the page"},
      {"page -1", -1, 1, {}, &ErrNoPage, nullptr},
      {"page past the end", 1, 1, {}, &ErrNoPage, nullptr},
      {"an endless scale", 0, kInf, {0, 0, 1, 1}, &ErrTooLarge, nullptr},
      {"a page side past 2^31 pixels", 0, 3e7, {0, 0, 1, 1}, &ErrTooLarge, nullptr},
      {"over 64 Mpx", 0, 1000, {0, 0, 8193, 8192}, &ErrTooLarge, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto img = d->Render(r.page, r.scale, r.r);
    ASSERT_FALSE(img);
    if (r.sentinel) {
      EXPECT_TRUE(img.error().SameAs(*r.sentinel)) << img.error().Message();
    } else {
      EXPECT_EQ(img.error().Message(), r.message);
    }
  }
  // Each case was refused before any engine work or allocation of pixels.
  EXPECT_EQ(fake.calls().renders, 0);
}

TEST(Document, FlatRendersAreOpaque) {
  fakeScript s = pagesOf({{10, 10}});
  // The last byte is 0, yet the alpha expected below is 0xFF.
  s.pages[0].color = 0x336699'00;
  fakeOpener fake(s);
  auto img = (*Open(kPDF))->Render(0, 1, {});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Pix[0], 0x33);
  EXPECT_EQ(img->Pix[1], 0x66);
  EXPECT_EQ(img->Pix[2], 0x99);
  EXPECT_EQ(img->Pix[3], 0xFF);
}

TEST(Document, TextAndLinksAreBounded) {
  fakeScript s;
  // Both lists go over the bound by the same amount, so the limit itself decides the length and
  // not the shorter list.
  s.pages[0].text.Runes.assign(kMaxRunes + 5, U'a');
  s.pages[0].text.Boxes.assign(kMaxRunes + 5, Rect{1, 1, 1, 1});
  s.pages[0].links.assign(kMaxLinks + 1, Link{.Page = 0});
  fakeOpener fake(s);
  auto d = *Open(kPDF);
  auto t = d->Text(0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Runes.size(), size_t(kMaxRunes));
  EXPECT_EQ(t->Boxes.size(), size_t(kMaxRunes));
  auto l = d->Links(0);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->size(), size_t(kMaxLinks));
  // The script has one page, so page 1 is already past the end.
  EXPECT_FALSE(d->Text(1));
  EXPECT_TRUE(d->Links(7).error().SameAs(ErrNoPage));
}

TEST(Document, CloseWaitsForARunningRenderAndLaterCallsFail) {
  // inRender tells that the render is inside the engine and so holds the document's lock; release
  // lets it go on.
  base::testing::Latch inRender(1), release(1);
  fakeScript s;
  s.onRender = [&](int64_t, double, base::IRect) {
    inRender.count_down();
    release.wait();
  };
  fakeOpener fake(s);
  auto d = *Open(kPDF);
  base::Result<Image> rendered;
  std::thread t([&] { rendered = d->Render(0, 0.1, {}); });
  // Without this wait the close could take the lock first, and the render would fail with
  // ErrClosed.
  inRender.wait();
  std::thread closer([&] { d->Close(); });
  // The close cannot finish while the render holds the document.
  EXPECT_EQ(fake.calls().closes, 0);
  release.count_down();
  t.join();
  closer.join();
  EXPECT_TRUE(rendered);
  // Both threads are joined by now, so the count is final.
  EXPECT_EQ(fake.calls().closes, 1);
  // A second close must not reach the engine again.
  d->Close();
  EXPECT_EQ(fake.calls().closes, 1);
  EXPECT_TRUE(d->Render(0, 1, {}).error().SameAs(ErrClosed));
  EXPECT_TRUE(d->Text(0).error().SameAs(ErrClosed));
  EXPECT_TRUE(d->Links(0).error().SameAs(ErrClosed));
  // The guard checks the page before the lock.
  EXPECT_TRUE(d->Text(3).error().SameAs(ErrNoPage));
}

TEST(Document, RunningOutOfMemoryFailsTheCallOnly) {
  // Captured by reference, so clearing it later lets the same script succeed.
  bool fail = true;
  fakeScript s;
  s.onRender = [&](int64_t, double, base::IRect) {
    if (fail) throw std::bad_alloc();
  };
  fakeOpener fake(s);
  auto d = *Open(kPDF);
  auto img = d->Render(0, 1, {});
  ASSERT_FALSE(img);
  EXPECT_TRUE(img.error().SameAs(ErrNoMemory));
  fail = false;
  // The failed call released the lock as it unwound; otherwise this render would never get it.
  EXPECT_TRUE(d->Render(0, 0.1, {}));
}

TEST(Text, StringIsUTF8) {
  // Four runes that take one, two, one and four bytes in UTF-8.
  Text t = fakeText(U"a\u00e9\n\U0001F600");
  EXPECT_EQ(t.String(), "a\xC3\xA9\n\xF0\x9F\x98\x80");
  // The line break has an empty box but still takes an index, which keeps runes and boxes aligned;
  // the rune after it is at index 3.
  EXPECT_EQ(t.Boxes[2], Rect{});
  EXPECT_EQ(t.Boxes[3], (Rect{72, 82, 6, 10}));
}

}  // namespace
}  // namespace vexo::pdf
