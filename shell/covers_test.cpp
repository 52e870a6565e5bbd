// Canvas covers: a card shows on its cover, and hostile documents (the canvas fuzzer's seeds,
// truncated and deeply nested ones) give a cover or none without stopping the program.
#include "shell/covers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "internal/doc/file.h"
#include "internal/library/previews.h"
#include <zlib.h>

#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/base/task.h"
#include "vexo/ui/theme.h"

namespace plenith {
namespace {

// A canvas of one card of that kind and text at (x, y), the primary one for a Markdown card.
doc::Canvas oneCard(const doc::Kind& kind, std::string text, double x = 0, double y = 0) {
  doc::Canvas c = doc::New();
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = kind;
  n->X = x;
  n->Y = y;
  n->W = 200;
  n->H = 160;
  n->Text = std::move(text);
  if (kind == doc::Kind::Markdown) c.Primary = {n->ID, kind, 0, {}};
  c.Add(n);
  return c;
}

TEST(CoversTest, ACardShowsOnTheCover) {
  doc::Canvas c = oneCard(doc::Kind::Sticky, "Hello", 5000, -3000);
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
    pic->Set().AssetID = asset->ID;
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

TEST(CoversTest, MarkdownCoverTextIsCutAtACharacter) {
  std::string a(kMarkdownCoverBytes, 'a');
  struct row {
    std::string in;
    size_t want;
  } rows[] = {
      {"short", 5},
      {a, kMarkdownCoverBytes},                  // exactly the limit: whole
      {a + "b", kMarkdownCoverBytes},            // one byte over
      {a.substr(1) + "\xC3\xA9z", kMarkdownCoverBytes - 1},  // "é" spans the mark: dropped
      {a.substr(2) + "\xE2\x82\xAC", kMarkdownCoverBytes - 2},  // "€" spans it too
      {a.substr(2) + "\xC3\xA9z", kMarkdownCoverBytes},     // "é" ends at the mark: kept
  };
  for (const auto& r : rows) EXPECT_EQ(markdownCoverText(r.in).size(), r.want) << r.in.size();
}

// A Markdown document's cover: one card, its text typeset by the reading view on the cover's
// paper.
std::optional<vexo::image::RGBA> markdownDocCover(const std::string& text, bool dark = false) {
  return drawCover(oneCard(doc::Kind::Markdown, text), dark, prefs::Snapshot());
}

// Rows of img, from top, that hold a pixel away from the paper.
std::vector<bool> inkRows(const vexo::image::RGBA& img, vexo::ui::Color paper) {
  std::vector<bool> rows(size_t(img.Height), false);
  for (int64_t y = 0; y < img.Height; ++y) {
    for (int64_t x = 0; x < img.Width; ++x) {
      const uint8_t* px = &img.Pix[size_t((y * img.Width + x) * 4)];
      if (std::abs(px[0] - paper.R) + std::abs(px[1] - paper.G) + std::abs(px[2] - paper.B) > 24) {
        rows[size_t(y)] = true;
        break;
      }
    }
  }
  return rows;
}

// The height of the first run of ink rows.
int64_t firstLine(const std::vector<bool>& rows) {
  size_t y = 0;
  while (y < rows.size() && !rows[y]) ++y;
  size_t from = y;
  while (y < rows.size() && rows[y]) ++y;
  return int64_t(y - from);
}

TEST(CoversTest, MarkdownCoversShowTheTypesetText) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    vexo::ui::Color paper =
        markdownCoverPaper(dark ? vexo::ui::DarkTheme() : vexo::ui::LightTheme());
    auto heading = markdownDocCover("# Hello", dark);
    auto plain = markdownDocCover("Hello", dark);
    ASSERT_TRUE(heading && plain);
    EXPECT_EQ(heading->Width, 600);
    EXPECT_EQ(heading->Height, 660);
    // The paper fills the cover, and the heading's mark is typeset, not shown: its line is
    // larger than the plain text's.
    const uint8_t* corner = &plain->Pix[0];
    EXPECT_NEAR(corner[0], paper.R, 2);
    EXPECT_NEAR(corner[1], paper.G, 2);
    EXPECT_NEAR(corner[2], paper.B, 2);
    int64_t h = firstLine(inkRows(*heading, paper)), p = firstLine(inkRows(*plain, paper));
    EXPECT_GT(p, 10);
    EXPECT_GT(double(h), 1.3 * double(p));
    // Only white space: the empty cover, its icon and words in the middle.
    auto empty = markdownDocCover(" \n\t ", dark);
    ASSERT_TRUE(empty);
    auto rows = inkRows(*empty, paper);
    EXPECT_FALSE(rows[100]);
    EXPECT_TRUE(std::find(rows.begin() + 250, rows.begin() + 410, true) != rows.begin() + 410);
    EXPECT_FALSE(rows[560]);
  }
  // A text longer than the cover fades out above a strip of bare paper at the bottom.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "A line of text that goes on\n\n";
  auto tall = markdownDocCover(text);
  ASSERT_TRUE(tall);
  auto rows = inkRows(*tall, markdownCoverPaper(vexo::ui::LightTheme()));
  EXPECT_TRUE(rows[300]);
  for (int64_t y = 660 - 12; y < 660; ++y) EXPECT_FALSE(rows[size_t(y)]) << y;
}

// A cover draws with the preferences it is given, whatever the live record says: the dot grid
// shows only on the cover whose snapshot has it, and a settings change racing the render
// (under ThreadSanitizer) touches nothing the render reads.
TEST(CoversTest, DrawsWithItsSnapshotNotTheLiveRecord) {
  prefs::Preferences was = prefs::Current();
  doc::Canvas c = oneCard(doc::Kind::Sticky, "");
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
    prefs::Current().Grid = true;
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
