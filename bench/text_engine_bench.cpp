// The native text engine against Pango (on the same fontconfig fonts, HarfBuzz and FreeType)
// in the same run, over real text: a page of about 4 KB of Debian's translated catalog
// messages in each of twelve languages, one message a paragraph.
// - Shape/<language>: shaping and wrapping the page at 600 px, uncached on both sides. Goal:
//   at least 1.5x Pango for Arabic, Hebrew and Devanagari (ar, he, hi).
// - Draw: a page of the first messages of every language with colour emoji among them,
//   drawn whole into RGBA pixels every frame: ours asks the text system for the glyph images
//   as the painter does and draws the scene through the software renderer on one thread;
//   Pango draws the same layout through cairo (pangocairo) onto an image surface.
// Before timing, both sides must break each page into the same number of lines; a message
// that the two wrap differently (one that fills the width to within rounding) is left out.
// Pixels are not compared: the two place glyphs at different subpixel offsets.
// Ratios are Pango's CPU time over ours.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <string>
#include <vector>

#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/text/system.h"
#include "catalog_text.h"

namespace {

using namespace vexo;

constexpr const char* kLanguages[] = {"en", "de", "fr", "ru", "el", "ar", "he", "hi", "th", "ja", "zh_CN", "ko"};
constexpr size_t kPageBytes = 4096;
constexpr float kWidth = 600, kSize = 14;

text::Params request(const std::string& page) {
  text::Params p;
  p.Text = page;
  p.Style.Family = "sans-serif";
  p.Style.Size = kSize;
  p.Width = kWidth;
  return p;
}

text::System& ours() {
  static text::System sys;
  return sys;
}

// Pango through cairo, on the same font folders as the native engine.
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
    PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72);
    return m;
  }();
  return map;
}

PangoLayout* pangoLayout(PangoContext* ctx, const std::string& page) {
  PangoLayout* l = pango_layout_new(ctx);
  PangoFontDescription* d = pango_font_description_from_string("Noto Sans 14");
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  pango_layout_set_width(l, static_cast<int>(kWidth * PANGO_SCALE));
  pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(l, page.data(), static_cast<int>(page.size()));
  return l;
}

// The lines of a text on Pango's side and on ours.
int pangoLines(const std::string& text) {
  PangoContext* ctx = pango_font_map_create_context(pangoMap());
  PangoLayout* l = pangoLayout(ctx, text);
  const int n = pango_layout_get_line_count(l);
  g_object_unref(l);
  g_object_unref(ctx);
  return n;
}
int ourLines(const std::string& text) { return static_cast<int>(ours().Shape(request(text))->Lines.size()); }

// Whether both sides break the page into the same number of lines; says so when not.
bool sameLines(benchmark::State& state, const std::string& page) {
  const int mine = ourLines(page), theirs = pangoLines(page);
  state.counters["lines"] = mine;
  if (mine == theirs) return true;
  state.SkipWithError(("lines differ: ours " + std::to_string(mine) + ", Pango's " + std::to_string(theirs)).c_str());
  return false;
}

// About the given bytes of a language's messages, a paragraph each. A message is kept only
// when both sides wrap it into the same number of lines: a line that fills the width to
// within rounding breaks on one side and not on the other.
std::string languagePage(const char* language, size_t bytes) {
  std::string page;
  for (const std::string& m : catalogtext::languageMessages(language)) {
    if (page.size() >= bytes) break;
    if (ourLines(m) == pangoLines(m)) page += m + '\n';
  }
  return page;
}

const std::string& shapePage(size_t lang) {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> out;
    for (const char* l : kLanguages) out.push_back(languagePage(l, kPageBytes));
    return out;
  }();
  return pages[lang];
}

// The drawing page: a few hundred bytes of every language, each followed by a line with
// colour emoji.
const std::string& drawPage() {
  static const std::string text = [] {
    std::string s;
    for (const char* l : kLanguages) {
      s += languagePage(l, 300);
      s += "Emoji \xF0\x9F\x98\x80 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD in a sentence.\n";
    }
    return s;
  }();
  return text;
}

void BM_Shape_Vexo(benchmark::State& state, size_t lang) {
  const std::string& page = shapePage(lang);
  if (!sameLines(state, page)) return;
  auto p = request(page);
  for (auto _ : state) {
    auto l = ours().Shape(p);
    benchmark::DoNotOptimize(l->Height);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_Shape_Pango(benchmark::State& state, size_t lang) {
  const std::string& page = shapePage(lang);
  PangoContext* ctx = pango_font_map_create_context(pangoMap());
  for (auto _ : state) {
    PangoLayout* l = pangoLayout(ctx, page);
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    benchmark::DoNotOptimize(h);
    g_object_unref(l);
  }
  g_object_unref(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

// The page's glyphs as scene glyphs, their images asked for in one batch a line, as the
// painter asks.
int64_t pageGlyphs(const text::Layout& l, scene::Scene& s) {
  text::System& ts = ours();
  std::vector<text::GlyphAsk> asks;
  std::vector<text::GlyphImage> images;
  int64_t colored = 0;
  auto& out = s.Glyphs.Edit();
  for (const text::Line& line : l.Lines) {
    const float base = ts.Baseline(32 + line.Y + line.Baseline);
    asks.clear();
    for (const text::Glyph& g : line.Glyphs)
      if (g.Font) asks.push_back({g.Font, g.ID, 32 + line.X + g.X, 0});
    images.resize(asks.size());
    ts.Glyphs(asks, 1, false, images);
    for (size_t i = 0; i < asks.size(); i++) {
      const text::GlyphImage& im = images[i];
      if (!im.OK || im.W == 0 || im.H == 0) continue;
      scene::Glyph q;
      q.X = std::floor(asks[i].X) + im.Left;
      q.Y = base + im.Top;
      q.W = im.W, q.H = im.H;
      q.U = im.X, q.V = im.Y, q.UW = im.W, q.VH = im.H;
      q.Color = {0, 0, 0, 255};
      q.Colored = im.Colored, q.Subpixel = im.Subpixel, q.Thin = im.Thin;
      q.Page = im.Page;
      colored += im.inColor();
      out.push_back(q);
    }
  }
  return colored;
}

void BM_Draw_Vexo(benchmark::State& state) {
  if (!sameLines(state, drawPage())) return;
  auto l = ours().Layout(request(drawPage()));
  const int64_t w = static_cast<int64_t>(kWidth) + 64, h = static_cast<int64_t>(l->Height) + 64;
  text::System& ts = ours();
  scene::Scene s;
  raster::Renderer r;
  raster::setMaxWorkers(r, 1);  // as Pango draws
  int64_t colored = 0;
  for (auto _ : state) {
    // The text frame cycle: paint, and while the atlas was full make room and paint again.
    text::TextFrame frame(ts);
    auto paint = [&] {
      s.Reset(w, h, {255, 255, 255, 255});
      s.Scale = 1, s.Zoom = 1;
      s.Text = ts.TextParams();
      std::tie(s.MaskAtlas, s.ColorAtlas) = ts.FrameAtlases();
      colored = pageGlyphs(*l, s);
      s.MaskPages = ts.MaskPages();
    };
    paint();
    for (int rooms = 0; rooms < 2 && ts.Full(); rooms++) {
      ts.MakeRoom();
      paint();
    }
    scene::Op run;
    run.Kind = scene::Kind::GlyphRun;
    run.End = static_cast<int32_t>(s.Glyphs.size());
    s.Ops.push_back(run);
    r.Invalidate();
    r.Render(s);
    benchmark::DoNotOptimize(r.Image);
  }
  if (colored == 0) state.SkipWithError("no colour glyph was drawn");
  state.counters["colour_glyphs"] = static_cast<double>(colored);
}
BENCHMARK(BM_Draw_Vexo)->Unit(benchmark::kMicrosecond);

void BM_Draw_Pango(benchmark::State& state) {
  PangoContext* ctx = pango_font_map_create_context(pangoMap());
  PangoLayout* l = pangoLayout(ctx, drawPage());
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w + 64, h + 64);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 32, 32);
    pango_cairo_show_layout(cr, l);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surf));
  }
  cairo_surface_destroy(surf);
  g_object_unref(l);
  g_object_unref(ctx);
}
BENCHMARK(BM_Draw_Pango)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  for (size_t i = 0; i < std::size(kLanguages); i++) {
    const std::string name = std::string("BM_Shape/") + kLanguages[i];
    benchmark::RegisterBenchmark((name + "/Vexo").c_str(), BM_Shape_Vexo, i)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/Pango").c_str(), BM_Shape_Pango, i)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
