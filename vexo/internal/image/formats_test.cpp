// Format recognition, header sizes, BMP, and pictures whose headers ask for too much memory:
// refused before anything is decoded.
#include <gtest/gtest.h>

#include <string>

#include "vexo/internal/image/image.h"
#include "vexo/internal/image/formats_test.h"

namespace vexo::image {
namespace {

TEST(Formats, Sniff) {
  struct Case {
    std::string bytes;
    Format want;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n....", Format::PNG},
      {"\xFF\xD8\xFF\xE0", Format::JPEG},
      {"GIF87a..", Format::GIF},
      {"GIF89a..", Format::GIF},
      {"BM......", Format::BMP},
      {std::string("II*\0", 4), Format::TIFF},
      {std::string("MM\0*", 4), Format::TIFF},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), Format::WebP},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), Format::Unknown},
      {"", Format::Unknown},
      {"\xFF\xD8", Format::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(Sniff(c.bytes), c.want) << c.bytes;
  EXPECT_FALSE(Decode("not a picture"));
}

TEST(Formats, BMP) {
  // 2 x 2: red, green on the top row; blue, half-transparent white below (32-bit with masks).
  std::vector<uint32_t> px = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
  for (bool topDown : {false, true}) {
    auto img = Decode(testing::bmp32(2, 2, px, topDown));
    ASSERT_TRUE(img) << img.error().Message();
    ASSERT_EQ(img->Width, 2);
    ASSERT_EQ(img->Height, 2);
    EXPECT_EQ(img->Pix, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                              255, 255, 255, 128}));
  }
  // 24-bit rows are padded to four bytes.
  std::string b24 = testing::bmp24(3, 1, {0x102030, 0x405060, 0x708090});
  auto img = Decode(b24);
  ASSERT_TRUE(img) << img.error().Message();
  EXPECT_EQ(img->Pix, (std::vector<uint8_t>{0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 0x70,
                                            0x80, 0x90, 255}));
  // Damaged files fail with a message, never read past the end.
  for (size_t n : {size_t(10), size_t(40), b24.size() - 1}) {
    auto bad = Decode(b24.substr(0, n));
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().Message().find("BMP"), std::string::npos) << bad.error().Message();
  }
}

// A tiny file that claims a huge picture is refused from its header, whatever the format.
TEST(Formats, BombsAreRefusedBeforeDecoding) {
  for (const auto& [name, bytes] : testing::bombs(60000, 60000)) {
    SCOPED_TRACE(name);
    auto size = HeaderSize(Sniff(bytes), bytes);
    ASSERT_TRUE(size) << size.error().Message();
    EXPECT_EQ(*size, (std::pair<int64_t, int64_t>{60000, 60000}));
    auto img = Decode(bytes);
    ASSERT_FALSE(img);
    EXPECT_TRUE(base::Is(img.error(), ErrTooLarge)) << img.error().Message();
  }
}

}  // namespace
}  // namespace vexo::image
