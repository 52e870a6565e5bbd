/*
 * The tests follow marks on their way into a PDF at three depths. Some raster a list of marks
 * alone and check the overlay's pixels or the matrix that places it, one edits a parsed page
 * directly, and the others run a whole export. Annotated output is parsed again and compared with
 * the parsed input, so that both the added objects and the ones left alone are checked. Pages are
 * keyed from 0 in the mark maps, but counted from 1 in the parsed documents and in error messages.
 */
#include "internal/cards/pdfexport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "internal/cards/marks_fixture_test.h"
#include "internal/ink/color.h"
#include "internal/pdffile/testpdf_test.h"
#include "vexo/pdf/pdf.h"

namespace plenith::cards {
namespace {

using pdffile::Array;
using pdffile::Dict;
using pdffile::Object;
using pdffile::Ref;
using pdffile::Stream;

using testing::inkMark;

std::shared_ptr<const doc::Mark> highlight(std::vector<doc::PageRect> rects, std::string color = "yellow") {
  return testing::highlightMark(std::move(rects), std::move(color));
}

// Gathers the chunks handed to the writer callback into one string. TRY returns an error before
// the string is handed out, so a failed export yields no partial bytes.
vexo::base::Result<std::string> exported(std::string_view pdf, const pdfMarksByPage& marks) {
  std::string out;
  TRY(writeAnnotatedPDF([&](std::string_view b) -> vexo::base::Result<> {
    out += b;
    return {};
  }, pdf, marks));
  return out;
}

// Follows a reference to its stream. An object of another type records a failure and gives a
// static empty stream, so that the caller's comparison fails instead of reading through null.
// Otherwise the result points into the document, which must outlive it.
const Stream& streamOf(const pdffile::Document& d, const Object& o) {
  const Object* v = d.Resolve(o).value();
  EXPECT_TRUE(v && v->Is<Stream>());
  static const Stream none;
  return v && v->Is<Stream>() ? *v->As<Stream>() : none;
}

// The texts of a page's content streams (their bytes as stored; the new ones are not filtered).
std::vector<std::string> contents(const pdffile::Document& d, const Dict& page) {
  std::vector<std::string> out;
  const Object* c = d.Resolve(*page.Get("Contents")).value();
  if (const Array* a = c->As<Array>()) {
    for (const Object& o : *a) out.push_back(o.Is<Ref>() ? fmt::format("{} R", o.As<Ref>()->Num) : "?");
  } else {
    out.push_back("single");
  }
  return out;
}

// Where a point of the displayed page (origin top-left, y down) lies on the unrotated page.
std::pair<double, double> displayedToPDF(int64_t r, double llx, double lly, double urx, double ury,
                                         double x, double y) {
  switch (r) {
    // A quarter turn clockwise brings the lower left corner to the top left, so x runs up the page
    // and y to the right. With that corner at (10, 20), the displayed point (38, 58) is (10 + 58,
    // 20 + 38) = (68, 58). At 180 the lower right corner comes to the top left, at 270 the upper
    // right.
    case 90: return {llx + y, lly + x};
    case 180: return {urx - x, lly + y};
    case 270: return {urx - y, ury - x};
    default: return {llx + x, ury - y};
  }
}

TEST(PDFExport, MatrixPlacesTheOverlayWhereTheMarksShow) {
  const double llx = 10, lly = 20, urx = 310, ury = 420;
  auto marks = pdfMarkList{highlight({{40, 60, 100, 12}})};
  // Besides the quarter turns, these are a negative angle, angles of a full turn and more, and 45,
  // which is no quarter turn and counts as 0.
  for (int64_t rot : {0, 90, 180, 270, -90, 450, 45, 720}) {
    SCOPED_TRACE(rot);
    auto r = renderPDFPageMarks(rot, marks, llx, lly, urx, ury).value();
    ASSERT_TRUE(r);
    const auto& [o, t] = *r;
    // The mark starts at (40, 60) and the overlay keeps a margin of 2 points around it. Left and
    // Top are in displayed coordinates, so they do not depend on the rotation.
    EXPECT_DOUBLE_EQ(o.Left, 38);
    EXPECT_DOUBLE_EQ(o.Top, 58);
    const int64_t n = pdfRotation(rot);
    // The image's top left (u 0, v 1) and bottom right (u 1, v 0).
    auto map = [&](double u, double v) { return std::pair{t.A * u + t.C * v + t.E, t.B * u + t.D * v + t.F}; };
    // PDF draws an image into the unit square with v pointing up. The two corners are opposite
    // each other, so an overlay of the wrong size misses one even when the other fits.
    auto [ax, ay] = map(0, 1);
    auto [wx, wy] = displayedToPDF(n, llx, lly, urx, ury, o.Left, o.Top);
    EXPECT_NEAR(ax, wx, 1e-9);
    EXPECT_NEAR(ay, wy, 1e-9);
    auto [bx, by] = map(1, 0);
    auto [vx, vy] = displayedToPDF(n, llx, lly, urx, ury, o.Left + o.Width, o.Top + o.Height);
    EXPECT_NEAR(bx, vx, 1e-9);
    EXPECT_NEAR(by, vy, 1e-9);
  }
  EXPECT_EQ(pdfRotation(-90), 270);
  EXPECT_EQ(pdfRotation(450), 90);
  EXPECT_EQ(pdfRotation(45), 0);
}

TEST(PDFExport, OverlayCoversWhatTheMarksPaintWithinBudget) {
  struct row {
    const char* name;
    pdfMarkList marks;
    double W, H;
    // Whether an overlay is expected; where it is false, pw and ph are not compared.
    bool image;
    int64_t pw, ph;
  };
  // The expected sizes include the margin of 2 points, cut at the page's edges. A 20 by 5
  // highlight covers 24 by 9 points, at four pixels a point 96 by 36. The 5,000 point one is 12
  // points high with its lower margin, and 4096 / 5000 * 12 = 9.8 rounds up to 10. The one
  // starting at -50 ends at 10, so 12 by 12 points remain and give 48 by 48.
  for (const row& r : std::vector<row>{
           // 1,996 × 996 points plus the margin: 2 pixels a point.
           {"pixel budget", {highlight({{2, 2, 1996, 996}})}, 3000, 3000, true, 4000, 2000},
           {"four a point", {highlight({{10, 10, 20, 5}})}, 100, 100, true, 96, 36},
           // The longest side is held to 4,096 pixels.
           {"side limit", {highlight({{0, 0, 5000, 10}})}, 5000, 100, true, 4096, 10},
           {"clamped to the page", {highlight({{-50, -50, 60, 60}})}, 100, 100, true, 48, 48},
           {"ink of no width", {inkMark({10, 10, 50, 50}, 0)}, 100, 100, false, 0, 0},
           {"ink without points", {inkMark({}, 2)}, 100, 100, false, 0, 0},
           {"no marks", {}, 100, 100, false, 0, 0},
       }) {
    SCOPED_TRACE(r.name);
    auto o = renderPDFMarks(r.marks, r.W, r.H);
    ASSERT_EQ(o.has_value(), r.image);
    if (!o) continue;
    EXPECT_EQ(o->Image.Width, r.pw);
    EXPECT_EQ(o->Image.Height, r.ph);
    EXPECT_EQ(o->Image.Pix.size(), size_t(r.pw * r.ph * 4));
    EXPECT_FALSE(o->Image.Premultiplied);
  }
}

// The frame buffer is premultiplied; the overlay holds straight colour, or a translucent
// highlight would come out darker in every viewer.
TEST(PDFExport, OverlayHoldsStraightColour) {
  auto o = renderPDFMarks({highlight({{10, 10, 40, 20}}, "yellow")}, 100, 100).value();
  const vexo::ui::Color want = ink::highlightColor("yellow");
  // At four pixels a point, pixel (60, 40) lies 15 and 10 points into an overlay that starts at
  // (8, 8). That is page point (23, 18), well away from the highlight's rounded corners.
  const size_t at = size_t((40 * o.Image.Width + 60) * 4);  // inside the highlight
  // Yellow's alpha is 107, so one step of a premultiplied channel is 255 / 107 = 2.4 steps of
  // straight colour. Rounding by half a step can therefore shift a channel by about 1.2, which the
  // tolerance of 2 allows.
  EXPECT_NEAR(o.Image.Pix[at + 0], want.R, 2);
  EXPECT_NEAR(o.Image.Pix[at + 1], want.G, 2);
  EXPECT_NEAR(o.Image.Pix[at + 2], want.B, 2);
  EXPECT_NEAR(o.Image.Pix[at + 3], want.A, 2);
  EXPECT_EQ(o.Image.Pix[3], 0);  // the margin stays transparent
}

// Strokes at full pressure, of every pen, smooth and sharply turning: the overlay holds all of
// each, leaving its border transparent.
TEST(PDFExport, InkIsNotCut) {
  for (const doc::PenKind& pen :
       {doc::PenKind::Plain, doc::PenKind::Fountain, doc::PenKind::Marker, doc::PenKind::Pencil}) {
    for (bool sharp : {false, true}) {
      SCOPED_TRACE(std::string(pen.str()) + (sharp ? " sharp" : " smooth"));
      std::vector<float> pts, pressure;
      for (int i = 0; i <= 40; ++i) {
        pts.push_back(float(30 + i * 3));
        // The sharp line jumps between y 40 and 90 every 3 units of x, so it nearly doubles back
        // at each point, where a join would reach furthest. The smooth one swings between about 35
        // and 85. Both stay far enough inside the 300 by 300 page that its edges do not cut the
        // overlay.
        pts.push_back(float(sharp ? (i % 2 ? 90 : 40) : 60 + 25 * std::sin(i * 0.3)));
        pressure.push_back(1);
      }
      auto o = renderPDFMarks({inkMark(pts, 12, pen, "red", pressure)}, 300, 300).value();
      const auto& img = o.Image;
      int64_t painted = 0, edge = 0;
      for (int64_t y = 0; y < img.Height; ++y) {
        for (int64_t x = 0; x < img.Width; ++x) {
          uint8_t a = img.Pix[size_t((y * img.Width + x) * 4 + 3)];
          painted += a > 0;
          if (a > 0 && (x == 0 || y == 0 || x == img.Width - 1 || y == img.Height - 1)) ++edge;
        }
      }
      // Without this an empty overlay would pass the border check.
      EXPECT_GT(painted, 1000);
      EXPECT_EQ(edge, 0);
    }
  }
}

TEST(PDFExport, NoMarksCopiesTheBytes) {
  const std::string in = pdffile::testpdf::Fixture("tree.pdf");
  EXPECT_EQ(exported(in, {}).value(), in);
  // Pages listed with an empty list count as unmarked.
  EXPECT_EQ(exported(in, {{0, {}}, {3, {}}}).value(), in);
  // Not even read: bytes that only begin as a PDF are copied too.
  EXPECT_EQ(exported("%PDF-junk", {}).value(), "%PDF-junk");
}

// The page tree of the fixture: page 1 shares resources that name an image, page 2 has a
// content array, rotation 90 and a CropBox, page 3 is turned −90, page 4 (450) crops its
// MediaBox, page 5 is turned 45 degrees.
TEST(PDFExport, MarkedPagesGetAnOverlayOfTheirOwn) {
  const std::string in = pdffile::testpdf::Fixture("tree.pdf");
  auto before = pdffile::Read(in).value();
  pdfMarksByPage marks;
  // Key 0 is page 1. Key 4, the fifth page, is replaced below by ink of no width, which makes a
  // page that is listed as marked but has nothing to draw.
  for (int64_t p = 0; p < 5; ++p) marks[p] = {highlight({{20, 30, 50, 10}})};
  marks.erase(4);
  marks[4] = {inkMark({10, 10, 40, 40}, 0)};  // paints nothing
  auto out = exported(in, marks);
  ASSERT_TRUE(out) << out.error().Message();
  auto d = pdffile::Read(*out).value();
  ASSERT_EQ(d->PageCount().value(), 5);

  struct row {
    int64_t page;
    double llx, lly, urx, ury;
    int64_t rotation;
  };
  // The boxes are the visible part of each page and the rotations are the normalised ones: -90 is
  // listed as 270 and 450 as 90. The stored Rotate value itself must stay as it was, which is
  // checked separately.
  for (const row& r : std::vector<row>{{1, 0, 0, 300, 400, 0},
                                       {2, 10, 10, 290, 390, 90},
                                       {3, 10, 10, 290, 200, 270},
                                       {4, 50, 50, 200, 300, 90}}) {
    SCOPED_TRACE(r.page);
    auto was = before->Page(r.page).value();
    auto now = d->Page(r.page).value();
    // Boxes and rotation as they were.
    EXPECT_EQ(now.Attrs.MediaBox, was.Attrs.MediaBox);
    EXPECT_EQ(now.Attrs.CropBox, was.Attrs.CropBox);
    EXPECT_EQ(now.Attrs.Rotate, was.Attrs.Rotate);
    // Own resources: the old XObjects and the overlay.
    const Dict* res = d->ResolveDict(*now.Own->Get("Resources")).value();
    ASSERT_TRUE(res);
    const Dict* xo = d->ResolveDict(*res->Get("XObject")).value();
    ASSERT_TRUE(xo && xo->Has("VellumorMarks"));
    // A page's own Resources replace inherited ones as a whole, so the shared names must be
    // carried over or the page's own content would lose its image and fonts.
    if (r.page == 1) EXPECT_TRUE(xo->Has("Im1"));
    EXPECT_TRUE(res->Has("Font"));
    const Stream& img = streamOf(*d, *xo->Get("VellumorMarks"));
    EXPECT_TRUE(img.Head.Get("Subtype")->IsName("Image"));
    // The colour samples of a PDF image carry no alpha, so the overlay's transparency has to come
    // from its soft mask.
    EXPECT_TRUE(img.Head.Has("SMask"));
    // q, the page's own streams in order, Q, the overlay at the crop box's place.
    const Array& c = *d->Resolve(*now.Own->Get("Contents")).value()->As<Array>();
    const Object* old = d->Resolve(*was.Own->Get("Contents")).value();
    // Contents may be one stream or an array of them; a single one is put into an array here. The
    // entries are references, so equality below means that the page's streams are reused and not
    // copied.
    Array own = old->Is<Array>() ? *old->As<Array>() : Array{*was.Own->Get("Contents")};
    ASSERT_EQ(c.size(), own.size() + 3);
    // The q and Q around the page's content restore the graphics state, so that a transform the
    // page leaves behind cannot move the overlay.
    EXPECT_EQ(streamOf(*d, c.front()).Data, "q\n");
    for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(c[i + 1], own[i]);
    // The leading newline keeps Q apart from the last token of the page's own content.
    EXPECT_EQ(streamOf(*d, c[c.size() - 2]).Data, "\nQ\n");
    auto placed = renderPDFPageMarks(r.rotation, marks[r.page - 1], r.llx, r.lly, r.urx, r.ury).value();
    const pdfMatrix& t = placed->second;
    // Adding 0.0 turns a negative zero into a plain one, which would otherwise print as
    // -0.00000000 and differ from the stream's text. The expected matrix comes from the same
    // function the matrix test checks, so this covers the box and rotation handed to it.
    EXPECT_EQ(streamOf(*d, c.back()).Data,
              fmt::format("q {:.8f} {:.8f} {:.8f} {:.8f} {:.8f} {:.8f} cm /VellumorMarks Do Q\n",
                          t.A + 0.0, t.B + 0.0, t.C + 0.0, t.D + 0.0, t.E, t.F));
  }
  // The shared resources of the page tree, and the page that painted nothing, are as they were.
  EXPECT_EQ(*d->Get(Ref{3, 0}), *before->Get(Ref{3, 0}));
  EXPECT_EQ(*d->Page(5).value().Own, *before->Page(5).value().Own);

  // A second export names its overlay apart and draws it after the first.
  auto again = exported(*out, {{0, {highlight({{100, 100, 20, 20}})}}});
  ASSERT_TRUE(again);
  auto d2 = pdffile::Read(*again).value();
  auto p1 = d2->Page(1).value();
  const Dict* xo = d2->ResolveDict(*d2->ResolveDict(*p1.Own->Get("Resources")).value()->Get("XObject")).value();
  EXPECT_TRUE(xo->Has("VellumorMarks") && xo->Has("VellumorMarks1"));
  const Array& c = *d2->Resolve(*p1.Own->Get("Contents")).value()->As<Array>();
  EXPECT_NE(streamOf(*d2, c.back()).Data.find("/VellumorMarks1 Do"), std::string::npos);
  // The second export brackets everything the first one wrote, so the last three streams are the
  // first overlay, the closing Q and the second overlay.
  EXPECT_NE(streamOf(*d2, c[c.size() - 3]).Data.find("/VellumorMarks Do"), std::string::npos);
}

TEST(PDFExport, APageWithoutContentGetsOnlyTheOverlay) {
  auto d = pdffile::Read(pdffile::testpdf::OnePage()).value();
  auto p = d->Page(1).value();
  // The page dictionary is changed in place, so the new Contents can be read from it without
  // writing and parsing the document.
  ASSERT_TRUE(addPDFMarks(*d, *p.Own, p.Attrs, {highlight({{10, 10, 20, 20}})}));
  const Array& c = *p.Own->Get("Contents")->As<Array>();
  ASSERT_EQ(c.size(), 1u);
  // With no content to bracket, the single stream is the overlay itself, which starts with "q "
  // and not with the "q\n" of an opening bracket.
  EXPECT_EQ(streamOf(*d, c[0]).Data.substr(0, 2), "q ");
}

TEST(PDFExport, Failures) {
  using pdffile::testpdf::File;
  using pdffile::testpdf::OnePage;
  // Neither the page nor its parent states a MediaBox, so there is none to inherit either.
  const std::string noMediaBox = File({{1, "<</Type/Catalog/Pages 2 0 R>>"},
                                       {2, "<</Type/Pages/Kids[3 0 R]/Count 1>>"},
                                       {3, "<</Type/Page/Parent 2 0 R>>"}},
                                      "<<{size}/Root 1 0 R>>");
  const pdfMarksByPage one{{0, {highlight({{10, 10, 20, 20}})}}};
  struct row {
    const char* name;
    std::string pdf;
    pdfMarksByPage marks;
    std::string want;
  };
  // Errors that belong to one page carry its number counted from 1, so key 7 is reported as page
  // 8. Errors about the document as a whole have no such prefix.
  for (const row& r : std::vector<row>{
           {"short", "%PDF", one, "pdf: not a PDF document"},
           {"not a PDF", "%PNG-1.4 and more", one, "pdf: not a PDF document"},
           {"empty", "", {}, "pdf: not a PDF document"},
           {"past the last page", pdffile::testpdf::Fixture("tree.pdf"),
            {{7, {highlight({{1, 1, 2, 2}})}}},
            "PDF page 8: pdffile: no page 8: the document has 5 pages"},
           {"no MediaBox", noMediaBox, one, "PDF page 1: pdf: not a PDF document"},
           {"crop box outside the media box", OnePage("/CropBox[300 300 400 400]"), one,
            "PDF page 1: pdf: not a PDF document"},
           {"an XObject entry that is no dictionary", OnePage("/Resources<</XObject 5>>"), one,
            "PDF page 1: pdffile: an object is not a dictionary"},
           {"password", pdffile::testpdf::Fixture("password.pdf"), one,
            "pdffile: the document is encrypted with a password"},
       }) {
    SCOPED_TRACE(r.name);
    auto out = exported(r.pdf, r.marks);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Message(), r.want);
  }
  auto out = exported(noMediaBox, one);
  // The page prefix wraps the error without hiding it: callers can still test for its kind.
  EXPECT_TRUE(vexo::base::Is(out.error(), vexo::pdf::ErrNotPDF));
}

TEST(PDFExport, WriteErrorsComeBack) {
  auto r = writeAnnotatedPDF([](std::string_view) -> vexo::base::Result<> {
    return vexo::base::Fail(vexo::base::Errorf("disk full"));
  }, pdffile::testpdf::Fixture("tree.pdf"), {{0, {highlight({{1, 1, 20, 20}})}}});
  ASSERT_FALSE(r);
  // The callback's error comes back with its message unchanged, without a page prefix.
  EXPECT_EQ(r.error().Message(), "disk full");
}

}  // namespace
}  // namespace plenith::cards
