// A page of mixed text (Latin, Arabic, Hebrew, CJK, emoji) shaped, wrapped and drawn by the
// native text engine, against Pango (on the same fontconfig fonts, HarfBuzz and FreeType) in
// the same run. Shaping is uncached on both sides; drawing draws every glyph of the page, colour
// emoji included, the system through its glyph atlases and Pango through its glyph cache.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangoft2.h>

#include <string>

#include "vexo/internal/text/system.h"

namespace {

using namespace vexo;

const std::string& page() {
  static const std::string text = [] {
    const char* parts[] = {
        "The quick brown fox jumps over the lazy dog, and keeps running across the field. ",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9"
        "\x84\xD9\x85 \xD9\x87\xD8\xB0\xD8\xA7 \xD9\x86\xD8\xB5 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A. ",
        "Office affinity \xE2\x80\x94 na\xC3\xAF" "ve caf\xC3\xA9, \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
        "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D and more words. ",
        "\xE6\x96\x87\xE5\xAD\x97\xE3\x81\xAE\xE3\x83\xAC\xE3\x82\xA4\xE3\x82\xA2\xE3\x82\xA6"
        "\xE3\x83\x88\xE3\x82\x92\xE8\xA8\x88\xE6\xB8\xAC\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99"
        "\xE3\x80\x82 ",
        "Emoji \xF0\x9F\x98\x80 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD in a sentence. ",
    };
    std::string s;
    for (int i = 0; s.size() < 3000; i++) s += parts[i % 5];
    return s;
  }();
  return text;
}

constexpr float kWidth = 600, kSize = 14;

text::Params request() {
  text::Params p;
  p.Text = page();
  p.Style.Family = "sans-serif";
  p.Style.Size = kSize;
  p.Width = kWidth;
  return p;
}

text::System& ours() {
  static text::System sys;
  return sys;
}

// Pango on the same font folders as the native engine.
PangoFontMap* pangoMap() {
  static PangoFontMap* map = [] {
    FcConfig* config = FcConfigCreate();
    const char* conf =
        "<?xml version=\"1.0\"?><fontconfig>"
        "<dir>/usr/share/fonts/truetype/dejavu</dir><dir>/usr/share/fonts/truetype/noto</dir>"
        "<dir>/usr/share/fonts/opentype/noto</dir>"
        "<cachedir>/var/cache/fontconfig</cachedir></fontconfig>";
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(conf), FcFalse);
    FcConfigBuildFonts(config);
    PangoFontMap* m = pango_ft2_font_map_new();
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), config);
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(m), 72, 72);
    return m;
  }();
  return map;
}

PangoLayout* pangoLayout(PangoContext* ctx) {
  PangoLayout* l = pango_layout_new(ctx);
  PangoFontDescription* d = pango_font_description_from_string("Noto Sans 14");
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  pango_layout_set_width(l, static_cast<int>(kWidth * PANGO_SCALE));
  pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(l, page().data(), static_cast<int>(page().size()));
  return l;
}

void BM_ShapePage_Vexo(benchmark::State& state) {
  auto p = request();
  for (auto _ : state) {
    auto l = ours().Shape(p);
    benchmark::DoNotOptimize(l->Height);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_ShapePage_Vexo)->Unit(benchmark::kMicrosecond);

void BM_ShapePage_Pango(benchmark::State& state) {
  PangoContext* ctx = pango_font_map_create_context(pangoMap());
  for (auto _ : state) {
    PangoLayout* l = pangoLayout(ctx);
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    benchmark::DoNotOptimize(h);
    g_object_unref(l);
  }
  g_object_unref(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_ShapePage_Pango)->Unit(benchmark::kMicrosecond);

void BM_DrawPage_Vexo(benchmark::State& state) {
  auto l = ours().Layout(request());
  const int64_t w = static_cast<int64_t>(kWidth) + 64, h = static_cast<int64_t>(l->Height) + 64;
  std::string pixels(static_cast<size_t>(w * h), '\0');
  const auto& grey = *ours().MaskAtlas;
  const auto& color = *ours().ColorAtlas;
  int64_t colored = 0;
  auto paint = [&] {
    for (const auto& line : l->Lines) {
      const float base = ours().Baseline(line.Y + line.Baseline);
      for (const auto& g : line.Glyphs) {
        if (!g.Font) continue;
        const float x = line.X + g.X;
        const auto ix = static_cast<int64_t>(x);
        auto img = ours().Glyph(g.Font, g.ID, 1, x - static_cast<float>(ix), 0, false);
        if (!img.OK) continue;
        const bool rgba = img.inColor();
        colored += rgba;
        const auto& atlas = rgba ? color : grey;
        // Coverage over the page, as Pango's grey renderer adds it; a colour glyph counts as
        // its alpha less its luminance, the grey that FreeType makes of a colour bitmap.
        for (int64_t y = 0; y < img.H; y++) {
          const int64_t py = static_cast<int64_t>(base) + static_cast<int64_t>(img.Top) + y;
          if (py < 0 || py >= h) continue;
          const uint8_t* src = &atlas.Pix[static_cast<size_t>(((img.Y + y) * atlas.W + img.X) * atlas.BPP)];
          for (int64_t xx = 0; xx < img.W; xx++) {
            const int64_t px = ix + static_cast<int64_t>(img.Left) + xx;
            if (px < 0 || px >= w) continue;
            int c = src[xx];
            if (rgba) {
              const uint8_t* q = src + xx * 4;
              const uint32_t r = q[0], gg = q[1], b = q[2], a = q[3];
              const uint32_t lum = (13933 * r * r + 46871 * gg * gg + 4732 * b * b) >> 16;
              c = a ? static_cast<int>(a - lum / a) : 0;
            }
            auto& d = reinterpret_cast<uint8_t&>(pixels[static_cast<size_t>(py * w + px)]);
            const int v = d + c;
            d = static_cast<uint8_t>(v > 255 ? 255 : v);
          }
        }
      }
    }
  };
  for (auto _ : state) {
    // The text frame cycle: paint, and while the atlas was full make room and paint again.
    ours().BeginFrame();
    paint();
    for (int rooms = 0; rooms < 2 && ours().Full(); rooms++) {
      ours().MakeRoom();
      paint();
    }
    ours().EndFrame();
    benchmark::DoNotOptimize(pixels.data());
  }
  if (colored == 0) state.SkipWithError("no colour glyph was drawn");
  state.counters["colour_glyphs"] = benchmark::Counter(static_cast<double>(colored), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawPage_Vexo)->Unit(benchmark::kMicrosecond);

void BM_DrawPage_Pango(benchmark::State& state) {
  PangoContext* ctx = pango_font_map_create_context(pangoMap());
  PangoLayout* l = pangoLayout(ctx);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  FT_Bitmap bm{};
  bm.rows = static_cast<unsigned>(h);
  bm.width = static_cast<unsigned>(w);
  bm.pitch = w;
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  std::string pixels(static_cast<size_t>(w) * static_cast<size_t>(h), '\0');
  bm.buffer = reinterpret_cast<unsigned char*>(pixels.data());
  for (auto _ : state) {
    pango_ft2_render_layout(&bm, l, 0, 0);
    benchmark::DoNotOptimize(pixels.data());
  }
  g_object_unref(l);
  g_object_unref(ctx);
}
BENCHMARK(BM_DrawPage_Pango)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
