// The drawing side of the DirectWrite engine: the system's rendering settings, sub-pixel
// phases, glyph images (coverage, three-channel and colour), decorations and thin fonts.
#include <algorithm>
#include <cmath>

#include "vexo/internal/scene/color.h"
#include "vexo/internal/text/dwrite_windows.h"

namespace vexo::text {

namespace {

using spiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT);

// The lookup runs once, on first use, and its result is kept even when it is null. Callers must
// therefore test the pointer.
spiFn systemParametersInfo() {
  static spiFn fn = [] {
    HMODULE user32 = systemLibrary(L"user32.dll");
    return user32 ? reinterpret_cast<spiFn>(
                        reinterpret_cast<void*>(GetProcAddress(user32, "SystemParametersInfoW")))
                  : nullptr;
  }();
  return fn;
}

// Glyph images larger than this are not drawn: a runaway scale must not allocate gigabytes.
constexpr int64_t maxGlyphSide = 8192;
// 16,777,216 pixels, a tighter limit than the side alone: 4096 by 4096 just fits, while 8192 by
// 8192 passes the side test and fails here.
constexpr int64_t maxGlyphPixels = int64_t(1) << 24;

// Widens to 64 bits before subtracting, so extreme RECT values cannot overflow. Empty and inverted
// rectangles are refused too, which lets callers size buffers from the result without further
// tests.
bool sensibleBounds(const RECT& r) {
  int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  return w > 0 && h > 0 && w <= maxGlyphSide && h <= maxGlyphSide && w * h <= maxGlyphPixels;
}

float nearest(float v) { return std::round(v); }  // halves away from zero

}  // namespace

// Aliasing wins over everything: with smoothing off, or an aliased mode in the rendering
// parameters, ClearType is off whatever the other settings say. ClearType also needs a pixel
// geometry other than 0, the flat one, since it has no stripes to address.
void applySmoothing(renderSettings& s, bool smoothing, UINT smoothingType, int geometry,
                    int paramsMode) {
  s.aliased = !smoothing || paramsMode == DWRITE_RENDERING_MODE_ALIASED;
  s.clearType = !s.aliased && smoothingType == 2 /* FE_FONTSMOOTHINGCLEARTYPE */ && geometry != 0;
}

// Number of horizontal positions within a pixel at which a glyph is drawn. The order of the tests
// matters: modes 1 to 3 give a single position even with ClearType, and mode 4 gives 6 with
// sub-pixel ClearType but 8 without.
int phaseCount(int mode, bool subpixel, bool clearType) {
  if (mode == 1 || mode == 2 || mode == 3) return 1;
  if (subpixel && clearType) return 6;
  if (mode == 4) return 8;
  if (mode == 7) return 2;
  return 4;
}

// Turns a recommendation into a mode that CreateGlyphRunAnalysis can rasterise with. A failure or
// mode 0 gives {5, 0} and drops the grid fit, whereas mode 6 becomes 5 and keeps it; neither 0 nor
// 6 reaches analyzeAs from here.
std::pair<int, int> usableMode(HRESULT hr, int mode, int gridFit) {
  if (FAILED(hr) || mode == 0) return {5, 0};
  if (mode == 6) return {5, gridFit};
  return {mode, gridFit};
}

// Writes four bytes per pixel: three channels pulled towards their mean by level, then the mean
// itself. With 90, 120, 150 and level 0.5 the mean is 120 and the output 105, 120, 135, 120. Level
// 0 makes the channels equal and level 1 keeps them. The clamp keeps results between mean and
// input, so the casts to uint8_t cannot overflow.
void subpixelBytes(const uint8_t* rgb, size_t pixels, float level, bool bgr, uint8_t* out) {
  level = std::clamp(level, 0.0f, 1.0f);
  for (size_t i = 0; i < pixels; i++) {
    float c[3] = {float(rgb[3 * i]), float(rgb[3 * i + 1]), float(rgb[3 * i + 2])};
    // On a blue-first panel the outer samples change places. The mean, and so the fourth byte, is
    // the same either way.
    if (bgr) std::swap(c[0], c[2]);
    float m = (c[0] + c[1] + c[2]) / 3;
    for (int k = 0; k < 3; k++) out[4 * i + k] = uint8_t((c[k] - m) * level + m + 0.5f);
    out[4 * i + 3] = uint8_t(m + 0.5f);
  }
}

// Averages three samples in integers; the added 1 rounds to nearest. A sum of 301 gives 100 and
// 302 gives 101, and three times 255 still gives 255.
void greyBytes(const uint8_t* rgb, size_t pixels, uint8_t* out) {
  for (size_t i = 0; i < pixels; i++)
    out[i] = uint8_t((int(rgb[3 * i]) + rgb[3 * i + 1] + rgb[3 * i + 2] + 1) / 3);
}

// Paints the layers in list order, later ones on top, into one premultiplied image that covers the
// union of their rectangles. No layers, or a union of unreasonable size, gives an empty bitmap.
bitmap compositeLayers(const std::vector<colorLayer>& layers) {
  bitmap b;
  if (layers.empty()) return b;
  RECT u = layers[0].r;
  for (const colorLayer& l : layers) {
    u.left = std::min(u.left, l.r.left);
    u.top = std::min(u.top, l.r.top);
    u.right = std::max(u.right, l.r.right);
    u.bottom = std::max(u.bottom, l.r.bottom);
  }
  // The union needs its own test even though analyzeAs has tested each layer: two small layers far
  // apart can span a huge box.
  if (!sensibleBounds(u)) return b;
  b.left = u.left;
  b.top = u.top;
  b.w = u.right - u.left;
  b.h = u.bottom - u.top;
  b.color = true;
  b.pix.assign(size_t(b.w) * b.h * 4, 0);
  for (const colorLayer& l : layers) {
    int lw = l.r.right - l.r.left, lh = l.r.bottom - l.r.top;
    // A layer with fewer coverage bytes than its rectangle needs is left out, since the loops
    // below index the full rectangle.
    if (l.alpha.size() < size_t(lw) * lh) continue;
    float c[4];
    for (int k = 0; k < 4; k++) c[k] = std::clamp(l.color[k], 0.0f, 1.0f);
    for (int y = 0; y < lh; y++) {
      for (int x = 0; x < lw; x++) {
        // Opacity is glyph coverage times the colour's own alpha.
        float o = float(l.alpha[size_t(y) * lw + x]) / 255 * c[3];
        if (o == 0) continue;
        uint8_t* p = &b.pix[(size_t(y + l.r.top - u.top) * b.w + (x + l.r.left - u.left)) * 4];
        // Source-over with premultiplied colour. Opaque red at coverage 128 over nothing gives
        // 128, 0, 0 with alpha 128; opaque blue at coverage 128 on top of that gives 64, 0, 128
        // with alpha 192.
        for (int k = 0; k < 3; k++) p[k] = uint8_t(c[k] * o * 255 + float(p[k]) * (1 - o) + 0.5f);
        p[3] = uint8_t(255 * o + float(p[3]) * (1 - o) + 0.5f);
      }
    }
  }
  return b;
}

// Moves the image right by a fraction of a pixel, blending each column with its left neighbour.
// The image gains one column to hold what spills over, while left stays as it is: a single column
// of 200 moved by 0.25 becomes 150 and 50.
void shiftRight(bitmap& b, float f) {
  // Written as a negated range so that NaN is turned away as well as 0, 1 and anything outside.
  if (!(f > 0 && f < 1) || b.w <= 0 || b.h <= 0) return;
  const size_t bpp = b.color || b.subpixel ? 4 : 1;
  const size_t w = size_t(b.w), h = size_t(b.h);
  // The row pointers below assume a full image at this pixel size, so a shorter buffer is left
  // untouched.
  if (b.pix.size() < w * h * bpp) return;
  std::vector<uint8_t> out((w + 1) * h * bpp);
  for (size_t y = 0; y < h; y++) {
    const uint8_t* in = &b.pix[y * w * bpp];
    uint8_t* o = &out[y * (w + 1) * bpp];
    for (size_t x = 0; x <= w; x++)
      for (size_t k = 0; k < bpp; k++) {
        float here = x < w ? float(in[x * bpp + k]) : 0;
        float left = x > 0 ? float(in[(x - 1) * bpp + k]) : 0;
        o[x * bpp + k] = uint8_t(here * (1 - f) + left * f + 0.5f);
      }
  }
  b.pix = std::move(out);
  b.w++;
}

// Exact, case-sensitive match, so the name has to be the English one; isThin gets it from
// englishName.
bool thinFamily(std::wstring_view name) {
  static const wchar_t* const thin[] = {L"Rod",          L"Rod Transparent",
                                        L"Courier New",  L"Miriam Fixed",
                                        L"Fixed Miriam Transparent", L"Simplified Arabic Fixed"};
  for (const wchar_t* t : thin)
    if (name == t) return true;
  return false;
}

// Reads the system's text settings once. The flag is set before anything can fail, so a failure is
// not tried again and the defaults stay: no parameters, clear level 1. The other methods here rely
// on this having run before they look at rs_ or params_.
void dwrite::settings() {
  if (rs_.read) return;
  rs_.read = true;
  rs_.clearLevel = 1;
  if (FAILED(factory_->CreateRenderingParams(params_.put())) || !params_) {
    params_.reset();
    return;
  }
  rs_.haveParams = true;
  float gamma = params_->GetGamma();
  float enhanced = params_->GetEnhancedContrast();
  float grayscale = enhanced;
  // Greyscale text has a contrast of its own only where IDWriteRenderingParams1 exists; elsewhere
  // the general enhanced contrast serves for both.
  if (auto p1 = params_.as<IDWriteRenderingParams1>()) grayscale = p1->GetGrayscaleEnhancedContrast();
  rs_.clearLevel = params_->GetClearTypeLevel();
  int geometry = params_->GetPixelGeometry();
  rs_.text.GammaRatios = scene::GammaRatios(gamma);
  rs_.text.Contrast = grayscale;
  rs_.text.SubpixelContrast = enhanced;
  rs_.bgr = geometry == DWRITE_PIXEL_GEOMETRY_BGR;
  BOOL smoothing = FALSE;
  UINT type = 0;
  if (spiFn spi = systemParametersInfo()) {
    // A failed query counts as smoothing off, and so leads to aliased text. A failed type query
    // below only rules out ClearType.
    if (!spi(SPI_GETFONTSMOOTHING, 0, &smoothing, 0)) smoothing = FALSE;
    if (!spi(SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0)) type = 0;
  }
  applySmoothing(rs_, smoothing != FALSE, type, geometry, params_->GetRenderingMode());
}

// Aliased text gets default parameters, so no gamma or contrast from the system is applied to its
// coverage.
std::pair<scene::TextParams, bool> dwrite::textParams() {
  settings();
  if (rs_.aliased) return {{}, false};
  return {rs_.text, rs_.clearType};
}

// Picks the rendering mode and grid fit for a font at a scale, asking the newest face interface
// first and ending at {5, 0} when none can answer. It reads rs_ and params_ without loading them,
// so settings() must have run; positions and glyph both see to that.
std::pair<int, int> dwrite::mode(const Font& f, float scale) {
  if (rs_.aliased) return {1, 0};
  auto* face = reinterpret_cast<IDWriteFontFace*>(f.native);
  if (!face) return {5, 0};
  com<IDWriteFontFace> hold(face);
  // This reference belongs to hold, which gives it up on return; the count that keeps f.native
  // alive is not touched.
  face->AddRef();
  // DirectWrite counts 96 dots per inch as scale 1, so a scale of 1.5 asks for 144.
  float dpi = 96 * scale;
  // The wider mode enum is requested only with factory3_, because analyzeAs can pass its extra
  // value on only through that factory.
  if (factory3_) {
    if (auto f3 = hold.as<IDWriteFontFace3>()) {
      DWRITE_RENDERING_MODE1 m{};
      DWRITE_GRID_FIT_MODE g{};
      HRESULT hr = f3->GetRecommendedRenderingMode(f.Size, dpi, dpi, nullptr, FALSE,
                                                   DWRITE_OUTLINE_THRESHOLD_ANTIALIASED,
                                                   DWRITE_MEASURING_MODE_NATURAL, params_.get(),
                                                   &m, &g);
      return usableMode(hr, m, g);
    }
  }
  if (auto f2 = hold.as<IDWriteFontFace2>()) {
    DWRITE_RENDERING_MODE m{};
    DWRITE_GRID_FIT_MODE g{};
    HRESULT hr = f2->GetRecommendedRenderingMode(f.Size, dpi, dpi, nullptr, FALSE,
                                                 DWRITE_OUTLINE_THRESHOLD_ANTIALIASED,
                                                 DWRITE_MEASURING_MODE_NATURAL, params_.get(), &m,
                                                 &g);
    return usableMode(hr, m, g);
  }
  return {5, 0};
}

std::pair<int, bool> dwrite::positions(const Font& f, float scale, bool subpixel) {
  settings();
  return {phaseCount(mode(f, scale).first, subpixel, rs_.clearType), true};
}

// Puts the baseline on a whole pixel, so glyph images need phases only horizontally: 10.5 becomes
// 11 and -10.5 becomes -11.
float dwrite::baseline(float y) { return nearest(y); }

// Creates the analysis through the newest factory at hand and fills bounds for the texture that
// will be read. Null covers both failure and a glyph without ink, such as a space. The oldest
// factory takes neither grid fit nor antialias mode, so both are dropped there.
com<IDWriteGlyphRunAnalysis> dwrite::analyzeAs(const DWRITE_GLYPH_RUN& run, int renderingMode,
                                               int gridFit, bool clearType, float x, float y,
                                               RECT& bounds) {
  com<IDWriteGlyphRunAnalysis> a;
  HRESULT hr;
  auto aa = clearType ? DWRITE_TEXT_ANTIALIAS_MODE_CLEARTYPE : DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE;
  if (factory3_) {
    hr = factory3_->CreateGlyphRunAnalysis(&run, nullptr,
                                           static_cast<DWRITE_RENDERING_MODE1>(renderingMode),
                                           DWRITE_MEASURING_MODE_NATURAL,
                                           static_cast<DWRITE_GRID_FIT_MODE>(gridFit), aa, x, y,
                                           a.put());
  } else if (factory2_) {
    hr = factory2_->CreateGlyphRunAnalysis(&run, nullptr,
                                           static_cast<DWRITE_RENDERING_MODE>(renderingMode),
                                           DWRITE_MEASURING_MODE_NATURAL,
                                           static_cast<DWRITE_GRID_FIT_MODE>(gridFit), aa, x, y,
                                           a.put());
  } else {
    hr = factory_->CreateGlyphRunAnalysis(&run, 1.0f, nullptr,
                                          static_cast<DWRITE_RENDERING_MODE>(renderingMode),
                                          DWRITE_MEASURING_MODE_NATURAL, x, y, a.put());
  }
  if (FAILED(hr) || !a) return {};
  // Bounds belong to one texture type, so this choice must agree with the one alpha and subpixels
  // make when they fetch the pixels. Change them together, or a glyph may come back empty.
  auto texture = renderingMode == 1 || (factory2_ && !clearType) ? DWRITE_TEXTURE_ALIASED_1x1
                                                                  : DWRITE_TEXTURE_CLEARTYPE_3x1;
  if (FAILED(a->GetAlphaTextureBounds(texture, &bounds)) || bounds.left >= bounds.right ||
      bounds.top >= bounds.bottom || !sensibleBounds(bounds))
    return {};
  return a;
}

// Fetches one coverage byte per pixel. Where greyscale analysis is not to be had and text is not
// aliased, it reads the three-sample texture and averages it. The returned vector has full size
// even on failure, so callers must go by ok.
std::vector<uint8_t> dwrite::alpha(IDWriteGlyphRunAnalysis* a, const RECT& r, bool& ok) {
  size_t n = size_t(r.right - r.left) * size_t(r.bottom - r.top);
  std::vector<uint8_t> out(n);
  ok = false;
  if (factory2_ || rs_.aliased) {
    ok = SUCCEEDED(a->CreateAlphaTexture(DWRITE_TEXTURE_ALIASED_1x1, &r, out.data(), UINT32(n)));
    return out;
  }
  // The scratch buffer only grows and is shared with subpixels, so its content lasts until the
  // next fetch. A 10 by 12 glyph needs 360 bytes of it.
  if (scratchBytes_.size() < 3 * n) scratchBytes_.resize(3 * n);
  if (FAILED(a->CreateAlphaTexture(DWRITE_TEXTURE_CLEARTYPE_3x1, &r, scratchBytes_.data(),
                                   UINT32(3 * n))))
    return out;
  greyBytes(scratchBytes_.data(), n, out.data());
  ok = true;
  return out;
}

// Fetches the three-sample texture and expands it to four bytes per pixel. Unlike alpha, it
// returns an empty vector on failure.
std::vector<uint8_t> dwrite::subpixels(IDWriteGlyphRunAnalysis* a, const RECT& r, bool& ok) {
  size_t n = size_t(r.right - r.left) * size_t(r.bottom - r.top);
  std::vector<uint8_t> out;
  ok = false;
  if (scratchBytes_.size() < 3 * n) scratchBytes_.resize(3 * n);
  if (FAILED(a->CreateAlphaTexture(DWRITE_TEXTURE_CLEARTYPE_3x1, &r, scratchBytes_.data(),
                                   UINT32(3 * n))))
    return out;
  out.resize(4 * n);
  subpixelBytes(scratchBytes_.data(), n, rs_.clearLevel, rs_.bgr, out.data());
  ok = true;
  return out;
}

// Returns false when DirectWrite offers no colour layers for the glyph, and the caller then draws
// it as plain coverage. True means the colour path has handled it, even if the image came out
// empty.
bool dwrite::colorGlyph(const DWRITE_GLYPH_RUN& run, float x, bitmap& out) {
  if (!factory2_) return false;
  com<IDWriteColorGlyphRunEnumerator> e;
  HRESULT hr = factory2_->TranslateColorGlyphRun(x, 0, &run, nullptr,
                                                 DWRITE_MEASURING_MODE_NATURAL, nullptr, 0,
                                                 e.put());
  if (FAILED(hr) || !e) return false;
  std::vector<colorLayer> layers;
  for (;;) {
    BOOL more = FALSE;
    if (FAILED(e->MoveNext(&more)) || !more) break;
    const DWRITE_COLOR_GLYPH_RUN* cr = nullptr;
    if (FAILED(e->GetCurrentRun(&cr)) || !cr) break;
    RECT r{};
    // Layers are drawn in greyscale or aliased, not in ClearType, because compositeLayers expects
    // a single coverage byte per pixel. The origin comes from the run itself, as DirectWrite may
    // place layers apart.
    auto a = analyzeAs(cr->glyphRun, rs_.aliased ? 1 : 5, 0, false, cr->baselineOriginX,
                       cr->baselineOriginY, r);
    // A layer without ink or with a failed analysis is dropped, and the remaining ones still make
    // up the glyph.
    if (!a) continue;
    bool ok = false;
    colorLayer l;
    l.alpha = alpha(a.get(), r, ok);
    if (!ok) continue;
    l.r = r;
    // Index 0xFFFF marks a layer that has no palette colour; it keeps the default colour of
    // colorLayer.
    if (cr->paletteIndex != 0xFFFF) {
      l.color[0] = cr->runColor.r;
      l.color[1] = cr->runColor.g;
      l.color[2] = cr->runColor.b;
      l.color[3] = cr->runColor.a;
    }
    layers.push_back(std::move(l));
  }
  out = compositeLayers(layers);
  return true;
}

// Caches the answer by face pointer. The entry holds a reference to the face, so its address
// cannot be reused by another face while the entry exists.
bool dwrite::isColor(IDWriteFontFace* face) {
  if (auto it = color_.find(face); it != color_.end()) return it->second.second;
  com<IDWriteFontFace> hold(face);
  face->AddRef();
  bool c = false;
  if (auto f2 = hold.as<IDWriteFontFace2>()) c = f2->IsColorFont() != FALSE;
  color_[face] = {std::move(hold), c};
  return c;
}

// Cached like isColor. The family is looked up in the system collection, so a face that does not
// belong to it, such as an application font, comes out as not thin, and that answer is cached too.
bool dwrite::isThin(IDWriteFontFace* face) {
  if (auto it = thin_.find(face); it != thin_.end()) return it->second.second;
  com<IDWriteFontFace> hold(face);
  face->AddRef();
  bool t = false;
  com<IDWriteFont> f;
  com<IDWriteFontFamily> fam;
  com<IDWriteLocalizedStrings> names;
  if (SUCCEEDED(system_->GetFontFromFontFace(face, f.put())) && f &&
      SUCCEEDED(f->GetFontFamily(fam.put())) && fam &&
      SUCCEEDED(fam->GetFamilyNames(names.put())) && names)
    t = thinFamily(englishName(names.get()));
  thin_[face] = {std::move(hold), t};
  return t;
}

// Draws one glyph with its origin phase pixels to the right of a whole pixel. A colour image is
// tried first, then coverage or ClearType. Without a face, a usable size or any ink, the result is
// an empty bitmap.
bitmap dwrite::glyph(const Font& f, uint32_t id, float scale, float phase, Shade, bool subpixel) {
  settings();
  bitmap b;
  auto* face = reinterpret_cast<IDWriteFontFace*>(f.native);
  float em = f.Size * scale;
  // The negated comparison catches a NaN size along with zero and negative ones.
  if (!face || !(em > 0) || !std::isfinite(em) || !std::isfinite(phase)) return b;
  UINT16 index = static_cast<UINT16>(id & 0xFFFF);
  // The run holds a single glyph, so its advance moves nothing and may be zero.
  FLOAT advance = 0;
  DWRITE_GLYPH_RUN run{face, em, 1, &index, &advance, nullptr, FALSE, 0};
  if (isColor(face) && colorGlyph(run, phase, b)) {
    // fractions_ has three states: not yet known, true when analyses honour a fractional origin,
    // false when they ignore it. This path does not find out by itself; it shifts only after a
    // plain glyph has settled the question as false.
    if (phase > 0 && fractions_ == false) shiftRight(b, phase);
    return b;
  }
  b = {};
  auto [rm, gm] = mode(f, scale);
  bool ct = subpixel && rs_.clearType;
  auto draw = [&](float x) {
    bitmap out;
    RECT r{};
    auto a = analyzeAs(run, rm, gm, ct, x, 0, r);
    if (!a) return out;
    bool ok = false;
    std::vector<uint8_t> pix = ct ? subpixels(a.get(), r, ok) : alpha(a.get(), r, ok);
    if (!ok) return out;
    out.left = r.left;
    out.top = r.top;
    out.w = r.right - r.left;
    out.h = r.bottom - r.top;
    out.pix = std::move(pix);
    out.subpixel = ct;
    return out;
  };
  b = draw(phase);
  // Wine's analyses draw every glyph at the whole pixel below its origin, so the phases the
  // layout's fractional pens ask for all came out alike, and small text stood unevenly spaced
  // ("Merm aid"): there the image is moved by its phase here.
  if (phase > 0 && b.w > 0 && !fractions_) {
    // Compares the glyph at half a pixel with the one at zero. Any difference in place, width or
    // pixels proves that fractions count. If either image is empty nothing is concluded, and the
    // next glyph with a phase tries again.
    bitmap half = draw(0.5f), whole = draw(0);
    if (half.w > 0 && whole.w > 0)
      fractions_ = half.left != whole.left || half.w != whole.w || half.pix != whole.pix;
  }
  // Comes after the probe, so the very glyph that settled the question is moved as well.
  if (phase > 0 && fractions_ == false) shiftRight(b, phase);
  return b;
}

std::vector<Stroke> dwrite::decorate(const decoRange& d) { return decorateByFont(d); }

}  // namespace vexo::text
