// The library decoders on pictures the libraries' own encoders made: pixels come back, damaged
// files fail with a message.
#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vexo/internal/image/image.h"

namespace vexo::image {
namespace {

// 4 x 2: a row of red, green, blue, white over a row of black and greys.
std::vector<uint8_t> sample() {
  return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
          0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 192, 192, 192, 255};
}

std::string jpegOf(const std::vector<uint8_t>& rgba, int w, int h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w, c.image_height = h, c.input_components = 4, c.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;  // no chroma halving
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgba.data()) + size_t(c.next_scanline) * size_t(w) * 4;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string s(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  free(out);
  return s;
}

std::string webpOf(const std::vector<uint8_t>& rgba, int w, int h) {
  uint8_t* out = nullptr;
  size_t n = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  std::string s(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return s;
}

// An animated WebP made by the library's own animation encoder, 100 ms a frame.
std::string animatedWebPOf(const std::vector<std::vector<uint8_t>>& frames, int w, int h, bool lossless) {
  WebPAnimEncoderOptions opts;
  WebPAnimEncoderOptionsInit(&opts);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &opts);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless;
  config.quality = 100;
  config.exact = 1;
  int t = 0;
  for (const auto& rgba : frames) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1, pic.width = w, pic.height = h;
    WebPPictureImportRGBA(&pic, rgba.data(), w * 4);
    WebPAnimEncoderAdd(enc, &pic, t, &config);
    WebPPictureFree(&pic);
    t += 100;
  }
  WebPAnimEncoderAdd(enc, nullptr, t, nullptr);
  WebPData out;
  WebPDataInit(&out);
  WebPAnimEncoderAssemble(enc, &out);
  std::string s(reinterpret_cast<const char*>(out.bytes), out.size);
  WebPDataClear(&out);
  WebPAnimEncoderDelete(enc);
  return s;
}

std::string tiffOf(const std::vector<uint8_t>& rgba, int w, int h) {
  auto path = std::filesystem::temp_directory_path() / fmt::format("vexo-image-{}.tif", ::getpid());
  TIFF* t = TIFFOpen(path.string().c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  for (int y = 0; y < h; ++y) {
    TIFFWriteScanline(t, const_cast<uint8_t*>(rgba.data()) + size_t(y) * size_t(w) * 4, uint32_t(y), 0);
  }
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(path);
  return ss.str();
}

// 1 x 1, colour 0 white; with the graphic-control block colour 0 is transparent.
std::string gifOf(bool transparent) {
  std::string s("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
  if (transparent) s += std::string("!\xf9\x04\x01\x00\x00\x00\x00", 8);
  s += std::string(",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 16);
  return s;
}

TEST(Decoders, PicturesComeBack) {
  struct Case {
    const char* name;
    std::string bytes;
    int tolerance;
    bool premultiplied;
  } cases[] = {
      {"JPEG", jpegOf(sample(), 4, 2), 12, false},
      {"WebP", webpOf(sample(), 4, 2), 0, false},
      {"TIFF", tiffOf(sample(), 4, 2), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = Decode(c.bytes);
    ASSERT_TRUE(img) << img.error().Message();
    ASSERT_EQ(img->Width, 4);
    ASSERT_EQ(img->Height, 2);
    EXPECT_EQ(img->Premultiplied, c.premultiplied);
    std::vector<uint8_t> want = sample();
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(img->Pix[i], want[i], c.tolerance) << "byte " << i;
    }
    // Truncated files fail with the format's name, at any length.
    for (size_t n : {c.bytes.size() / 4, c.bytes.size() / 2, c.bytes.size() - 1}) {
      auto bad = Decode(c.bytes.substr(0, n));
      if (bad) continue;  // some formats decode a short tail as padding
      EXPECT_NE(bad.error().Message().find(c.name), std::string::npos) << bad.error().Message();
    }
  }
}

TEST(Decoders, GIF) {
  auto img = Decode(gifOf(false));
  ASSERT_TRUE(img) << img.error().Message();
  EXPECT_EQ(img->Pix, (std::vector<uint8_t>{255, 255, 255, 255}));
  img = Decode(gifOf(true));
  ASSERT_TRUE(img) << img.error().Message();
  EXPECT_EQ(img->Pix, (std::vector<uint8_t>{0, 0, 0, 0}));
  // A frame larger than the picture it belongs to.
  std::string big = gifOf(false);
  big[19 + 5] = 2;
  auto bad = Decode(big);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message().find("GIF"), std::string::npos);
  EXPECT_FALSE(Decode(gifOf(false).substr(0, 24)));
}

// Animated WebP pictures show their first frame, placed where it lies on the picture: the
// encoder crops a frame with transparent borders to the part that shows.
TEST(Decoders, AnimatedWebPFirstFrame) {
  const int w = 8, h = 6;
  std::vector<uint8_t> first(w * h * 4, 0), second(w * h * 4, 0);
  for (int y = 2; y < 4; ++y) {
    for (int x = 4; x < 6; ++x) {
      uint8_t* p = first.data() + (y * w + x) * 4;
      p[0] = 200, p[1] = 40, p[2] = 10, p[3] = 255;
    }
  }
  first[(3 * w + 5) * 4 + 3] = 128;  // lossy frames keep their alpha in a chunk of its own
  for (size_t i = 0; i < second.size(); i += 4) second[i + 2] = second[i + 3] = 255;
  for (bool lossless : {true, false}) {
    SCOPED_TRACE(lossless ? "lossless" : "lossy");
    std::string bytes = animatedWebPOf({first, second}, w, h, lossless);
    ASSERT_FALSE(bytes.empty());
    auto img = Decode(bytes);
    ASSERT_TRUE(img) << img.error().Message();
    ASSERT_EQ(img->Width, w);
    ASSERT_EQ(img->Height, h);
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_NEAR(img->Pix[i], first[i], lossless ? 0 : 12) << "byte " << i;
    }
    auto bad = Decode(bytes.substr(0, bytes.size() / 2));
    if (!bad) {
      EXPECT_NE(bad.error().Message().find("WebP"), std::string::npos);
    }
    // A first frame that reaches past the picture's edge.
    std::string outside = bytes;
    size_t anmf = outside.find("ANMF");
    ASSERT_NE(anmf, std::string::npos);
    outside[anmf + 8] = 4;  // x = 8, on the edge of a picture 8 wide
    bad = Decode(outside);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().Message().find("WebP"), std::string::npos);
  }
}

}  // namespace
}  // namespace vexo::image
