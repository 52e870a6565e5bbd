#include "internal/cards/cards.h"

#include <gtest/gtest.h>

namespace plenith::cards {
namespace {

using vexo::ui::RGB;

TEST(CardsTest, StickyColors) {
  for (auto [name, want] : std::vector<std::pair<std::string, vexo::ui::Color>>{
           {"yellow", RGB(255, 236, 160)},
           {"", RGB(255, 236, 160)},
           {"Blue", RGB(255, 236, 160)},  // names are matched exactly
           {"blue", RGB(0xbe, 0xdb, 0xff)},
           {"grey", RGB(0xe2, 0xe3, 0xe7)},
           {"pink", RGB(0xff, 0xcd, 0xdb)},
           {"green", RGB(0xc4, 0xe9, 0xc7)},
       }) {
    EXPECT_EQ(stickyColor(name), want) << name;
  }
}

TEST(CardsTest, Geometry) {
  doc::Node n;
  n.W = 100;
  EXPECT_EQ(cardRoom(n), 66);
  n.W = 60;
  EXPECT_EQ(cardRoom(n), 40);

  // Legible from 4 screen units of text: 13 for code, the base size for the rest.
  n.Kind = doc::Kind::Code;
  EXPECT_TRUE(readableAt(n, 4.0 / 13, 14));
  EXPECT_FALSE(readableAt(n, 4.0 / 13 - 1e-9, 14));
  n.Kind = doc::Kind::Sticky;
  EXPECT_TRUE(readableAt(n, 2.0 / 7, 14));
  EXPECT_FALSE(readableAt(n, 2.0 / 7 - 1e-9, 14));

  // A box whose right edge lies at -margin is outside; one unit further right it is in.
  doc::Camera cam{0, 0, 1};
  EXPECT_FALSE(inViewport({-340, 0, 100, 50}, cam, 800, 600, 240));
  EXPECT_TRUE(inViewport({-339, 0, 100, 50}, cam, 800, 600, 240));
  EXPECT_FALSE(inViewport({1040, 0, 100, 50}, cam, 800, 600, 240));
  EXPECT_TRUE(inViewport({500, 300, 100, 50}, {-300, -100, 2}, 800, 600, 0));
  EXPECT_FALSE(inViewport({500, 300, 100, 50}, {-600, -100, 2}, 800, 600, 0));  // ends at 0
}

}  // namespace
}  // namespace plenith::cards
