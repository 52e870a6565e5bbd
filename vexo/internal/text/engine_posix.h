// The native build's text engine: fontconfig finds the project's fonts and the fallback order,
// HarfBuzz shapes, FriBidi orders bidirectional text, FreeType draws the glyphs. It keeps the
// engine contract the way the Windows engine does: family lists with generic names, fallback
// per grapheme, application fonts from memory under aliases, grey, three-channel and colour
// glyph images with sub-pixel phases.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "vexo/internal/text/engine.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_blob_t hb_blob_t;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;
typedef struct _FcConfig FcConfig;
typedef struct _FcFontSet FcFontSet;

namespace vexo::text::ft {

// The fonts the project installs (fonts-dejavu-core, fonts-noto-core, fonts-noto-cjk,
// fonts-noto-color-emoji), and nothing else of the machine, so that layouts are the same on
// every developer's machine and in CI.
inline constexpr const char* kFontDirs[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/noto",
    "/usr/share/fonts/opentype/noto",
};

// One font file face, loaded once and kept for the engine's life.
struct face {
  hb_blob_t* blob = nullptr;  // the file's bytes (mapped, or a copy of registered bytes)
  hb_face_t* hb = nullptr;
  hb_font_t* font = nullptr;  // scaled to font units
  FT_Face ft = nullptr;
  std::string family;  // English family name
  int weight = 400;
  bool italic = false;
  bool color = false;       // colour layers or colour bitmaps
  bool bitmapOnly = false;  // colour bitmaps without outlines: drawn from the best strike
  bool monospaced = false;
  bool custom = false;
  unsigned upem = 1000;
  bool covers(char32_t r) const;
};

// What fontconfig says about a font of the project's set.
struct faceRef {
  std::string file;
  int index = 0;
  int weight = 400;
  bool italic = false;
};

// The fallback order for one style: the list's own families, then fontconfig's sorted set.
struct chain {
  std::vector<face*> first;  // primary face, then the other listed families
  FcFontSet* sorted = nullptr;
  std::vector<face*> loaded;  // sorted's faces, loaded on demand (null: not loaded yet)
  std::vector<char> colorAt;  // whether sorted's font i has colour
  std::unordered_map<uint64_t, face*> byRune;  // rune << 1 | emoji → face
};

class engine final : public text::engine, public fontForgetter {
 public:
  ~engine() override;
  // An engine over the fonts of these folders; an error when they hold none.
  static base::Result<std::unique_ptr<engine>> make(std::span<const std::string> dirs);
  // An engine over the fonts a fontconfig file lists, and no others.
  static base::Result<std::unique_ptr<engine>> makeFromFile(const std::string& file);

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
  int fontCount() override { return static_cast<int>(fonts_.size()); }
  void forgetFonts() override { fonts_.clear(); }

  // The resolved family of a family list: (name, custom).
  std::pair<std::string, bool> family(std::string_view list);
  face* faceFor(const Style& s);
  std::shared_ptr<const Font> fontOf(face* f, float size);
  chain& chainFor(const Style& s, const std::string& lang);
  // The face that draws a grapheme of a style's chain.
  face* pick(chain& c, std::span<const char32_t> grapheme);
  // pick with the grapheme's emoji presentation given, for its first rune alone too.
  face* pickIn(chain& c, std::span<const char32_t> grapheme, bool emoji);

 private:
  engine() = default;
  // The engine over what parse loads into a new configuration; where names it in errors.
  static base::Result<std::unique_ptr<engine>> open(const std::function<bool(FcConfig*)>& parse,
                                                    const std::string& where);
  bool hasSystem(const std::string& name);
  void dropChains();
  face* load(const std::string& file, int index);
  face* matchFace(const std::string& family, bool custom, int weight, bool italic);
  face* sortedFace(chain& c, size_t i);

  FT_Library lib_ = nullptr;
  FcConfig* config_ = nullptr;
  hb_buffer_t* buf_ = nullptr;
  // lower-case family name → canonical name and its faces in the project's set
  std::unordered_map<std::string, std::pair<std::string, std::vector<faceRef>>> system_;
  std::map<std::pair<std::string, int>, std::unique_ptr<face>> files_;
  // Registered fonts.
  std::vector<std::unique_ptr<face>> customFaces_;
  std::unordered_map<std::string, std::string> aliases_;  // lower-case name → family
  std::vector<std::string> names_;
  std::map<std::tuple<std::string, bool, int, bool>, face*> faces_;
  std::map<std::pair<face*, float>, std::shared_ptr<const Font>> fonts_;
  std::map<std::tuple<std::string, int, bool, std::string>, std::unique_ptr<chain>> chains_;
  std::vector<uint8_t> scratchPix_;
  shapeScratch scratch_;
};

}  // namespace vexo::text::ft
