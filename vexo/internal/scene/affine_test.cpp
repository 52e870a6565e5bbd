/*
 * Tests that pin down the 2D transform type against hand-computed points, rectangles and matrices.
 * A result equal to the identity must come back with Set false, and the operations must then treat
 * it as the identity. Exact equality is used where the arithmetic is exact, a tolerance where
 * rounding enters.
 */
#include "vexo/internal/scene/affine.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vexo::scene {
namespace {

using P = std::pair<float, float>;

TEST(Affine, Canonical) {
  EXPECT_FALSE(Translation(0, 0).Set);
  EXPECT_FALSE(Scaling(1, 1).Set);
  EXPECT_FALSE(Projective(1, 0, 0, 1, 0, 0, 0, 0).Set);
  EXPECT_TRUE(Translation(1, 0).Set);
  // Products are normalised too: 3 - 3 and 4 - 4 leave no offset, and 2 x 0.5 and 4 x 0.25 are
  // exactly 1 in binary floating point, so both collapse to the unset identity.
  EXPECT_FALSE(Translation(3, 4).Mul(Translation(-3, -4)).Set);
  EXPECT_FALSE(Scaling(2, 4).Mul(Scaling(0.5f, 0.25f)).Set);
  // Unset ignores whatever the fields hold.
  Affine junk{5, 5, 5, 5, 5, 5, 5, 5, false};
  EXPECT_EQ(junk.Point(3, 4), (P{3, 4}));
  EXPECT_EQ(junk.W(3, 4), 1);
  EXPECT_EQ(junk.Bounds({1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
}

TEST(Affine, MulOrder) {
  // The right operand applies first: the origin moves to 10 and is then doubled to 20, while the
  // reverse order doubles 0 and then moves it to 10.
  EXPECT_EQ(Scaling(2, 2).Mul(Translation(10, 0)).Point(0, 0), (P{20, 0}));
  EXPECT_EQ(Translation(10, 0).Mul(Scaling(2, 2)).Point(0, 0), (P{10, 0}));
  Affine r = Rotation(90);
  EXPECT_EQ(r.Mul(Affine{}), r);
  EXPECT_EQ(Affine{}.Mul(r), r);
  // Projective composition agrees with mapping through both.
  Affine p = Projective(1, 0.1f, 0.2f, 1, 5, 6, 0.001f, 0.002f);
  Affine q = Matrix(2, 0, 0, 3, 1, 1);
  auto [x1, y1] = p.Mul(q).Point(7, 9);
  auto [qx, qy] = q.Point(7, 9);
  auto [x2, y2] = p.Point(qx, qy);
  EXPECT_NEAR(x1, x2, 1e-3);
  EXPECT_NEAR(y1, y2, 1e-3);
}

TEST(Affine, MulDegenerateMapsToOrigin) {
  // The product's [2][2] entry is 0: no finite transform, so everything lands on the origin.
  Affine a = Projective(1, 0, 0, 1, 0, 0, 1, 0);
  Affine b = Translation(-1, 0);
  Affine r = a.Mul(b);
  EXPECT_TRUE(r.Set);
  EXPECT_EQ(r, (Affine{0, 0, 0, 0, 0, 0, 0, 0, true}));
  EXPECT_EQ(r.Point(5, 5), (P{0, 0}));
}

TEST(Affine, Rotation) {
  EXPECT_EQ(Rotation(450), Rotation(90));
  EXPECT_EQ(Rotation(-270), Rotation(90));
  EXPECT_FALSE(Rotation(360).Set);
  EXPECT_FALSE(Rotation(0).Set);
  // Quarter turns are compared exactly, so they may not carry the tiny residue that a
  // floating-point cosine of 90 degrees leaves in place of 0.
  EXPECT_EQ(Rotation(90), Matrix(0, 1, -1, 0, 0, 0));
  EXPECT_EQ(Rotation(180), Matrix(-1, 0, 0, -1, 0, 0));
  EXPECT_EQ(Rotation(-180), Rotation(180));
  EXPECT_EQ(Rotation(-90), Matrix(0, -1, 1, 0, 0, 0));
  // Clockwise on screen: the x axis turns towards +y.
  auto [x, y] = Rotation(30).Point(1, 0);
  EXPECT_NEAR(x, std::cos(std::numbers::pi / 6), 1e-6);
  EXPECT_NEAR(y, std::sin(std::numbers::pi / 6), 1e-6);
}

TEST(Affine, Inverse) {
  EXPECT_FALSE(Scaling(0, 1).Inverse());
  auto inv = Scaling(2, 4).Inverse();
  ASSERT_TRUE(inv);
  EXPECT_EQ(*inv, Scaling(0.5f, 0.25f));
  EXPECT_EQ(*Affine{}.Inverse(), Affine{});
  // Round trips, affine and projective.
  for (Affine t : {Matrix(2, 1, -1, 3, 10, -4), Rotation(33),
                   Projective(1.2f, 0.1f, -0.3f, 0.9f, 4, 5, 0.001f, -0.002f)}) {
    auto i = t.Inverse();
    ASSERT_TRUE(i);
    auto [x, y] = t.Point(12, -7);
    auto [bx, by] = i->Point(x, y);
    EXPECT_NEAR(bx, 12, 1e-3);
    EXPECT_NEAR(by, -7, 1e-3);
  }
  // The first two rows are both 1, 1, 0, so the matrix is singular.
  EXPECT_FALSE(Projective(1, 1, 1, 1, 0, 0, 1, 1).Inverse());
  EXPECT_FALSE(Matrix(1e30f, 0, 0, 1e30f, 0, 0).Mul(Matrix(1e30f, 0, 0, 1e30f, 0, 0))
                   .Inverse());
}

TEST(Affine, PointAndHorizon) {
  Affine p = Projective(1, 0, 0, 1, 0, 0, -0.01f, 0);
  // w = -1 at x = 200: divided by 1e-6 instead of flipping.
  auto [x, y] = p.Point(200, 1);
  EXPECT_FLOAT_EQ(x, 200 / 1e-6f);
  EXPECT_FLOAT_EQ(y, 1 / 1e-6f);
  EXPECT_FLOAT_EQ(p.W(200, 0), -1);
  EXPECT_TRUE(p.Perspective());
  EXPECT_FALSE(Matrix(2, 0, 0, 2, 0, 0).Perspective());
  // w falls from 1 at x = 0 to -2 at x = 300 and crosses zero at x = 100, so no finite box holds
  // the image.
  EXPECT_EQ(p.Bounds({0, 0, 300, 10}), Everywhere);
  EXPECT_EQ(Rotation(45).Mul(p).Bounds({150, 0, 100, 100}), Everywhere);
}

TEST(Affine, VectorAt) {
  EXPECT_EQ(Affine{}.VectorAt(1, 2, 3, 4), (P{3, 4}));
  EXPECT_EQ(Matrix(2, 0, 0, 3, 100, 100).VectorAt(50, 50, 1, 1), (P{2, 3}));
  Affine p = Projective(1, 0, 0, 1, 0, 0, 0.01f, 0);
  // Under perspective a vector's image depends on where it starts: here it is 11 / 1.11 - 10 /
  // 1.1, about 0.819, not 1.
  auto [vx, vy] = p.VectorAt(10, 0, 1, 0);
  auto [x1, y1] = p.Point(11, 0);
  auto [x0, y0] = p.Point(10, 0);
  EXPECT_FLOAT_EQ(vx, x1 - x0);
  EXPECT_FLOAT_EQ(vy, y1 - y0);
}

TEST(Affine, TranslationMethod) {
  EXPECT_FALSE(Affine{}.Translation());
  EXPECT_EQ(Translation(2, 3).Translation(), (P{2, 3}));
  EXPECT_FALSE(Scaling(2, 2).Translation());
  EXPECT_FALSE(Projective(1, 0, 0, 1, 2, 3, 0.1f, 0).Translation());
}

TEST(Affine, Bounds) {
  // Mirroring scale keeps a positive size.
  EXPECT_EQ(Matrix(-2, 0, 0, 1, 10, 0).Bounds({0, 0, 5, 5}), (Rect{0, 0, 10, 5}));
  // (x, y) goes to (-y, x), so x spans -20 to 0 and y spans 0 to 10.
  Rect r = Rotation(90).Bounds({0, 0, 10, 20});
  EXPECT_FLOAT_EQ(r.X, -20);
  EXPECT_FLOAT_EQ(r.Y, 0);
  EXPECT_FLOAT_EQ(r.W, 20);
  EXPECT_FLOAT_EQ(r.H, 10);
}

TEST(Affine, Pixels) {
  EXPECT_EQ(Translation(5, 5).Pixels(2), Translation(10, 10));
  EXPECT_FALSE(Affine{}.Pixels(2).Set);
  // Going to pixels multiplies the offsets by 2 and divides the perspective terms by 2; the linear
  // part keeps its values.
  Affine p = Projective(2, 0, 0, 2, 1, 1, 0.5f, 0.25f).Pixels(2);
  EXPECT_EQ(p, Projective(2, 0, 0, 2, 2, 2, 0.25f, 0.125f));
}

}  // namespace
}  // namespace vexo::scene
