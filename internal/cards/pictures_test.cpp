// Data URLs, picture headers checked against ImageMagick's answers (committed by
// tools/picture-header-oracle/make.sh), the heights of picture and PDF cards, and the picture
// cache: failures remembered, a byte budget that spares the current frame, and GIF frames that
// never change once handed out.
#include "internal/cards/pictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <sstream>

#include "internal/cards/mdpictures.h"
#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/base/task.h"
#include "vexo/internal/image/formats_test.h"
#include "vexo/internal/image/gif_test.h"

namespace plenith::cards {
namespace {

using namespace std::chrono_literals;

TEST(PicturesTest, DataURLs) {
  struct row {
    const char* name;
    std::string url;
    std::optional<std::string> want;
  } rows[] = {
      {"picture", "data:image/png;base64,aGVsbG8=", "hello"},
      {"nothing before the comma is read", "x,aGk=", "hi"},
      {"empty payload", "data:,", ""},
      {"no comma", "data:image/png;base64 aGVsbG8=", std::nullopt},
      {"missing padding", "data:image/png;base64,aGVsbG8", std::nullopt},
      {"excess padding", "data:image/png;base64,aGk===", std::nullopt},
      {"white space", "data:image/png;base64,aGVs bG8=", std::nullopt},
      {"line break", "data:image/png;base64,aGVs\nbG8=", std::nullopt},
      {"URL-safe letters", "data:image/png;base64,-_-_", std::nullopt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto got = decodeDataURL(r.url);
    ASSERT_EQ(got.has_value(), r.want.has_value());
    if (r.want) {
      EXPECT_EQ(*got, *r.want);
    }
  }
}

// Where identify reads a size, the header reader reads the same size and orientation; where
// identify refuses a file (cut off), decoding it fails too.
TEST(PicturesTest, HeadersAgreeWithImageMagick) {
  std::string dir = vexo::base::SourcePath("internal/cards/testdata/pictures");
  std::ifstream in(dir + "/identify.txt");
  ASSERT_TRUE(in) << dir;
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, w;
    fields >> name >> w;
    SCOPED_TRACE(line);
    auto bytes = vexo::base::ReadFile(dir + "/" + name);
    ASSERT_TRUE(bytes);
    auto h = readPictureHeader(*bytes);
    if (w == "error") {
      EXPECT_FALSE(vexo::image::Decode(*bytes));
    } else {
      int64_t hh = 0;
      int orientation = 0;
      fields >> hh >> orientation;
      ASSERT_TRUE(h) << h.error().Message();
      EXPECT_EQ(h->W, std::stoll(w));
      EXPECT_EQ(h->H, hh);
      // ImageMagick names TIFF's default orientation (1); only a JPEG's turns the picture.
      EXPECT_EQ(h->orientation, orientation == 1 ? 0 : orientation);
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// A turned JPEG becomes an asset of its upright size, the size its decoded bitmap has; pictures
// over the pixel limit are refused from their header.
TEST(PicturesTest, AssetsAreUprightAndBounded) {
  std::string dir = vexo::base::SourcePath("internal/cards/testdata/pictures");
  for (const char* name : {"rotated6.jpg", "rotated8.jpg", "rotated3.jpg", "baseline.jpg"}) {
    SCOPED_TRACE(name);
    auto bytes = vexo::base::ReadFile(dir + "/" + name).value();
    auto a = newPictureAsset(name, "image/jpeg", bytes);
    ASSERT_TRUE(a);
    bool turned = std::string_view(name).starts_with("rotated6") ||
                  std::string_view(name).starts_with("rotated8");
    EXPECT_EQ(a->W, turned ? 23 : 37);
    EXPECT_EQ(a->H, turned ? 37 : 23);
    pictureCache pics;
    auto bm = pics.bitmap(*a);
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->Size(), (std::pair<int64_t, int64_t>{a->W, a->H}));
  }
  for (const auto& [name, bytes] : vexo::image::testing::bombs(60000, 60000)) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(newPictureAsset("bomb", "image/png", bytes));
  }
}

TEST(PicturesTest, CardHeights) {
  editor::Editor ed(std::make_shared<doc::Canvas>(doc::New()));
  auto asset = [&](int64_t w, int64_t h, std::vector<doc::PageSize> pages = {}) {
    auto a = std::make_shared<doc::Asset>();
    a->ID = doc::NewAssetID();
    a->W = w, a->H = h;
    a->Pages = doc::List<doc::PageSize>(pages);
    ed.Doc->Assets[a->ID] = a;
    return a->ID;
  };
  auto card = [](doc::Kind k, doc::ID a, std::string text = "", int64_t page = 0) {
    doc::Node n;
    n.ID = doc::NewID();
    n.Kind = k;
    n.W = 200;
    n.Set().AssetID = a;
    n.Text = text;
    n.Set().Page = page;
    return n;
  };
  doc::ID pdf = asset(0, 0, {{100, 150}, {100, 50}});
  struct row {
    const char* name;
    doc::Node n;
    double want;
  } rows[] = {
      {"picture", card(doc::Kind::Picture, asset(400, 100)), 50},
      {"picture with a caption", card(doc::Kind::Picture, asset(400, 100), "cap"), 82},
      {"picture without a size", card(doc::Kind::Picture, asset(0, 100)), 58},
      {"missing picture", card(doc::Kind::Picture, doc::ID("a:0000000000000000")), 58},
      {"PDF page 2", card(doc::Kind::PDF, pdf, "", 1), 100},
      {"PDF page out of range: the first", card(doc::Kind::PDF, pdf, "", 7), 300},
      {"PDF without pages", card(doc::Kind::PDF, asset(0, 0)), 58},
  };
  for (const row& r : rows) EXPECT_EQ(pictureHeight(ed, r.n), r.want) << r.name;
}

doc::Asset pngAsset(const std::string& id, int64_t side) {
  vexo::image::RGBA img;
  img.Width = img.Height = side;
  img.Pix.assign(size_t(side * side * 4), 200);
  doc::Asset a;
  a.ID = doc::ID(id);
  a.W = a.H = side;
  a.Src = "data:image/png;base64," + vexo::base::Base64Encode(vexo::image::EncodePNG(img).value());
  return a;
}

TEST(PicturesTest, BrokenPicturesAreRememberedNotRetried) {
  pictureCache pics;
  doc::Asset broken;
  broken.ID = doc::ID("broken");
  broken.Src = "data:image/png;base64,iVBORw0KGgo=";
  EXPECT_FALSE(pics.bitmap(broken));
  EXPECT_TRUE(pics.holds(broken.ID));
  // The same asset ID with good bytes still answers from the cache: nothing is decoded again.
  doc::Asset good = pngAsset("broken", 4);
  EXPECT_FALSE(pics.bitmap(good));
  EXPECT_EQ(pics.bytes(), 0u);
}

// Over the budget the least recently drawn pictures go first, never one the current frame
// draws, even when those alone are over it.
TEST(PicturesTest, BudgetSparesTheCurrentFrame) {
  doc::Asset a = pngAsset("a", 16), b = pngAsset("b", 16), c = pngAsset("c", 16);
  pictureCache probe;
  ASSERT_TRUE(probe.bitmap(a));
  size_t one = probe.bytes();
  ASSERT_GT(one, 0u);

  pictureCache pics(2 * one);
  auto bmA = pics.bitmap(a);
  pics.nextFrame();
  auto bmB = pics.bitmap(b);
  pics.nextFrame();
  (void)pics.bitmap(b);
  (void)pics.bitmap(c);  // over: a, drawn longest ago, goes
  EXPECT_FALSE(pics.holds(a.ID));
  EXPECT_TRUE(pics.holds(b.ID));
  EXPECT_TRUE(pics.holds(c.ID));
  EXPECT_LE(pics.bytes(), 2 * one);
  // One frame drawing all three keeps all three.
  (void)pics.bitmap(a);
  EXPECT_TRUE(pics.holds(a.ID) && pics.holds(b.ID) && pics.holds(c.ID));
  EXPECT_EQ(pics.bytes(), 3 * one);
  // Pruning gives the bytes back.
  pics.prune([&](const doc::ID& id) { return id == c.ID; });
  EXPECT_EQ(pics.bytes(), one);
}

// An animation hands out a new bitmap for each frame; one handed out keeps its pixels.
TEST(PicturesTest, GIFFramesNeverChangeOnceHandedOut) {
  using vexo::image::testing::gifOf;
  std::vector<vexo::image::PaletteColor> pal = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
  std::string bytes = gifOf(1, 1, pal, {{.w = 1, .h = 1, .index = {1}, .delay = 10},
                                        {.w = 1, .h = 1, .index = {2}, .delay = 10}}, 0);
  doc::Asset a;
  a.ID = doc::ID("gif");
  a.Src = "data:image/gif;base64," + vexo::base::Base64Encode(bytes);
  pictureCache pics;
  auto first = pics.bitmap(a);
  ASSERT_TRUE(first);
  auto pixels = *first->img->Pix;
  Clock::Time t0 = Clock::Time{} + 1h;
  EXPECT_EQ(pics.advanceGIF(a.ID, t0, false), 100ms);
  EXPECT_EQ(pics.bitmap(a), first);
  EXPECT_EQ(pics.advanceGIF(a.ID, t0 + 150ms, false), 50ms);
  auto second = pics.bitmap(a);
  ASSERT_NE(second, first);
  EXPECT_EQ(*first->img->Pix, pixels);
  EXPECT_NE(*second->img->Pix, pixels);
  // Still: back to frame 0, again as a bitmap of its own.
  pics.advanceGIF(a.ID, t0 + 160ms, true);
  auto still = pics.bitmap(a);
  EXPECT_NE(still, second);
  EXPECT_EQ(*still->img->Pix, pixels);
  EXPECT_NE(*second->img->Pix, pixels);
}

// An animated GIF plays on the UI thread while the Markdown view's loading tasks read its frames
// (as the pool's tasks do, through the picture source): every bitmap a task gets is one whole
// frame, whatever the animation has moved on to since. Meant for the ThreadSanitizer build too.
TEST(PicturesTest, GIFFramesAreReadWhileTheyPlay) {
  using vexo::image::testing::gifOf;
  std::vector<vexo::image::PaletteColor> pal = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
  std::vector<uint8_t> red(64, 1), blue(64, 2);
  std::string bytes = gifOf(8, 8, pal, {{.w = 8, .h = 8, .index = red, .delay = 2},
                                        {.w = 8, .h = 8, .index = blue, .delay = 2}}, 0);
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::ID("a:gif0000000000001");
  a->Src = "data:image/gif;base64," + vexo::base::Base64Encode(bytes);
  doc::Canvas cv;
  cv.Assets[a->ID] = a;
  const std::string text = "![a](asset:" + std::string(a->ID.str()) + ")";
  const std::string url = "asset:" + std::string(a->ID.str());
  markdownImages im;
  pictureCache pics;
  Clock::Time t = Clock::Time{} + 1h;
  im.prepare(text, cv, pics, t, false);

  constexpr int kReaders = 4;
  std::atomic<bool> stop{false};
  std::atomic<int> started{0}, torn{0}, reads{0};
  vexo::base::WaitGroup wg;
  wg.Add(kReaders);
  for (int i = 0; i < kReaders; ++i) {
    vexo::base::Go([&] {
      bool first = true;
      while (!stop.load()) {
        auto r = im.load(url);
        const auto* bm = r ? dynamic_cast<const vexo::ui::Bitmap*>(r->get()) : nullptr;
        if (bm != nullptr && bm->Size() == std::pair<int64_t, int64_t>{8, 8}) {
          const std::vector<uint8_t>& px = *bm->img->Pix;
          // One frame: every pixel the colour of the first.
          for (size_t k = 0; k < px.size(); k += 4) {
            if (px[k] != px[0] || px[k + 2] != px[2]) {
              ++torn;
              break;
            }
          }
          ++reads;
        }
        if (first) ++started, first = false;
      }
      wg.Done();
    });
  }
  // The frames move on only once every reader runs, so that reading and playing overlap.
  auto until = std::chrono::steady_clock::now() + 10s;
  while (started.load() < kReaders && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  std::shared_ptr<const vexo::ui::ImageSource> shown = im.load(url).value();
  int changes = 0;
  for (int k = 0; k < 400; ++k) {
    t += 20ms;
    pics.nextFrame();
    im.prepare(text, cv, pics, t, false);
    auto now = im.load(url).value();
    changes += now != shown;
    shown = std::move(now);
  }
  stop = true;
  wg.Wait();
  EXPECT_EQ(started.load(), kReaders);
  EXPECT_EQ(changes, 400);  // a new bitmap for every frame shown
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace plenith::cards
