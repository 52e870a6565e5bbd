/*
 * Tests the PNG round trip, the conversion from premultiplied colour, the size limits and the
 * handling of damaged input. Valid pictures come from EncodePNG itself, while put32, chunk and
 * header build small PNGs by hand whose stated size can be anything. The tests reach the
 * platform's codec through EncodePNG and DecodePNG alone.
 */
#include "vexo/internal/image/image.h"

#include <zlib.h>

#include <gtest/gtest.h>

namespace vexo::image {
namespace {

void put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}

// The checksum covers the type and the data but not the length, so both are joined before crc32
// runs.
void chunk(std::string& out, std::string_view type, std::string_view data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type) + std::string(data);
  out += body;
  put32(out, static_cast<uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A PNG that declares the size and carries no pixels.
std::string header(uint32_t w, uint32_t h) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace 0. The explicit
  // length 5 keeps the zero bytes, at which a plain literal would end.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", "");
  chunk(out, "IEND", "");
  return out;
}

TEST(ImageTest, RoundTripKeepsPixels) {
  RGBA img{.Width = 3, .Height = 2};
  // The largest value is 23 * 11 = 253, so the bytes do not wrap and differ from each other; a
  // swapped channel or row would show.
  for (int i = 0; i < 24; ++i) img.Pix.push_back(static_cast<uint8_t>(i * 11));
  auto png = EncodePNG(img);
  ASSERT_TRUE(png) << png.error().Message();
  EXPECT_EQ(png->substr(1, 3), "PNG");
  auto back = DecodePNG(*png);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back->Width, 3);
  EXPECT_EQ(back->Height, 2);
  EXPECT_EQ(back->Pix, img.Pix);
}

TEST(ImageTest, PremultipliedPixelsAreWrittenStraight) {
  RGBA img{.Width = 4, .Height = 1,
           .Pix = {128, 64, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 200, 0, 0, 100},
           .Premultiplied = true};
  auto back = DecodePNG(EncodePNG(img).value()).value();
  // 200 over alpha 100 would exceed 255: clamped.
  EXPECT_EQ(back.Pix, (std::vector<uint8_t>{255, 128, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 255, 0,
                                            0, 100}));
}

TEST(ImageTest, SizesAreCheckedBeforeAnyAllocation) {
  struct Case {
    int64_t w, h;
    bool tooLarge;
  };
  // 30000x30000 has both sides within kMaxSide but 900 million pixels, so it reaches the pixel
  // limit. The pair of 2^62 sides would overflow if multiplied.
  for (const auto& c : std::vector<Case>{{0, 5, false},
                                         {5, -1, false},
                                         {kMaxSide + 1, 1, true},
                                         {30000, 30000, true},
                                         {int64_t{1} << 62, int64_t{1} << 62, true}}) {
    // Pix is left empty, so the expected errors also show that the size is judged before the pixel
    // count.
    auto r = EncodePNG({.Width = c.w, .Height = c.h});
    ASSERT_FALSE(r);
    EXPECT_EQ(base::Is(r.error(), ErrTooLarge), c.tooLarge) << r.error().Message();
  }
  auto shortPix = EncodePNG({.Width = 2, .Height = 2, .Pix = {1, 2, 3}});
  ASSERT_FALSE(shortPix);
  EXPECT_EQ(shortPix.error().Message(), "image: 3 bytes of pixels for a 2x2 picture");

  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{
           {100000, 10}, {30000, 30000}, {0x7fffffff, 0x7fffffff}}) {
    auto r = DecodePNG(header(w, h));
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), ErrTooLarge)) << w << "x" << h << ": " << r.error().Message();
  }
}

TEST(ImageTest, DamagedPicturesFailCleanly) {
  RGBA img{.Width = 16, .Height = 16, .Pix = std::vector<uint8_t>(16 * 16 * 4, 200)};
  std::string png = EncodePNG(img).value();
  // These cut the file at different depths: nothing, no signature, signature alone, a partial
  // stream. header(4, 4) passes the size check and fails only because its IDAT is empty.
  for (std::string bad : {std::string(), std::string("not a picture"), png.substr(0, 8),
                          png.substr(0, 40), png.substr(0, png.size() / 2), header(4, 4)}) {
    auto r = DecodePNG(bad);
    ASSERT_FALSE(r) << bad.size();
    // rfind from position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(r.error().Message().rfind("image: ", 0), 0u) << r.error().Message();
  }
  std::string flipped = png;
  flipped[png.size() / 2] ^= 0x5a;
  EXPECT_FALSE(DecodePNG(flipped));
}

}  // namespace
}  // namespace vexo::image
