/*
 * Checks the geometry helpers and the camera: conversion, zooming about a point, the zoom steps,
 * fitting, and the separate camera of a PDF space. The expected numbers follow from a view of 1000
 * by 700 and from screen = (canvas + camera) * zoom. Tests set a camera, act through the editor,
 * and read it back through Cam or from the document when the place of storage matters.
 */
#include "internal/editor/camera.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using testing::Fixture;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Geometry, Boxes) {
  Box a{0, 0, 10, 10};
  EXPECT_FALSE(a.Overlaps({10, 0, 5, 5})) << "a shared edge is no overlap";
  EXPECT_TRUE(a.Overlaps({9, 9, 5, 5}));
  EXPECT_TRUE(a.Contains({10, 10})) << "corners are inside";
  EXPECT_FALSE(a.Contains({10.001, 5}));
  // The empty box has its corner at the origin, so the union stretches from 0 to 6. Code that
  // joins boxes therefore has to start from a real one.
  EXPECT_EQ((Box{5, 5, 1, 1}.Union({})), (Box{0, 0, 6, 6})) << "the zero box is not neutral";
  EXPECT_EQ((Box{-5, 2, 1, 1}.Union({3, -4, 2, 2})), (Box{-5, -4, 10, 7}));
  EXPECT_EQ(a.Center(), (Vec{5, 5}));
  EXPECT_EQ((Vec{1, 2}.Add({3, 4}).Sub({1, 1}).Mul(2)), (Vec{6, 10}));

  Box b{10, 20, 100, 50};
  // The numbers run clockwise from the top left; 8 and -1 are outside the range and give the same
  // point as 7, the middle of the left edge.
  struct Case {
    Handle h;
    Vec want;
  } cases[] = {{0, {10, 20}},  {1, {60, 20}},  {2, {110, 20}}, {3, {110, 45}}, {4, {110, 70}},
               {5, {60, 70}},  {6, {10, 70}},  {7, {10, 45}},  {8, {10, 45}},  {-1, {10, 45}}};
  for (const auto& c : cases) EXPECT_EQ(b.HandlePoint(c.h), c.want) << "handle " << c.h;
}

TEST(Camera, ConvertsBetweenScreenAndCanvas) {
  Fixture f;
  f.ed->SetCam({10, 20, 2});
  // (5 + 10) * 2 = 30 and (5 + 20) * 2 = 50; the view shows 1000 / 2 by 700 / 2 of the canvas.
  EXPECT_EQ(f.ed->ToScreen({5, 5}), (Vec{30, 50}));
  EXPECT_EQ(f.ed->ToPage({30, 50}), (Vec{5, 5}));
  EXPECT_EQ(f.ed->ViewBox(), (Box{-10, -20, 500, 350}));
  // Pan takes screen distances, so at zoom 2 the camera moves by 10 and -20.
  f.ed->Pan(20, -40);
  EXPECT_EQ(f.ed->Cam().X, 20);
  EXPECT_EQ(f.ed->Cam().Y, 0);
  EXPECT_EQ(f.reports, 0) << "camera changes are not reported";
  EXPECT_FALSE(f.ed->CanUndo());
}

TEST(Camera, ZoomAtKeepsThePointUnderTheCursor) {
  Fixture f;
  f.ed->SetCam({0, 0, 1});
  Vec s{300, 200};
  Vec before = f.ed->ToPage(s);
  f.ed->ZoomAt(s, 2);
  EXPECT_EQ(f.ed->Cam().Z, 2);
  Vec after = f.ed->ToPage(s);
  EXPECT_NEAR(after.X, before.X, 1e-9);
  EXPECT_NEAR(after.Y, before.Y, 1e-9);

  for (double bad : {0.0, -1.0, inf, nan}) {
    f.ed->ZoomAt(s, bad);
    EXPECT_EQ(f.ed->Cam().Z, 2) << bad;
  }
  f.ed->SetCam({0, 0, 1});
  // The factor asks for 100 and the limit gives 8.
  f.ed->ZoomAt(s, 100);
  EXPECT_EQ(f.ed->Cam().Z, 8);
  EXPECT_EQ(detail::clampZoom(0.01), 0.1);
}

TEST(Camera, ZoomLadder) {
  // Each list is walked in one fixture, one step per value. A repeated last value checks that a
  // further step stays at the limit. The two starts close to 1 are within the tolerance and count
  // as 1, so they go on to 1.5 and 0.75.
  struct Case {
    double from;
    int dir;
    std::vector<double> want;
  } cases[] = {
      {1, 1, {1.5, 2, 3, 4, 8, 8}},
      {1, -1, {0.75, 0.5, 0.25, 0.1, 0.1}},
      {0.6, 1, {0.75}},
      {0.6, -1, {0.5}},
      {0.99999995, 1, {1.5}},
      {1.0000001, -1, {0.75}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.ed->SetCam({0, 0, c.from});
    for (double want : c.want) {
      c.dir > 0 ? f.ed->ZoomIn() : f.ed->ZoomOut();
      EXPECT_NEAR(f.ed->Cam().Z, want, 1e-12) << "from " << c.from << " dir " << c.dir;
    }
  }
  Fixture f;
  f.ed->SetCam({5, 5, 2});
  f.ed->ResetZoom();
  EXPECT_EQ(f.ed->Cam().Z, 1);
}

TEST(Camera, ZoomToFit) {
  Fixture f;
  f.ed->SetCam({7, 7, 3});
  f.ed->ZoomToFit();
  EXPECT_EQ(f.ed->Cam().X, 0);
  EXPECT_EQ(f.ed->Cam().Z, 1) << "an empty space";

  f.Put("n:1", doc::Kind::Sticky, {0, 0, 100, 100});
  f.ed->ZoomToFit();
  // The margin of 40 leaves 920 by 620, and the smaller of 9.2 and 6.2 makes the whole card fit.
  EXPECT_NEAR(f.ed->Cam().Z, 6.2, 1e-12);
  Vec c = f.ed->ToScreen({50, 50});
  EXPECT_NEAR(c.X, 500, 1e-9);
  EXPECT_NEAR(c.Y, 350, 1e-9);

  f.Get("n:1")->W = 1;
  // The fit would be 620 / 24, about 25.8, so the upper limit decides.
  f.Get("n:1")->H = 24;
  f.ed->ZoomToFit();
  EXPECT_EQ(f.ed->Cam().Z, 8) << "tiny content";
  f.Get("n:1")->W = 1e7;
  f.ed->ZoomToFit();
  EXPECT_EQ(f.ed->Cam().Z, 0.1) << "huge content";

  // A negative top inset counts as 0; a negative left inset is used as it is.
  f.Get("n:1")->W = 100;
  f.Get("n:1")->H = 100;
  // The view runs from -100 and is 1100 wide, so its middle is at 450. The top inset counts as 0,
  // which leaves the vertical middle at 350.
  f.ed->FitInsets = {-100, -50, 0, 0};
  f.ed->ZoomToFit();
  EXPECT_NEAR(f.ed->Cam().Z, 6.2, 1e-12);
  EXPECT_NEAR(f.ed->ToScreen({50, 50}).X, 450, 1e-9);
  EXPECT_NEAR(f.ed->ToScreen({50, 50}).Y, 350, 1e-9);
}

TEST(Camera, PDFSpaceHasItsOwnCamera) {
  Fixture f;
  f.ed->Space = doc::ID("a:pdf");
  // Reading works without an entry; the Pan below is what creates it.
  EXPECT_EQ(f.ed->Cam().Z, 1) << "missing entry";
  f.ed->Pan(10, 0);
  ASSERT_TRUE(f.ed->Doc->PDFCanvases.contains(doc::ID("a:pdf")));
  EXPECT_EQ(f.ed->Doc->PDFCanvases[doc::ID("a:pdf")].Camera.Z, 1);
  EXPECT_EQ(f.ed->Doc->PDFCanvases[doc::ID("a:pdf")].Camera.X, 10);
  EXPECT_EQ(f.ed->Doc->Camera.X, 0) << "the main camera stays";
}

// A camera that is not finite could never be written, so nothing stores one.
TEST(Camera, RefusesNumbersThatAreNotFinite) {
  Fixture f;
  f.Put("n:1", doc::Kind::Sticky, {0, 0, 100, 100});
  f.ed->SetCam({1, 2, 2});
  f.ed->SetCam({nan, 0, 1});
  f.ed->Pan(inf, 0);
  // The NaN anchor yields a NaN camera position, which setCamera drops as a whole, zoom included.
  f.ed->ZoomAt({nan, 0}, 2);
  f.ed->FitBox({0, 0, inf, 10}, 0);
  // A NaN width gives ZoomIn a NaN anchor, refused on storing, while ZoomToFit stops at fitBox's
  // test for a positive view.
  f.ed->VW = nan;
  f.ed->ZoomIn();
  f.ed->ZoomToFit();
  EXPECT_EQ(f.ed->Doc->Camera.X, 1);
  EXPECT_EQ(f.ed->Doc->Camera.Y, 2);
  EXPECT_EQ(f.ed->Doc->Camera.Z, 2);
}

}  // namespace
}  // namespace plenith::editor
