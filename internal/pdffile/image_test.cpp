// Image XObjects from PNG data: the samples and the transparency come through whole.
#include <gtest/gtest.h>

#include "internal/pdffile/document.h"
#include "internal/pdffile/internal.h"
#include "internal/pdffile/testpdf_test.h"
#include "vexo/internal/image/image.h"

namespace plenith::pdffile {
namespace {

// Comparing decoded bytes keeps the tests independent of how zlib happens to compress them.
std::string inflated(const Stream& s) {
  detail::Budget b{.PerStream = size_t{1} << 30, .Left = size_t{1} << 30};
  return detail::Decode(s, b).value();
}

// A PNG of the given header fields and rows (each row with its filter byte).
std::string png(uint32_t w, uint32_t h, int depth, int type, std::string_view rows,
                std::string_view plte = "", std::string_view trns = "", int interlace = 0) {
  // Length, type, data, then a CRC over type and data, with numbers high byte first; the reader
  // checks the CRC, so it has to be right.
  auto chunk = [](std::string_view kind, std::string_view data) {
    std::string c;
    for (int i = 3; i >= 0; --i) c.push_back(char((data.size() >> (8 * i)) & 0xff));
    std::string body = std::string(kind) + std::string(data);
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    c += body;
    for (int i = 3; i >= 0; --i) c.push_back(char((crc >> (8 * i)) & 0xff));
    return c;
  };
  std::string ihdr;
  for (uint32_t v : {w, h}) {
    for (int i = 3; i >= 0; --i) ihdr.push_back(char((v >> (8 * i)) & 0xff));
  }
  ihdr += {char(depth), char(type), 0, 0, char(interlace)};
  std::string out("\x89PNG\r\n\x1a\n", 8);
  out += chunk("IHDR", ihdr);
  // An empty palette leaves the chunk out, which gives a type 3 image without one.
  if (!plte.empty()) out += chunk("PLTE", plte);
  if (!trns.empty()) out += chunk("tRNS", trns);
  // Rows are not checked against w and h, so a test can claim a larger image than it supplies.
  out += chunk("IDAT", testpdf::Deflated(rows));
  return out + chunk("IEND", "");
}

TEST(PdffileImageTest, KeepsSamplesAndTransparency) {
  auto doc = Read(testpdf::OnePage()).value();
  // RGBA through the toolkit's encoder, whose rows take every filter.
  vexo::image::RGBA img{.Width = 37, .Height = 23};
  std::string colour, alpha;
  for (int64_t y = 0; y < img.Height; ++y) {
    for (int64_t x = 0; x < img.Width; ++x) {
      // Each channel varies in its own way, so swapped channels or rows would show.
      uint8_t px[4] = {uint8_t(x * 7), uint8_t(y * 11), uint8_t((x * y) % 256), uint8_t((x + y) * 5)};
      img.Pix.insert(img.Pix.end(), px, px + 4);
      colour.append(reinterpret_cast<const char*>(px), 3);
      alpha.push_back(char(px[3]));
    }
  }
  Object ref = doc->AddImagePNG(vexo::image::EncodePNG(img).value()).value();
  const Stream& s = *doc->Get(*ref.As<Ref>())->As<Stream>();
  EXPECT_EQ(*s.Head.Get("Subtype"), NameObject("Image"));
  EXPECT_EQ(*s.Head.Get("Width"), Object(int64_t{37}));
  EXPECT_EQ(*s.Head.Get("ColorSpace"), NameObject("DeviceRGB"));
  EXPECT_EQ(inflated(s), colour);
  const Stream& mask = *doc->Get(*s.Head.Get("SMask")->As<Ref>())->As<Stream>();
  EXPECT_EQ(*mask.Head.Get("ColorSpace"), NameObject("DeviceGray"));
  EXPECT_EQ(inflated(mask), alpha);

  // A palette of 2 bits whose second entry is half transparent.
  Object pal = doc->AddImagePNG(png(3, 1, 2, 3, std::string("\0\x1b", 2), std::string("\xff\0\0\0\xff\0\0\0\xff", 9), "\xff\x80")).value();
  const Stream& ps = *doc->Get(*pal.As<Ref>())->As<Stream>();
  // 0x1b is 00 01 10 11: pixels 0, 1 and 2, then two padding bits; packed samples pass unchanged.
  EXPECT_EQ(inflated(ps), "\x1b");
  EXPECT_EQ(ps.Head.Get("ColorSpace")->As<Array>()->size(), 4u);
  // Indices 0 and 1 look up ff and 80; entry 2 lies past the end of tRNS and is opaque.
  EXPECT_EQ(inflated(*doc->Get(*ps.Head.Get("SMask")->As<Ref>())->As<Stream>()), "\xff\x80\xff");

  // Grey of 16 bits with one transparent value: a colour-key mask.
  Object grey = doc->AddImagePNG(png(2, 1, 16, 0, std::string("\0\x12\x34\0\x01", 5), "", std::string("\x12\x34", 2))).value();
  const Stream& gs = *doc->Get(*grey.As<Ref>())->As<Stream>();
  // The lowest and highest value of the one channel, both the transparent 0x1234.
  EXPECT_EQ(*gs.Head.Get("Mask"), Object(Array{Object(int64_t{0x1234}), Object(int64_t{0x1234})}));
  EXPECT_FALSE(gs.Head.Has("SMask"));

  // And written, it reads back.
  auto again = Read(doc->Write().value());
  ASSERT_TRUE(again.has_value());
  // Objects() parses whatever is still unread, so numbers, generations and values of both
  // documents are compared.
  EXPECT_EQ((*again)->Objects(), doc->Objects());
}

// Refusals are matched by message, so an image stopped by a different check fails the test.
TEST(PdffileImageTest, RefusesWhatItCannotRead) {
  auto doc = Read(testpdf::OnePage()).value();
  std::string good = png(1, 1, 8, 2, std::string("\0\1\2\3", 4));
  std::string badCRC = good;
  // Byte 30 lies in the header's CRC, which starts at 29, after 8 bytes of signature, 4 of length,
  // 4 of type and 13 of data.
  badCRC[30] ^= 1;
  // The image cut short claims 2 × 2 RGB, which needs 2 × (1 + 6) = 14 bytes, and supplies 4. The
  // 100000 × 100000 one needs no rows, as its size is refused before inflating.
  struct Row {
    std::string png, message;
  } rows[] = {
      {"GIF89a", "pdffile: not a PNG image"},
      {badCRC, "pdffile: a damaged PNG chunk"},
      {png(1, 1, 8, 2, std::string("\0\1\2\3", 4), "", "", 1), "pdffile: interlaced PNG images are not supported"},
      {png(1, 1, 4, 2, std::string("\0\1", 2)), "pdffile: a PNG image of 4 bits per sample"},
      {png(2, 2, 8, 2, std::string("\0\1\2\3", 4)), "pdffile: a PNG image's data is cut short"},
      {png(100000, 100000, 8, 0, ""), "pdffile: a PNG image of 100000 × 100000 pixels"},
      {png(1, 1, 8, 3, std::string("\0\0", 2)), "pdffile: a PNG image with a damaged palette"},
  };
  for (const Row& r : rows) {
    auto got = doc->AddImagePNG(r.png);
    ASSERT_FALSE(got.has_value()) << r.message;
    EXPECT_EQ(got.error().Message(), r.message);
  }
  // The unchanged base image passes, so badCRC failed for its flipped bit alone, and the document
  // still takes images after the refusals.
  EXPECT_TRUE(doc->AddImagePNG(good).has_value());
}

}  // namespace
}  // namespace plenith::pdffile
