/*
 * Tests the alt text, asset creation, MIME types, file reading, and the rule that a picture loads
 * only after it was prepared. The pictures are PNGs encoded in memory by pngOf, so no fixture
 * files are needed, and the file test works in a temporary directory of its own.
 */
#include "internal/cards/mdpictures.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/scope.h"
#include "vexo/internal/image/image.h"

namespace plenith::cards {
namespace {

// Four bytes per pixel, all 200; only the dimensions matter to these tests.
std::string pngOf(int64_t w, int64_t h) {
  vexo::image::RGBA img{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 200)};
  return vexo::image::EncodePNG(img).value();
}

TEST(MarkdownPicturesTest, AltTextOfNames) {
  struct row {
    std::string name, want;
  };
  // The rows with directories show that only a dot in the last path element starts an extension:
  // "dir.d/name" stays as it is.
  for (const row& r : std::vector<row>{
           {"a.b.png", "![a.b](asset:a:1)"},
           {"plain", "![plain](asset:a:1)"},
           {"Pasted picture.png", "![Pasted picture](asset:a:1)"},
           {"[x]\ny.gif", "![x y](asset:a:1)"},
           {"dir.d/name", "![dir.d/name](asset:a:1)"},
           {"C:\\p.q\\r.jpeg", "![C:\\p.q\\r](asset:a:1)"},
       }) {
    doc::Asset a;
    a.ID = doc::ID("a:1");
    a.Name = r.name;
    EXPECT_EQ(markdownImage(a), r.want) << r.name;
  }
}

TEST(MarkdownPicturesTest, NewAssetsFromBytesAndFiles) {
  std::string png = pngOf(3, 2);
  auto a = newPictureAsset("p.png", "image/png", png);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->ID.str().starts_with("a:"));
  // The sides differ, so swapping width and height would show.
  EXPECT_EQ(a->W, 3);
  EXPECT_EQ(a->H, 2);
  EXPECT_TRUE(a->Src.starts_with("data:image/png;base64,"));
  // Name and MIME type both say PNG here, yet the bytes decide.
  EXPECT_FALSE(newPictureAsset("x.png", "image/png", "not a picture"));

  EXPECT_EQ(pictureMime("A.JPG"), "image/jpeg");
  EXPECT_EQ(pictureMime("x.Tiff"), "image/tiff");
  EXPECT_EQ(pictureMime("x.svg"), "");
  EXPECT_EQ(pictureMime("dir.png/x"), "");

  std::string dir = vexo::base::MkdirTemp("", "mdpictures").value();
  // Set up right after the directory exists, because a failing ASSERT returns early and the
  // directory must still be removed.
  vexo::base::ScopeExit gone([&] { (void)vexo::base::RemoveAll(dir); });
  auto put = [&](const std::string& name, std::string_view bytes) {
    std::string p = vexo::base::JoinPath(dir, name);
    EXPECT_TRUE(vexo::base::WriteFileAtomic(p, bytes));
    return p;
  };
  // Two of the five paths survive: "two.svg" fails by its extension, "bad.png" by its bytes, and
  // "gone.png" was never written. "one.PNG" also covers an upper-case extension on a real file.
  std::vector<std::string> paths = {put("one.PNG", png), put("two.svg", "<svg/>"),
                                    put("bad.png", "xx"), vexo::base::JoinPath(dir, "gone.png"),
                                    put("three.png", pngOf(1, 1))};
  auto got = readPictureFiles(paths);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, "one.PNG");
  EXPECT_EQ(got[1].Name, "three.png");
  EXPECT_EQ(got[1].W, 1);
}

TEST(MarkdownPicturesTest, LoadsOnlyPreparedAssetsOfTheCanvas) {
  auto a = newPictureAsset("p.png", "image/png", pngOf(4, 4)).value();
  doc::Canvas cv;
  cv.Assets[a.ID] = std::make_shared<const doc::Asset>(a);
  // Three links: the canvas's own asset, a web address, and an asset ID the canvas lacks. The size
  // of 1 checked below shows that only the first gets an entry.
  std::string text = "x\n\n" + markdownImage(a) + "\n\n![w](https://example.com/p.png)\n\n" +
                     "![m](asset:a:0000000000000000)\n";
  markdownImages im;
  pictureCache pics;
  const std::string url = "asset:" + std::string(a.ID.str());
  // Being in the canvas is not enough: before prepare even the right URL fails.
  EXPECT_TRUE(vexo::base::Is(im.load(url).error(), ErrNoSuchPicture));
  EXPECT_EQ(im.prepare(text, cv, pics, Clock::Time{}, false), Clock::Duration{});
  auto got = im.load(url);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)->imageSize(), std::make_pair(4.f, 4.f));
  EXPECT_EQ(im.size(), 1u);
  // The last entry is the prepared ID without its "asset:" scheme, which must not resolve either.
  for (const std::string& bad : std::vector<std::string>{
           "https://example.com/p.png", "asset:a:0000000000000000", "file:///p.png",
           std::string(a.ID.str())}) {
    auto r = im.load(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(), "no such picture in the canvas");
  }
  // A text without links costs nothing and keeps what was prepared.
  im.prepare("plain", cv, pics, Clock::Time{}, false);
  EXPECT_TRUE(im.load(url));
}

}  // namespace
}  // namespace plenith::cards
