/*
 * Compares two images of four bytes per pixel over the area they share, and encodes pictures as
 * PNG with zlib as the compressor. Compare takes the largest channel difference of each pixel pair
 * and searches for edges only where it exceeds the inside tolerance. WriteDiff lays both images
 * and their amplified difference into one straight RGBA buffer for WritePng, which builds the
 * whole file in memory from checksummed chunks before it opens the path.
 */
#include "vexo/internal/gpu/testing/compare.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vexo::gpu::testing {

namespace {

const uint8_t* at(const raster::Image& img, int64_t x, int64_t y) {
  return img.Pix.data() + y * img.Stride + x * 4;
}

int diff(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(a[k]) - int(b[k])));
  return d;
}

bool edge(const raster::Image& img, int64_t x, int64_t y) {
  const uint8_t* p = at(img, x, y);
  for (int64_t dy = -1; dy <= 1; ++dy) {
    for (int64_t dx = -1; dx <= 1; ++dx) {
      int64_t nx = x + dx, ny = y + dy;
      // Neighbours outside the image are skipped, so a border pixel is judged by fewer of them.
      if (nx < 0 || ny < 0 || nx >= img.W || ny >= img.H) continue;
      if (diff(p, at(img, nx, ny)) > 8) return true;
    }
  }
  return false;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, uint32_t(data.size()));
  // The checksum covers the type and the data but not the length, so the start is taken after the
  // length is written.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
  put32(out, uint32_t(crc));
}

}  // namespace

Comparison Compare(const raster::Image& want, const raster::Image& got) {
  Comparison c;
  int64_t w = std::min(want.W, got.W), h = std::min(want.H, got.H);
  c.Pixels = w * h;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      int d = diff(at(want, x, y), at(got, x, y));
      if (d <= InsideTolerance) continue;
      int limit = edge(want, x, y) || edge(got, x, y) ? EdgeTolerance : InsideTolerance;
      // Worst includes tolerated edge differences: an edge pixel off by 10 raises it to 10 but
      // leaves Differing alone.
      c.Worst = std::max(c.Worst, d);
      if (d > limit) {
        if (c.Differing == 0) {
          c.X = x;
          c.Y = y;
        }
        ++c.Differing;
      }
    }
  }
  // Unequal sizes count as a difference even when the shared area matches; X and Y then stay -1.
  if (want.W != got.W || want.H != got.H) c.Differing = std::max<int64_t>(c.Differing, 1);
  return c;
}

bool WritePng(const std::string& path, int64_t w, int64_t h, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t((w * 4 + 1) * h));
  for (int64_t y = 0; y < h; ++y) {
    // PNG puts a filter byte before each row; 0 stores the row unfiltered.
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4);
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  if (compress2(z.data(), &size, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
  z.resize(size);
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, uint32_t(w));
  put32(ihdr, uint32_t(h));
  // 8 bits per channel, colour type 6 (RGBA), then deflate, the standard filter method and no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // The file is closed even after a short write, and a failed close counts, since buffered bytes
  // may only reach the disk then.
  return std::fclose(f) == 0 && ok;
}

bool WriteDiff(const std::string& path, const raster::Image& want, const raster::Image& got) {
  int64_t w = std::min(want.W, got.W), h = std::min(want.H, got.H);
  std::vector<uint8_t> rgba(size_t(w * 3 * h * 4));
  auto put = [&](int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &rgba[size_t((y * w * 3 + x) * 4)];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  };
  // Undoes premultiplied alpha: 64 at alpha 128 becomes 64 * 255 / 128 = 127.
  auto straight = [](const uint8_t* bgra, int k) {
    int a = bgra[3];
    return a == 0 ? uint8_t(0) : uint8_t(std::min(255, bgra[k] * 255 / a));
  };
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const uint8_t* a = at(want, x, y);
      const uint8_t* b = at(got, x, y);
      put(x, y, straight(a, 2), straight(a, 1), straight(a, 0), a[3]);
      put(w + x, y, straight(b, 2), straight(b, 1), straight(b, 0), b[3]);
      uint8_t d = uint8_t(std::min(255, diff(a, b) * 8));
      put(2 * w + x, y, d, d, d, 255);
    }
  }
  return WritePng(path, w * 3, h, rgba);
}

}  // namespace vexo::gpu::testing
