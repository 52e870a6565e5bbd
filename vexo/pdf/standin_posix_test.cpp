// The Poppler stand-in on hand-made files: displayed geometry of cropped and rotated pages, the
// links it lists, standard fonts that are not embedded, the deadline and damaged files.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vexo/pdf/internal.h"
#include "vexo/pdf/pdf.h"
#include "vexo/pdf/testpdf_test.h"

namespace vexo::pdf {
namespace {

using testing::makePDF;
using testing::testPage;
using testing::textAt;

// Moves on by step at every look: a call that looks often enough passes any deadline.
class steppingClock final : public base::Clock {
 public:
  explicit steppingClock(Duration step) : step_(step) {}
  Time Now() const override { return Time(step_ * ++looks); }
  std::chrono::system_clock::time_point WallNow() const override { return {}; }
  base::Timer AfterFunc(Duration, std::function<void()>) override { return {}; }
  mutable std::atomic<int64_t> looks{0};

 private:
  Duration step_;
};

std::shared_ptr<Document> open(const std::string& pdf) {
  auto d = Open(pdf);
  EXPECT_TRUE(d) << d.error().Message();
  return d ? *d : nullptr;
}

TEST(StandIn, SizesFollowTheCropBoxAndRotation) {
  struct row {
    const char* extra;
    Size want;
  };
  const row rows[] = {
      {"", {612, 792}},
      {"/CropBox [10 20 110 220]", {100, 200}},
      {"/Rotate 90", {792, 612}},
      {"/Rotate -90", {792, 612}},
      {"/Rotate 180 /CropBox [0 0 300 100]", {300, 100}},
  };
  std::vector<testPage> pages;
  for (const row& r : rows) pages.push_back({.extra = r.extra});
  auto d = open(makePDF(pages));
  ASSERT_TRUE(d);
  ASSERT_EQ(d->Pages(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); i++) {
    EXPECT_NEAR(d->PageSize(i).W, rows[i].want.W, 1e-9) << i;
    EXPECT_NEAR(d->PageSize(i).H, rows[i].want.H, 1e-9) << i;
  }
}

// Bytes handed over shared are the ones the engine keeps, not a copy, until the document
// closes; bytes handed over as a view are copied.
TEST(StandIn, SharedBytesAreKeptNotCopied) {
  auto bytes = std::make_shared<const std::string>(makePDF({testPage{}}));
  auto d = Open(bytes);
  ASSERT_TRUE(d);
  EXPECT_EQ(bytes.use_count(), 2);
  (*d)->Close();
  EXPECT_EQ(bytes.use_count(), 1);
  auto copied = Open(std::string_view(*bytes));
  ASSERT_TRUE(copied);
  EXPECT_EQ(bytes.use_count(), 1);
  EXPECT_EQ((*copied)->Pages(), 1);
}

// Text at the unrotated page's lower left and a link over it land at the displayed page's top
// left on a page turned a quarter clockwise, and at its bottom left unturned.
TEST(StandIn, TextAndLinksShareTheDisplayedGeometry) {
  const std::string link = "/Rect [10 10 60 30] /A << /S /URI /URI (https://example.org/) >>";
  std::vector<testPage> pages = {
      {.content = textAt(12, 14, 12, "Hi"), .annots = {link}},
      {.extra = "/Rotate 90", .content = textAt(12, 14, 12, "Hi"), .annots = {link}},
  };
  auto d = open(makePDF(pages));
  ASSERT_TRUE(d);
  const Rect links[] = {{10, 762, 50, 20}, {10, 10, 20, 50}};
  for (int64_t p = 0; p < 2; p++) {
    SCOPED_TRACE(p);
    auto t = d->Text(p);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->String(), "Hi");
    auto l = d->Links(p);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->size(), 1u);
    EXPECT_EQ((*l)[0].URL, "https://example.org/");
    EXPECT_EQ((*l)[0].Page, -1);
    const Rect r = (*l)[0].Rect;
    EXPECT_NEAR(r.X, links[p].X, 0.01);
    EXPECT_NEAR(r.Y, links[p].Y, 0.01);
    EXPECT_NEAR(r.W, links[p].W, 0.01);
    EXPECT_NEAR(r.H, links[p].H, 0.01);
    // The glyph's box lies inside the link that covers it.
    const Rect b = t->Boxes[0];
    EXPECT_GT(b.W, 0);
    EXPECT_GE(b.X, r.X - 0.5);
    EXPECT_GE(b.Y, r.Y - 0.5);
    EXPECT_LE(b.X + b.W, r.X + r.W + 0.5);
    EXPECT_LE(b.Y + b.H, r.Y + r.H + 0.5);
  }
}

TEST(StandIn, LinksOfEveryKind) {
  const std::string rect = "/Rect [0 0 10 10] ";
  std::vector<testPage> pages(3);
  pages[0].annots = {
      rect + "/A << /S /URI /URI (https://a.example/) >>",
      rect + "/Dest [{page 2} /Fit]",
      rect + "/A << /S /GoTo /D [{page 1} /XYZ 0 0 0] >>",
      rect + "/A << /S /Launch /F (evil.exe) >>",
      rect + "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>",
      rect,
      rect + "/A << /S /URI /URI () >>",
      rect + "/A << /S /URI /URI (" + std::string(65535, 'u') + ") >>",
      rect + "/A << /S /URI /URI (" + std::string(65536, 'v') + ") >>",
  };
  auto d = open(makePDF(pages));
  ASSERT_TRUE(d);
  auto l = d->Links(0);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->size(), 4u);
  EXPECT_EQ((*l)[0].URL, "https://a.example/");
  EXPECT_EQ((*l)[1].Page, 2);
  EXPECT_EQ((*l)[1].URL, "");
  EXPECT_EQ((*l)[2].Page, 1);
  EXPECT_EQ((*l)[3].URL, std::string(65535, 'u'));
  EXPECT_EQ((*l)[3].Page, -1);
}

TEST(StandIn, CallsStopAtTheDeadline) {
  std::string ops;
  for (int i = 0; i < 20000; i++) ops += "0 0 m 100 100 l S\n";
  for (int i = 0; i < 2000; i++) ops += textAt(10, 10, 1, "x") + "\n";
  const std::string pdf = makePDF({{.content = ops}});
  steppingClock clock(std::chrono::seconds(1));
  auto e = detail::openStandIn(pdf, {.clock = &clock});
  ASSERT_TRUE(e) << e.error().Message();
  auto& eng = **e;
  int64_t before = clock.looks;
  auto img = eng.render(0, 1, {0, 0, 612, 792});
  ASSERT_FALSE(img);
  EXPECT_TRUE(img.error().SameAs(detail::ErrDeadline)) << img.error().Message();
  EXPECT_LT(clock.looks - before, 30);
  auto t = eng.text(0);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().SameAs(detail::ErrDeadline)) << t.error().Message();
  eng.close();
  // Time that barely moves lets the same page through.
  steppingClock slow(std::chrono::nanoseconds(1));
  auto f = detail::openStandIn(pdf, {.clock = &slow});
  ASSERT_TRUE(f);
  EXPECT_TRUE((*f)->render(0, 0.1, {0, 0, 61, 79}));
  EXPECT_TRUE((*f)->text(0));
  (*f)->close();
}

TEST(StandIn, DamagedFilesAreNotPDFs) {
  const std::string good = makePDF({{.content = textAt(10, 10, 12, "ok")}});
  const std::string cases[] = {
      "%PDF-1.7\n",
      "%PDF-1.7\ngarbage that is not a document at all",
      good.substr(0, good.size() / 3),
  };
  for (const std::string& c : cases) {
    auto d = Open(c);
    ASSERT_FALSE(d) << c.size();
    EXPECT_TRUE(d.error().SameAs(ErrNotPDF)) << d.error().Message();
  }
  // A broken cross-reference table is rebuilt.
  std::string broken = good;
  broken.replace(broken.find("startxref\n") + 10, 1, "9");
  EXPECT_TRUE(Open(broken));
}

TEST(StandIn, ThreeThreadsOnTwoDocuments) {
  std::string text;
  for (int i = 0; i < 30; i++) text += textAt(20, 20 + i * 20, 12, "Lorem ipsum dolor sit amet") + "\n";
  const std::string pdf = makePDF({{.content = text}, {.extra = "/Rotate 90", .content = text}});
  auto a = open(pdf), b = open(pdf);
  ASSERT_TRUE(a && b);
  const auto want = a->Text(0)->String();
  std::atomic<int> bad{0};
  auto work = [&](Document* d, int seed) {
    for (int i = 0; i < 20; i++) {
      const int64_t p = (i + seed) % 2;
      if (!d->Render(p, 0.5, {}).has_value()) bad++;
      auto t = d->Text(p);
      if (!t || t->String() != want) bad++;
      if (!d->Links(p)) bad++;
    }
  };
  std::thread t1(work, a.get(), 0), t2(work, a.get(), 1), t3(work, b.get(), 0);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace vexo::pdf
