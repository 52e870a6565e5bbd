// Canvas covers: a card shows on its cover, and hostile documents (the canvas fuzzer's seeds,
// truncated and deeply nested ones) give a cover or none without stopping the program.
#include "covers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/doc/file.h"
#include "internal/library/previews.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"

namespace plenith {
namespace {

TEST(CoversTest, ACardShowsOnTheCover) {
  doc::Canvas c = doc::New();
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::Sticky;
  n->X = 5000;
  n->Y = -3000;
  n->W = 200;
  n->H = 160;
  n->Text = "Hello";
  c.Add(n);
  auto img = drawCover(c, false);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Width, library::kCoverW);
  EXPECT_EQ(img->Height, library::kCoverH);
  // The card far off the origin is fitted into view: the middle is not the background.
  auto at = [&](int64_t x, int64_t y) { return &img->Pix[size_t((y * img->Width + x) * 4)]; };
  const uint8_t* corner = at(2, img->Height - 3);
  const uint8_t* middle = at(img->Width / 2, img->Height / 2);
  EXPECT_FALSE(corner[0] == middle[0] && corner[1] == middle[1] && corner[2] == middle[2]);
}

TEST(CoversTest, HostileDocumentsEndWithoutStoppingTheProgram) {
  std::vector<std::string> inputs;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(vexo::base::SourcePath("fuzz/seeds/doc"), ec)) {
    inputs.push_back(vexo::base::ReadFile(f.path().string()).value_or(""));
  }
  ASSERT_FALSE(inputs.empty());
  for (const auto& in : inputs) {
    auto c = doc::Read(in);
    if (!c) continue;
    auto img = drawCover(*c, true);
    if (img) EXPECT_EQ(img->Width, library::kCoverW);
  }
}

}  // namespace
}  // namespace plenith
