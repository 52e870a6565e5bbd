// Pictures built byte by byte for the decoder tests and the fuzz seeds: BMP files and headers
// of every format that claim a given size while carrying no pixels.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexo::image::testing {

inline void le(std::string& s, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void be(std::string& s, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

inline std::string bmpHeader(int64_t w, int64_t h, int bpp, uint32_t comp, size_t extra,
                             size_t pixels) {
  std::string s = "BM";
  le(s, 54 + extra + pixels, 4);
  le(s, 0, 4);
  le(s, 54 + extra, 4);
  le(s, 40, 4);
  le(s, uint64_t(w), 4);
  le(s, uint64_t(h), 4);
  le(s, 1, 2);
  le(s, uint64_t(bpp), 2);
  le(s, comp, 4);
  le(s, pixels, 4);
  le(s, 2835, 4);
  le(s, 2835, 4);
  le(s, 0, 4);
  le(s, 0, 4);
  return s;
}

// 32-bit pixels 0xAARRGGBB, first row first, with bit-field masks that carry alpha.
inline std::string bmp32(int64_t w, int64_t h, const std::vector<uint32_t>& px, bool topDown) {
  std::string s = bmpHeader(w, topDown ? -h : h, 32, 6, 16, size_t(w * h * 4));
  for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) le(s, m, 4);
  for (int64_t r = 0; r < h; ++r) {
    int64_t y = topDown ? r : h - 1 - r;
    for (int64_t x = 0; x < w; ++x) le(s, px[size_t(y * w + x)], 4);
  }
  return s;
}

// One row of 24-bit pixels 0xRRGGBB.
inline std::string bmp24(int64_t w, int64_t h, const std::vector<uint32_t>& px) {
  size_t stride = size_t((w * 3 + 3) / 4 * 4);
  std::string s = bmpHeader(w, h, 24, 0, 0, stride * size_t(h));
  for (int64_t r = 0; r < h; ++r) {
    size_t start = s.size();
    for (int64_t x = 0; x < w; ++x) le(s, px[size_t((h - 1 - r) * w + x)], 3);
    s.resize(start + stride, '\0');
  }
  return s;
}

// A header of each format claiming w x h pixels.
inline std::vector<std::pair<std::string, std::string>> bombs(uint32_t w, uint32_t h) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string png = "\x89PNG\r\n\x1a\n";
  be(png, 13, 4);
  png += "IHDR";
  be(png, w, 4);
  be(png, h, 4);
  png += std::string("\x08\x06\x00\x00\x00\x00\x00\x00\x00", 9);
  out.emplace_back("PNG", png);

  std::string jpeg = "\xFF\xD8\xFF\xC0";
  be(jpeg, 17, 2);
  jpeg.push_back(8);
  be(jpeg, h, 2);
  be(jpeg, w, 2);
  jpeg.push_back(3);
  for (int c = 1; c <= 3; ++c) jpeg += std::string{char(c), 0x11, 0};
  jpeg += "\xFF\xD9";
  out.emplace_back("JPEG", jpeg);

  std::string gif = "GIF89a";
  le(gif, w, 2);
  le(gif, h, 2);
  gif += std::string("\0\0\0;", 4);
  out.emplace_back("GIF", gif);

  out.emplace_back("BMP", bmpHeader(w, h, 24, 0, 0, 0));

  std::string tiff("II*\0", 4);
  le(tiff, 8, 4);
  le(tiff, 2, 2);
  for (auto [tag, v] : {std::pair<uint32_t, uint32_t>{256, w}, {257, h}}) {
    le(tiff, tag, 2);
    le(tiff, 4, 2);
    le(tiff, 1, 4);
    le(tiff, v, 4);
  }
  le(tiff, 0, 4);
  out.emplace_back("TIFF", tiff);

  std::string webp = "RIFF";
  le(webp, 22, 4);
  webp += "WEBPVP8X";
  le(webp, 10, 4);
  le(webp, 0, 4);
  le(webp, w - 1, 3);
  le(webp, h - 1, 3);
  out.emplace_back("WebP", webp);
  return out;
}

}  // namespace vexo::image::testing
