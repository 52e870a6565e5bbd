#include "vexo/internal/raster/png_posix_test.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace vexo::raster::testing {

bool WritePng(const std::string& path, const Png& img) {
  png_image p;
  std::memset(&p, 0, sizeof p);
  p.version = PNG_IMAGE_VERSION;
  p.width = png_uint_32(img.W);
  p.height = png_uint_32(img.H);
  p.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&p, path.c_str(), 0, img.Pix.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, Png& img) {
  png_image p;
  std::memset(&p, 0, sizeof p);
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return false;
  p.format = PNG_FORMAT_RGBA;
  img.W = p.width;
  img.H = p.height;
  img.Pix.assign(PNG_IMAGE_SIZE(p), 0);
  if (!png_image_finish_read(&p, nullptr, img.Pix.data(), 0, nullptr)) {
    png_image_free(&p);
    return false;
  }
  return true;
}

}  // namespace vexo::raster::testing
