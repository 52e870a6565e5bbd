// Real icon sets drawn at 16, 24 and 48 pixels and compared with librsvg (the library behind
// rsvg-convert). Files that use what the reader leaves out (text, images, filters, patterns,
// markers) are listed, not compared. Without the icon sets the comparison is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vexo/base/sanitizers.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/svg/doc.h"

#ifdef VEXO_HAVE_RSVG
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

namespace vexo::svg {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> svgFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".svg") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The first left-out feature a file uses, or empty.
std::string leftOut(const std::string& data) {
  for (const char* tag : {"<text", "<image", "<filter", "<pattern", "<marker", "<foreignObject"}) {
    if (data.find(tag) != std::string::npos) return tag + 1;
  }
  for (const char* prop : {"filter=\"url", "filter:url", "marker-start", "marker-end", "marker-mid"}) {
    if (data.find(prop) != std::string::npos) return prop;
  }
  return {};
}

#ifdef VEXO_HAVE_RSVG

struct Diff {
  int max = 0;
  double mean = 0;
};

// Premultiplied RGBA from librsvg, fitted into size x size.
bool rsvgDraw(const std::string& data, int size, std::vector<uint8_t>& out) {
  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &err);
  if (!h) {
    if (err) g_error_free(err);
    return false;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  RsvgRectangle vp{0, 0, double(size), double(size)};
  bool ok = rsvg_handle_render_document(h, cr, &vp, &err);
  if (err) g_error_free(err);
  cairo_surface_flush(s);
  out.assign(size_t(size * size * 4), 0);
  const uint8_t* px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      uint32_t v;
      std::memcpy(&v, px + y * stride + x * 4, 4);
      uint8_t* o = &out[size_t((y * size + x) * 4)];
      o[0] = uint8_t(v >> 16);
      o[1] = uint8_t(v >> 8);
      o[2] = uint8_t(v);
      o[3] = uint8_t(v >> 24);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  g_object_unref(h);
  return ok;
}

Diff compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Diff d;
  double sum = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    int m = 0;
    for (int c = 0; c < 4; c++) m = std::max(m, std::abs(int(a[i + size_t(c)]) - int(b[i + size_t(c)])));
    d.max = std::max(d.max, m);
    sum += m;
  }
  d.mean = sum / double(a.size() / 4);
  return d;
}

constexpr int kSizes[] = {16, 24, 48};

// Anti-aliasing of the two renderers differs on edges; a shape in the wrong place or a
// missing part shows as a large difference over many pixels. The bounds are the worst
// values measured on each set, plus a small margin: the largest difference of one channel
// of one pixel, and the worst mean difference of a file at each size.
struct Set {
  const char* name;
  fs::path dir;
  int pixel;
  double mean[3];
};

TEST(Icons, MatchLibrsvg) {
  std::vector<Set> sets = {
      {"adwaita-icon-theme", "/usr/share/icons/Adwaita", 32, {3.0, 2.5, 1.2}},
      {"lucide-static", fs::path(base::SourcePath("build/icons/node_modules/lucide-static/icons")), 64, {3.6, 3.4, 1.6}}};
  int compared = 0;
  for (auto& set : sets) {
    auto files = svgFiles(set.dir);
    if (files.empty()) {
      std::printf("icons: %s not found in %s; skipped (lucide-static: run tools/fetch-icons.sh)\n", set.name,
                  set.dir.c_str());
      continue;
    }
    std::vector<std::string> listed;
    int failed = 0, done = 0;
    double worstMean[3] = {0, 0, 0};
    int worstPixel = 0;
    for (auto& f : files) {
      std::string data = readFile(f);
      if (auto why = leftOut(data); !why.empty()) {
        listed.push_back(f.filename().string() + " (" + why + ")");
        continue;
      }
      auto doc = Parse(data);
      ASSERT_TRUE(doc.has_value()) << f << ": " << doc.error().Message();
      for (int k = 0; k < 3; k++) {
        int size = kSizes[k];
        std::vector<uint8_t> ref;
        if (!rsvgDraw(data, size, ref)) continue;
        std::vector<uint8_t> ours(size_t(size * size * 4), 0);
        ASSERT_TRUE(doc->Draw(Target{ours.data(), size * 4, {0, 0, size, size}}, scene::Color{0, 0, 0, 255}, false));
        Diff d = compare(ours, ref);
        worstMean[k] = std::max(worstMean[k], d.mean);
        worstPixel = std::max(worstPixel, d.max);
        if (d.max > set.pixel || d.mean > set.mean[k]) {
          failed++;
          ADD_FAILURE() << f << " at " << size << " px: largest difference " << d.max << ", mean " << d.mean;
        }
      }
      done++;
    }
    compared += done;
    std::printf(
        "icons: %s: %d files compared at 16, 24 and 48 px, %d failures; largest pixel difference %d, "
        "worst mean %.2f, %.2f, %.2f; %zu left out:\n",
        set.name, done, failed, worstPixel, worstMean[0], worstMean[1], worstMean[2], listed.size());
    for (auto& l : listed) std::printf("  %s\n", l.c_str());
  }
  if (compared == 0) GTEST_SKIP() << "no icon sets installed";
}

#else

TEST(Icons, MatchLibrsvg) { GTEST_SKIP() << "librsvg is not installed (librsvg2-dev)"; }

#endif

// Under a sanitizer the largest size is drawn for every eighth file: the budgets are the same
// there, and every file at 2,048 px took a minute of the test command.
constexpr int kLargeEvery = base::AddressSanitized || base::ThreadSanitized ? 8 : 1;

// The budgets that stop hostile files leave every file of the sets whole, from the smallest
// size an icon is drawn at to the largest a picture is.
TEST(Icons, DrawWithinTheWorkBudgetsAtEverySize) {
  const fs::path dirs[] = {"/usr/share/icons/Adwaita",
                           fs::path(base::SourcePath("build/icons/node_modules/lucide-static/icons"))};
  std::vector<uint8_t> pix(size_t(2048 * 2048 * 4));
  int drawn = 0;
  for (const auto& dir : dirs) {
    for (auto& f : svgFiles(dir)) {
      auto doc = Parse(readFile(f));
      ASSERT_TRUE(doc.has_value()) << f << ": " << doc.error().Message();
      for (int size : {16, 2048}) {
        if (size > 16 && drawn % kLargeEvery != 0) continue;
        auto r = doc->Draw(Target{pix.data(), size * 4, {0, 0, size, size}}, scene::Color{0, 0, 0, 255}, false);
        EXPECT_TRUE(r.has_value()) << f << " at " << size << " px: " << r.error().Message();
      }
      drawn++;
    }
  }
  if (drawn == 0) GTEST_SKIP() << "no icon sets installed";
}

}  // namespace
}  // namespace vexo::svg
