// The DirectWrite engine of the windows build: the shaping engine that lays text out, resolves
// fonts and fallback, rasterises glyphs and registers application fonts through DirectWrite.
// Only the windows build's own files include this header.
#pragma once

// Before the system headers, whose macros (IN, OUT, …) would clash with its names.
#include "vexo/base/unicode.h"
#include "vexo/base/utf16.h"

#include <windows.h>

#include <dwrite.h>
#include <dwrite_1.h>
#include <dwrite_2.h>
#include <dwrite_3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/text/engine.h"

namespace vexo::text {

// Holds one counted reference of a COM object and releases it when it goes.
template <typename T>
class com {
 public:
  com() = default;
  explicit com(T* p) : p_(p) {}  // adopts the reference
  com(const com& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  com(com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  com& operator=(com o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~com() { reset(); }

  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The slot an out-parameter writes a new reference into; drops the old one first.
  T** put() {
    reset();
    return &p_;
  }
  // QueryInterface; empty when the object does not offer U.
  template <typename U>
  com<U> as() const {
    com<U> out;
    if (p_ && FAILED(p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out.put()))))
      out.reset();
    return out;
  }

 private:
  T* p_ = nullptr;
};

// "<call> failed (HRESULT 0x…)".
base::Error hresultError(std::string_view call, HRESULT hr);

// The system directory, or C:\Windows\System32 when the system reports none or one longer
// than the buffer. n is what GetSystemDirectoryW returned into a 260-unit buffer.
std::wstring systemDirFrom(UINT n, const wchar_t* buf);
std::wstring systemDir();
// A system library loaded by its full path in the system directory; null when missing.
HMODULE systemLibrary(const wchar_t* name);

// The rendering settings that decide how glyphs are drawn, and the pure steps that use them.
struct renderSettings {
  bool read = false;
  bool haveParams = false;
  scene::TextParams text;
  bool clearType = false;
  bool bgr = false;
  float clearLevel = 1;
  bool aliased = false;
};
// aliased and clearType from the system's smoothing switch, its smoothing type, the pixel
// geometry and the rendering mode of the system's rendering parameters.
void applySmoothing(renderSettings& s, bool smoothing, UINT smoothingType, int geometry,
                    int paramsMode);
int phaseCount(int mode, bool subpixel, bool clearType);
// The recommended (rendering, grid-fit) pair as the engine uses it.
std::pair<int, int> usableMode(HRESULT hr, int mode, int gridFit);
// Three-channel coverage (w × h × 3, screen order unless bgr) into four bytes per pixel.
void subpixelBytes(const uint8_t* rgb, size_t pixels, float level, bool bgr, uint8_t* out);
// Three-channel coverage into one byte per pixel.
void greyBytes(const uint8_t* rgb, size_t pixels, uint8_t* out);

struct colorLayer {
  RECT r{};
  std::vector<uint8_t> alpha;
  float color[4] = {0, 0, 0, 1};
};
// Composites the layers in order into a premultiplied RGBA image over their union.
bitmap compositeLayers(const std::vector<colorLayer>& layers);
// Moves an image drawn at a whole pixel right by the fraction f (0 ≤ f < 1), one pixel wider,
// each pixel's bytes shared between it and its right neighbour as its ink spreads over them.
void shiftRight(bitmap& b, float f);

// Whether an English family name belongs to the thin families.
bool thinFamily(std::wstring_view name);

class dwrite final : public engine, public fontForgetter {
 public:
  // The engine, or the error of the call that failed.
  static base::Result<std::unique_ptr<dwrite>> create();
  ~dwrite() override;

  // engine
  std::vector<FontFamily> appFamilies() override;
  float baseline(float y) override;
  std::vector<Stroke> decorate(const decoRange& r) override;
  std::shared_ptr<const Font> font(const Style& key) override;
  bitmap glyph(const Font& f, uint32_t id, float scale, float phase, Shade shade,
               bool subpixel) override;
  bool join() override { return false; }
  std::pair<int, bool> positions(const Font& f, float scale, bool subpixel) override;
  base::Result<void> registerFont(std::span<const uint8_t> data, std::string_view alias) override;
  void resetScratch() override { scratch_.resetScratch(); }
  std::vector<shapedLine> shape(std::span<const char32_t> runes, const Style& style,
                                std::span<const Span> spans, float width, bool rtl,
                                bool noBreakWords) override;
  std::function<std::vector<FontFamily>()> systemFamilies() override;
  std::pair<scene::TextParams, bool> textParams() override;

  // fontForgetter
  int fontCount() override { return static_cast<int>(fonts_.size()); }
  void forgetFonts() override { fonts_.clear(); }

  // For tests: what the engine found and resolved.
  bool hasFactory2() const { return bool(factory2_); }
  bool hasFactory5() const { return bool(factory5_); }
  std::pair<std::string, bool> family(const std::string& list);
  const renderSettings& settingsForTest() {
    settings();
    return rs_;
  }
  // Replaces the rendering settings as if the system had reported these.
  void setSettingsForTest(const renderSettings& s) { rs_ = s; }
  size_t formatCount() const { return formats_.size(); }
  IDWriteTextFormat* format(const Style& s);
  IDWriteFontFallback* fallback(const std::string& list);
  int fallbackCalls() const { return fallbackCalls_; }
  // The installed families asked after the system's own fallback (symbols, arrows and emoji
  // that it maps to fonts lacking them, as Wine's does to Tahoma), with what each holds.
  struct lastResort {
    std::string name;
    std::vector<DWRITE_UNICODE_RANGE> ranges;
  };
  const std::vector<lastResort>& lastResorts();

 private:
  dwrite() = default;

  struct formatKey {
    std::string list, family;
    bool custom = false;
    int64_t weight = 400;
    bool italic = false;
    float size = 14;
    std::string lang;
    auto tie() const { return std::tie(list, family, custom, weight, italic, size, lang); }
    bool operator<(const formatKey& o) const { return tie() < o.tie(); }
  };
  struct faceKey {
    std::string family;
    bool custom = false;
    int64_t weight = 400;
    bool italic = false;
    auto tie() const { return std::tie(family, custom, weight, italic); }
    bool operator<(const faceKey& o) const { return tie() < o.tie(); }
  };

  bool hasSystem(const std::string& name);
  std::wstring localeName(const std::string& tag);
  com<IDWriteFontFace> matchFace(IDWriteFontCollection* c, const std::string& name,
                                 int64_t weight, bool italic);
  std::shared_ptr<const Font> fontOf(IDWriteFontFace* face, float size);
  // The collection of files; on failure err, and the failing HRESULT in *failed.
  com<IDWriteFontCollection1> newCollection(const std::vector<com<IDWriteFontFile>>& files,
                                            base::Error& err, HRESULT* failed = nullptr);

  // Shaping.
  void typeset(IDWriteTextLayout* l, std::span<const Span> spans,
               std::span<const char32_t> runes, const Style& style,
               const std::vector<uint32_t>& starts);
  void spacing(IDWriteTextLayout* l, DWRITE_TEXT_RANGE r, float letterSpacing);
  void typography(IDWriteTextLayout* l, const std::string& features, DWRITE_TEXT_RANGE r);

  // Rasterisation.
  void settings();
  std::pair<int, int> mode(const Font& f, float scale);
  com<IDWriteGlyphRunAnalysis> analyzeAs(const DWRITE_GLYPH_RUN& run, int renderingMode,
                                         int gridFit, bool clearType, float x, float y,
                                         RECT& bounds);
  std::vector<uint8_t> alpha(IDWriteGlyphRunAnalysis* a, const RECT& r, bool& ok);
  std::vector<uint8_t> subpixels(IDWriteGlyphRunAnalysis* a, const RECT& r, bool& ok);
  bool colorGlyph(const DWRITE_GLYPH_RUN& run, float x, bitmap& out);
  bool isColor(IDWriteFontFace* face);
  bool isThin(IDWriteFontFace* face);

  shapeScratch scratch_;
  com<IDWriteFactory> factory_;
  com<IDWriteFactory2> factory2_;
  com<IDWriteFactory3> factory3_;
  com<IDWriteFactory5> factory5_;
  com<IDWriteFontCollection> system_;
  std::wstring locale_;
  std::unordered_map<std::string, bool> exists_;
  std::map<formatKey, com<IDWriteTextFormat>> formats_;
  std::unordered_map<std::string, com<IDWriteFontFallback>> fallbacks_;
  std::map<faceKey, com<IDWriteFontFace>> faces_;
  std::map<std::pair<IDWriteFontFace*, float>, std::shared_ptr<const Font>> fonts_;
  // Per face; each entry holds a reference, so a face's address is never reused for another
  // face while its answer is cached.
  std::unordered_map<IDWriteFontFace*, std::pair<com<IDWriteFontFace>, bool>> color_, thin_;
  com<IDWriteRenderingParams> params_;
  renderSettings rs_;
  com<IDWriteInMemoryFontFileLoader> loader_;
  std::vector<com<IDWriteFontFile>> files_;
  com<IDWriteFontCollection1> custom_;
  std::unordered_map<std::string, std::string> aliases_;
  std::vector<std::string> names_;
  std::vector<uint8_t> scratchBytes_;
  int fallbackCalls_ = 0;
  std::optional<std::vector<lastResort>> lastResorts_;
  // Whether glyph analyses place a glyph at a fractional origin, learnt from the first glyph
  // drawn at one: Wine's do not.
  std::optional<bool> fractions_;
  bool wine_ = false;
};

// Family names of a collection in English (else their first name), in collection order, with
// whether each family's regular face is monospaced.
std::vector<FontFamily> collectionFamilies(IDWriteFontCollection* c);
std::vector<std::string> familyNames(IDWriteFontCollection* c);
std::wstring englishName(IDWriteLocalizedStrings* s);

std::wstring wideOf(std::string_view s);
std::string narrowOf(std::wstring_view s);

}  // namespace vexo::text
