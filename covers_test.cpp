// Canvas covers: a card shows on its cover, and hostile documents (the canvas fuzzer's seeds,
// truncated and deeply nested ones) give a cover or none without stopping the program.
#include "covers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "internal/doc/file.h"
#include "internal/library/previews.h"
#include <zlib.h>

#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/base/task.h"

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
  auto img = drawCover(c, false, prefs::Snapshot());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Width, library::kCoverW);
  EXPECT_EQ(img->Height, library::kCoverH);
  // The card far off the origin is fitted into view: the middle is not the background.
  auto at = [&](int64_t x, int64_t y) { return &img->Pix[size_t((y * img->Width + x) * 4)]; };
  const uint8_t* corner = at(2, img->Height - 3);
  const uint8_t* middle = at(img->Width / 2, img->Height / 2);
  EXPECT_FALSE(corner[0] == middle[0] && corner[1] == middle[1] && corner[2] == middle[2]);
}

// A PNG whose header claims w x h pixels, without pixel data.
std::string pngHeader(uint32_t w, uint32_t h) {
  std::string ihdr = "IHDR";
  for (uint32_t v : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += char((v >> shift) & 0xff);
  }
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), uInt(ihdr.size())));
  std::string out = "\x89PNG\r\n\x1a\n";
  out += std::string("\x00\x00\x00\x0d", 4) + ihdr;
  for (int shift = 24; shift >= 0; shift -= 8) out += char((crc >> shift) & 0xff);
  return out;
}

TEST(CoversTest, HostileDocumentsEndWithoutStoppingTheProgram) {
  std::vector<std::string> inputs;
  // A picture whose header claims 60,000 x 60,000 pixels, and a deeply nested document.
  {
    doc::Canvas c = doc::New();
    auto asset = std::make_shared<doc::Asset>();
    asset->ID = doc::NewAssetID();
    asset->Mime = "image/png";
    asset->W = 60000;
    asset->H = 60000;
    asset->Src = "data:image/png;base64," + vexo::base::Base64Encode(pngHeader(60000, 60000));
    auto pic = std::make_shared<doc::Node>();
    pic->ID = doc::NewID();
    pic->Kind = doc::Kind::Picture;
    pic->AssetID = asset->ID;
    pic->W = 6000;
    pic->H = 6000;
    c.Assets[asset->ID] = asset;
    c.Add(pic);
    inputs.push_back(doc::Write(c).value());
  }
  inputs.push_back("{\"version\":8,\"nodes\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(vexo::base::SourcePath("fuzz/seeds/doc"), ec)) {
    inputs.push_back(vexo::base::ReadFile(f.path().string()).value_or(""));
  }
  ASSERT_FALSE(inputs.empty());
  for (const auto& in : inputs) {
    auto c = doc::Read(in);
    if (!c) continue;
    auto img = drawCover(*c, true, prefs::Snapshot());
    if (img) {
      EXPECT_EQ(img->Width, library::kCoverW);
    }
  }
}

// A cover draws with the preferences it is given, whatever the live record says: the dot grid
// shows only on the cover whose snapshot has it, and a settings change racing the render
// (under ThreadSanitizer) touches nothing the render reads.
TEST(CoversTest, DrawsWithItsSnapshotNotTheLiveRecord) {
  prefs::Preferences was = prefs::Current();
  doc::Canvas c = doc::New();
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::Sticky;
  n->W = 200;
  n->H = 160;
  c.Add(n);
  auto with = [](bool grid) {
    auto p = std::make_shared<prefs::Preferences>();
    p->Grid = grid;
    return std::shared_ptr<const prefs::Preferences>(p);
  };
  prefs::Current().Grid = true;
  std::atomic<bool> drawn = false;
  std::optional<vexo::image::RGBA> off;
  ASSERT_TRUE(vexo::base::Go([&] {
    off = drawCover(c, false, with(false));
    drawn = true;
  }));
  // The settings window changes the record meanwhile.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; !drawn && std::chrono::steady_clock::now() < until; ++i) {
    prefs::Current().Theme = i % 2 ? "dark" : "light";
    prefs::Current().ToolbarPosition = i % 2 ? "top" : "left";
  }
  ASSERT_TRUE(drawn);
  auto on = drawCover(c, false, with(true));
  prefs::Current() = was;
  ASSERT_TRUE(off && on);
  EXPECT_NE(off->Pix, on->Pix);
}

}  // namespace
}  // namespace plenith
