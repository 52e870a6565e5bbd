/*
 * Finds fonts and draws glyphs with fontconfig, FreeType and HarfBuzz. open indexes the installed
 * faces by lower-case family, and registerFont adds the caller's own beside them. A style goes
 * through family and matchFace to a face, then through fontOf to sized metrics, whose native field
 * leads glyph back to that face. Text that may need fallback goes through chainFor and pick
 * instead. Answers are kept in the engine's maps, so registerFont has to drop those that new names
 * could change. Faces are handed out as raw pointers and stay owned by the engine.
 */
#include "vexo/internal/text/engine_posix.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include FT_LCD_FILTER_H
#include FT_TRUETYPE_TABLES_H
#include <harfbuzz/hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/ranges.h>

#include "vexo/base/unicode.h"
#include "vexo/internal/scene/color.h"

namespace vexo::text {

// An empty FONTCONFIG_FILE counts as unset. Either way the concrete engine is moved into a pointer
// to the base type, and an error from making it is passed on unchanged.
base::Result<std::unique_ptr<engine>> newPlatformEngine() {
  // A font set of the caller's own (the tests' set, which no other package's fonts can join)
  // takes the place of the project's folders.
  if (const char* file = std::getenv("FONTCONFIG_FILE"); file != nullptr && *file != 0) {
    auto e = ft::engine::makeFromFile(file);
    if (!e) return base::Fail(e.error());
    return std::unique_ptr<engine>(std::move(*e));
  }
  // Never destroyed: a preload on the task pool may still be making the engine while the
  // process exits.
  static const auto* dirs = new std::vector<std::string>(std::begin(ft::kFontDirs), std::end(ft::kFontDirs));
  auto e = ft::engine::make(*dirs);
  if (!e) return base::Fail(e.error());
  return std::unique_ptr<engine>(std::move(*e));
}

namespace ft {
namespace {

// Generic names to the project's families, in order of preference.
// Never destroyed: font work on the task pool may outlive the exit.
const std::vector<std::string>& genericFamilies(const std::string& g) {
  static const auto* table = new std::map<std::string, std::vector<std::string>>{
      {"system-ui", {"Noto Sans", "DejaVu Sans"}},
      {"sans-serif", {"Noto Sans", "DejaVu Sans"}},
      {"serif", {"Noto Serif", "DejaVu Serif"}},
      {"monospace", {"DejaVu Sans Mono", "Noto Sans Mono"}},
  };
  // Unknown names share this one empty list, so the returned reference stays valid for the whole
  // process.
  static const auto* none = new std::vector<std::string>();
  auto it = table->find(g);
  return it == table->end() ? *none : it->second;
}

// Zero and negative weights mean "not set" and become 400; large ones are capped, so 1200 becomes
// 999.
int normWeight(int64_t w) { return w <= 0 ? 400 : static_cast<int>(std::min<int64_t>(w, 999)); }
// Zero, negative and NaN sizes all fail the comparison and become 14.
float normSize(float s) { return s > 0 ? s : 14; }

// CSS font matching among weights: the distance of a face's weight from the one asked for.
int weightDistance(int want, int have) {
  if (have == want) return 0;
  // From 400 to 500 the search goes up to 500 first, then down, then above 500. The steps of 1000
  // keep these groups apart: for 400 asked, a 500 face scores 100, a 300 face 1100 and a 700 face
  // 2300.
  if (want >= 400 && want <= 500) {
    if (have > want && have <= 500) return have - want;
    if (have < want) return 1000 + want - have;
    return 2000 + have - want;
  }
  // Light requests prefer lighter faces: for 300 asked, 200 scores 100 and 400 scores 1100.
  if (want < 400) return have < want ? want - have : 1000 + have - want;
  // Heavy requests prefer heavier faces: for 600 asked, 700 scores 100 and 500 scores 1100.
  return have > want ? have - want : 1000 + want - have;
}

// Fontconfig has its own weight scale, on which regular is 80 and bold is 200; these become 400
// and 700.
int fcWeightToCSS(int fc) { return FcWeightToOpenType(fc); }

// The English name among a pattern's values of object (FC_FAMILY) and its language object.
std::string englishOf(FcPattern* p, const char* object, const char* langObject) {
  FcChar8* first = nullptr;
  // Value i of the language object belongs to name i, so both are read with one index. Without an
  // English entry the first name is used, and without any name the result is empty. The strings
  // belong to the pattern, which is why a copy is returned.
  for (int i = 0;; i++) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(p, object, i, &name) != FcResultMatch) break;
    if (!first) first = name;
    FcChar8* lang = nullptr;
    if (FcPatternGetString(p, langObject, i, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "en") == 0)
      return reinterpret_cast<const char*>(name);
  }
  return first ? reinterpret_cast<const char*>(first) : "";
}

// HarfBuzz calls this when the last reference to a registered font's blob goes, which frees the
// copy that registerFont made.
void destroyBytes(void* p) { delete static_cast<std::vector<uint8_t>*>(p); }

// Folder names go into the XML that make builds as element text. A bare ampersand or angle bracket
// there would make the whole configuration fail to parse. Quotes need no escape outside
// attributes.
std::string xmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Glyph 0 is the "missing" glyph, so a character map entry that leads to it does not count as
// coverage.
bool face::covers(char32_t r) const {
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(font, r, &g) && g != 0;
}

// The order matters. Chains go first, while the configuration their sorted sets came from still
// exists. Faces go before the FreeType library, since FT_Done_FreeType would destroy them itself
// and leave FT_Done_Face a dead pointer.
engine::~engine() {
  dropChains();
  auto drop = [](face& f) {
    // The FreeType face reads the blob's memory without holding a reference to it, so it is closed
    // before the blob is released.
    if (f.ft) FT_Done_Face(f.ft);
    hb_font_destroy(f.font);
    hb_face_destroy(f.hb);
    hb_blob_destroy(f.blob);
  };
  for (auto& [k, f] : files_) drop(*f);
  for (auto& f : customFaces_) drop(*f);
  if (buf_) hb_buffer_destroy(buf_);
  if (config_) FcConfigDestroy(config_);
  if (lib_) FT_Done_FreeType(lib_);
}

// Builds a small fontconfig document in memory that names just the given folders, so the system's
// own font folders and rules play no part. The cache folders let fontconfig reuse earlier scans.
// open calls the lambda before it returns, so capturing conf by reference is enough.
base::Result<std::unique_ptr<engine>> engine::make(std::span<const std::string> dirs) {
  std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
  for (const std::string& d : dirs) conf += "<dir>" + xmlEscape(d) + "</dir>\n";
  conf +=
      "<cachedir>/var/cache/fontconfig</cachedir>\n"
      "<cachedir prefix=\"xdg\">fontconfig</cachedir>\n</fontconfig>\n";
  return open(
      [&](FcConfig* c) {
        return FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(conf.c_str()),
                                              FcFalse) != FcFalse;
      },
      fmt::format("{}", fmt::join(dirs, ", ")));
}

// Loads the caller's configuration file instead of a built one; the file name also serves as the
// place named in error messages.
base::Result<std::unique_ptr<engine>> engine::makeFromFile(const std::string& file) {
  return open(
      [&](FcConfig* c) {
        return FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) !=
               FcFalse;
      },
      file);
}

// Shared second half of make and makeFromFile: parse fills a new configuration, then the fonts it
// finds are indexed into system_. The engine is owned from the start, so an early return releases
// through the destructor whatever was already created. A configuration that yields no usable face
// is an error, not an empty engine.
base::Result<std::unique_ptr<engine>> engine::open(const std::function<bool(FcConfig*)>& parse,
                                                   const std::string& where) {
  std::unique_ptr<engine> e(new engine());
  if (FT_Init_FreeType(&e->lib_) != 0)
    return base::Fail(base::NewError("cannot start FreeType"));
  // A filter that keeps three-channel images free of colour noise; a FreeType built without
  // it still draws them (with its own filtering).
  FT_Library_SetLcdFilter(e->lib_, FT_LCD_FILTER_DEFAULT);
  e->buf_ = hb_buffer_create();

  // The configuration is private to this engine and is never made fontconfig's current one, so it
  // must be passed to the calls that need it.
  e->config_ = FcConfigCreate();
  if (!e->config_ || !parse(e->config_) || !FcConfigBuildFonts(e->config_))
    return base::Fail(base::Errorf("cannot read the font configuration {}", where));

  FcPattern* all = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                     FC_VARIABLE, nullptr);
  FcFontSet* set = FcFontList(e->config_, all, os);
  FcObjectSetDestroy(os);
  FcPatternDestroy(all);
  if (set) {
    for (int i = 0; i < set->nfont; i++) {
      FcPattern* p = set->fonts[i];
      FcChar8* file = nullptr;
      int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcBool variable = FcFalse;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      FcPatternGetBool(p, FC_VARIABLE, 0, &variable);
      // The upper 16 bits of a fontconfig index name an instance of a variable font. Such entries
      // are left out of system_, so the indexes kept here are plain face numbers.
      if (variable || (index >> 16) != 0) continue;  // whole faces only
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      faceRef ref{reinterpret_cast<const char*>(file), index, fcWeightToCSS(weight),
                  slant != FC_SLANT_ROMAN};
      // A face may carry several family names, such as localised ones. It is filed under each, so
      // any of them finds it.
      for (int k = 0;; k++) {
        FcChar8* fam = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, k, &fam) != FcResultMatch) break;
        std::string name = reinterpret_cast<const char*>(fam);
        auto& entry = e->system_[base::ToLower(name)];
        // The key is lower case for lookups; the first spelling seen is kept as the one that
        // family returns.
        if (entry.first.empty()) entry.first = name;
        entry.second.push_back(ref);
      }
    }
    FcFontSetDestroy(set);
  }
  if (e->system_.empty())
    return base::Fail(base::Errorf("no fonts in {}", where));
  // matchFace keeps the first of equal scores, so sorting by file and index makes its choice
  // independent of the order in which fontconfig lists the fonts.
  for (auto& [k, v] : e->system_)
    std::sort(v.second.begin(), v.second.end(), [](const faceRef& a, const faceRef& b) {
      return std::tie(a.file, a.index) < std::tie(b.file, b.index);
    });
  return e;
}

// Chains are referred to by reference, so no chain& from chainFor may be used after this call. The
// faces they point to live on in files_ and customFaces_.
void engine::dropChains() {
  for (auto& [k, c] : chains_)
    if (c->sorted) FcFontSetDestroy(c->sorted);
  chains_.clear();
}

bool engine::hasSystem(const std::string& name) {
  return system_.count(base::ToLower(name)) > 0;
}

// Turns a CSS-like family list into one family name and a flag telling whether it is a registered
// font. The flag decides which table matchFace searches.
std::pair<std::string, bool> engine::family(std::string_view list) {
  return resolveFamily(list, aliases_, genericFamilies,
                       [this](const std::string& name) -> std::optional<std::string> {
                         // Checking first also keeps system_[...] from inserting an empty entry,
                         // which would make hasSystem report the unknown name as present from then
                         // on.
                         if (!hasSystem(name)) return std::nullopt;
                         return system_[base::ToLower(name)].first;
                       },
                       genericFamilies("system-ui").front());
}

// Opens a system face once per file and index and returns the same pointer after that. Style
// matching and fallback therefore share faces, and chainFor can spot duplicates by comparing
// pointers.
face* engine::load(const std::string& file, int index) {
  auto& slot = files_[{file, index}];
  if (slot) return slot.get();
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
  if (!blob) return nullptr;
  auto f = std::make_unique<face>();
  f->blob = blob;
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  if (FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte*>(data), len, index, &f->ft) != 0) {
    hb_blob_destroy(blob);
    files_.erase({file, index});
    return nullptr;
  }
  f->hb = hb_face_create(blob, static_cast<unsigned>(index));
  // fontOf divides by upem, so it is kept at 1 or more.
  f->upem = std::max(1u, hb_face_get_upem(f->hb));
  f->font = hb_font_create(f->hb);
  // With the scale equal to the units per em, HarfBuzz reports positions in font units, and sizes
  // can be applied afterwards.
  hb_font_set_scale(f->font, static_cast<int>(f->upem), static_cast<int>(f->upem));
  f->color = FT_HAS_COLOR(f->ft);
  f->bitmapOnly = !FT_IS_SCALABLE(f->ft);
  f->monospaced = FT_IS_FIXED_WIDTH(f->ft);
  f->family = f->ft->family_name ? f->ft->family_name : "";
  f->italic = (f->ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  // The style flag only tells bold from not bold. The OS/2 table, when present with a class from 1
  // to 1000, gives the finer weight and replaces this guess.
  f->weight = (f->ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->ft, FT_SFNT_OS2)))
    if (os2->version != 0xFFFF && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
      f->weight = os2->usWeightClass;
  slot = std::move(f);
  return slot.get();
}

// Picks the face of one family nearest to the wanted weight and slant, or null when the family is
// unknown. Registered faces are already open; of the system faces only the winner is loaded.
face* engine::matchFace(const std::string& fam, bool custom, int weight, bool italic) {
  // Weight distances stay below 3000, so the 10000 for a wrong slant always outweighs them: for
  // italic 400, an italic 900 face (2500) beats an upright 400 face (10000).
  auto score = [&](int w, bool it) { return (it == italic ? 0 : 10000) + weightDistance(weight, w); };
  if (custom) {
    face* best = nullptr;
    int bestScore = 0;
    for (auto& f : customFaces_) {
      if (base::ToLower(f->family) != base::ToLower(fam)) continue;
      int s = score(f->weight, f->italic);
      if (!best || s < bestScore) best = f.get(), bestScore = s;
    }
    return best;
  }
  auto it = system_.find(base::ToLower(fam));
  if (it == system_.end()) return nullptr;
  const faceRef* best = nullptr;
  int bestScore = 0;
  for (const faceRef& r : it->second.second) {
    int s = score(r.weight, r.italic);
    if (!best || s < bestScore) best = &r, bestScore = s;
  }
  return best ? load(best->file, best->index) : nullptr;
}

// The cache key holds the resolved name and the custom flag, not the caller's list, so lists that
// resolve alike share an entry. A null answer is cached too.
face* engine::faceFor(const Style& s) {
  auto [name, custom] = family(s.Family);
  auto key = std::make_tuple(name, custom, normWeight(s.Weight), s.Italic);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  face* f = matchFace(name, custom, normWeight(s.Weight), s.Italic);
  faces_[key] = f;
  return f;
}

// Scales a face's metrics from font units to the given size and caches the result per face and
// size. With 1000 units per em and size 16, an ascender of 800 becomes 12.8.
std::shared_ptr<const Font> engine::fontOf(face* f, float size) {
  auto& slot = fonts_[{f, size}];
  if (slot) return slot;
  auto font = std::make_shared<Font>();
  const float s = size / static_cast<float>(f->upem);
  FT_Face ft = f->ft;
  font->Size = size;
  float asc = ft->ascender, desc = -static_cast<float>(ft->descender), height = ft->height;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // Some faces, bitmap-only ones among them, report no ascender here. The OS/2 Windows metrics
  // then stand in, and if those are missing too, a split of 0.8 and 0.2 em. FreeType marks an
  // absent OS/2 table with version 0xFFFF.
  if (asc <= 0 && os2 && os2->version != 0xFFFF) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
    height = asc + desc;
  }
  if (asc <= 0) asc = 0.8f * static_cast<float>(f->upem), desc = 0.2f * static_cast<float>(f->upem);
  font->Ascent = asc * s;
  font->Descent = desc * s;
  // A line height smaller than ascent plus descent would give a negative gap, so it is held at
  // zero. A height of 1200 with 800 and 200 leaves 200 units.
  font->LineGap = std::max(0.0f, height - asc - desc) * s;
  // A raw pointer back to the face, which positions and glyph cast again. It is valid only as long
  // as the engine that made the font.
  font->native = reinterpret_cast<uintptr_t>(f);
  float thick = ft->underline_thickness > 0 ? ft->underline_thickness : 0.05f * f->upem;
  float pos = ft->underline_position != 0 ? ft->underline_position : -0.1f * f->upem;
  // FreeType gives the middle of the stroke; fonts give the top edge here, up positive.
  font->underlineTop = (pos + thick / 2) * s;
  // For a position of -100 and a thickness of 50 in a 1000-unit face at size 16, the top lies at
  // -75 units, which is -1.2, and the stroke is 0.8 thick.
  font->underlineThick = thick * s;
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    font->strikeTop = os2->yStrikeoutPosition * s;
    font->strikeThick = os2->yStrikeoutSize * s;
  } else {
    font->strikeTop = 0.3f * size;
    font->strikeThick = thick * s;
  }
  slot = font;
  return slot;
}

// Null means that the resolved family has no face that could be loaded.
std::shared_ptr<const Font> engine::font(const Style& key) {
  face* f = faceFor(key);
  if (!f) return nullptr;
  return fontOf(f, normSize(key.Size));
}

// Builds the fallback order for a style and language, once per combination. Size is left out of
// the key because it does not affect which faces are chosen. The first part holds opened faces
// from the caller's list; the second is fontconfig's sorted set, whose files sortedFace opens on
// demand.
chain& engine::chainFor(const Style& s, const std::string& lang) {
  const int weight = normWeight(s.Weight);
  auto& slot = chains_[{s.Family, weight, s.Italic, lang}];
  if (slot) return *slot;
  slot = std::make_unique<chain>();
  chain& c = *slot;
  auto [primary, custom] = family(s.Family);
  if (face* f = matchFace(primary, custom, weight, s.Italic)) c.first.push_back(f);
  // The list's other usable families, in order, then what fontconfig sorts for the primary.
  FcPattern* pat = FcPatternCreate();
  // True until the first usable name is met. That name is taken as the primary, already added
  // above, so it is skipped. With "DejaVu Sans, Noto Serif" both installed, only Noto Serif is
  // added to c.first by the loop.
  bool primaryOpen = true;
  for (const std::string& name : familyList(s.Family)) {
    std::string g = generic(name);
    if (!g.empty()) {
      // A generic name only steers fontconfig's sort. Its families go into the pattern, not into
      // c.first.
      for (const std::string& gf : genericFamilies(g))
        if (hasSystem(gf)) {
          FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(gf.c_str()));
          primaryOpen = false;
        }
      continue;
    }
    std::string fam;
    bool cust = false;
    // Registered names are looked up before installed ones, so an application font wins over a
    // system font of the same name.
    if (auto it = aliases_.find(base::ToLower(name)); it != aliases_.end()) {
      fam = it->second;
      cust = true;
    } else if (hasSystem(name)) {
      fam = system_[base::ToLower(name)].first;
    } else {
      continue;
    }
    // Registered fonts were never added to config_, so naming one in the pattern could not make
    // fontconfig find it.
    if (!cust) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
    if (primaryOpen) {
      primaryOpen = false;
      continue;
    }
    if (face* f = matchFace(fam, cust, weight, s.Italic))
      if (std::find(c.first.begin(), c.first.end(), f) == c.first.end()) c.first.push_back(f);
  }
  for (const std::string& gf : genericFamilies("sans-serif"))
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(gf.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pat, FC_SLANT, s.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (!lang.empty()) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
  // Fontconfig expects both substitutions on a pattern before it is sorted: the first applies the
  // configuration's rules, the second fills in the properties still missing.
  FcConfigSubstitute(config_, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  // Trimming drops fonts that add no characters beyond those before them, which keeps the list
  // that pickIn walks short.
  c.sorted = FcFontSort(config_, pat, FcTrue, nullptr, &res);
  FcPatternDestroy(pat);
  if (c.sorted) {
    c.loaded.assign(static_cast<size_t>(c.sorted->nfont), nullptr);
    c.colorAt.assign(static_cast<size_t>(c.sorted->nfont), 0);
    // Colour support is noted from the patterns now, so that the emoji search can skip other fonts
    // without opening their files.
    for (int i = 0; i < c.sorted->nfont; i++) {
      FcBool color = FcFalse;
      FcPatternGetBool(c.sorted->fonts[i], FC_COLOR, 0, &color);
      c.colorAt[static_cast<size_t>(i)] = color ? 1 : 0;
    }
  }
  return c;
}

// Opens entry i of the sorted set on first use. The caller must make sure that c.sorted exists and
// that i is below its count. A failure gives null and is not remembered, so the next call tries
// again.
face* engine::sortedFace(chain& c, size_t i) {
  if (c.loaded[i]) return c.loaded[i];
  FcPattern* p = c.sorted->fonts[i];
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(p, FC_INDEX, 0, &index);
  c.loaded[i] = load(reinterpret_cast<const char*>(file), index);
  return c.loaded[i];
}

namespace {

// Runes a font need not have for a grapheme to be drawn with it: joiners, selectors, tags.
bool ignorable(char32_t r) {
  // These draw nothing of their own, so a font without them must not be ruled out: a base letter
  // followed by U+FE0F needs only the letter.
  return r == 0x200C || r == 0x200D || (r >= 0xFE00 && r <= 0xFE0F) ||
         (r >= 0xE0000 && r <= 0xE0FFF) || (r >= 0x180B && r <= 0x180F) || r == 0x034F;
}

// Whether a grapheme asks for a colour emoji picture.
bool emojiPresentation(std::span<const char32_t> g) {
  bool text = false;
  for (char32_t r : g) {
    if (r == 0xFE0F || r == 0x20E3 || (r >= 0x1F3FB && r <= 0x1F3FF) || r == 0x200D ||
        (r >= 0x1F1E6 && r <= 0x1F1FF))
      return true;
    if (r == 0xFE0E) text = true;
  }
  // Without any of the marks above, only pictographs from U+1F000 up count as emoji: U+1F600 does,
  // U+2764 alone does not, but U+2764 with U+FE0F does. U+1F600 with U+FE0E stays text. The
  // grapheme must not be empty.
  return !text && g[0] >= 0x1F000 && base::IsExtendedPictographic(g[0]);
}

}  // namespace

// Chooses one face for a whole grapheme, so that its runes can be shaped together. The emoji flag
// comes from the full grapheme even when only its first rune is looked up.
face* engine::pick(chain& c, std::span<const char32_t> g) {
  const bool emoji = emojiPresentation(g);
  auto coversAll = [&](const face* f) {
    for (char32_t r : g)
      if (!ignorable(r) && !f->covers(r)) return false;
    return true;
  };
  // The faces are tried in one order, so the first that has the first rune, when it has the
  // others too, is the first that has them all: a cluster of a script the primary lacks
  // (a Devanagari consonant and its signs) need not scan the fallbacks again.
  if (g.size() > 1)
    if (face* f = pickIn(c, g.first(1), emoji); f && coversAll(f)) return f;
  return pickIn(c, g, emoji);
}

// Tries colour fonts (for emoji), then the listed faces, then the sorted set, and settles for less
// only when no face has all runes. Null comes back only if the chain offers no face at all.
// Answers are cached for single runes alone; pick makes use of that for longer graphemes.
face* engine::pickIn(chain& c, std::span<const char32_t> g, bool emoji) {
  const bool single = g.size() == 1;
  // The low bit keeps emoji and text answers apart: "#" (0x23) has key 70 as text and 71 when it
  // starts a keycap emoji.
  const uint64_t key = (static_cast<uint64_t>(g[0]) << 1) | (emoji ? 1 : 0);
  // The common case, a plain rune that the primary has, returns before any map lookup and is not
  // cached.
  if (single && !emoji && !c.first.empty() && c.first[0]->covers(g[0])) return c.first[0];
  if (single)
    if (auto it = c.byRune.find(key); it != c.byRune.end()) return it->second;
  auto coversAll = [&](const face* f) {
    for (char32_t r : g)
      if (!ignorable(r) && !f->covers(r)) return false;
    return true;
  };
  face* found = nullptr;
  const size_t n = c.sorted ? static_cast<size_t>(c.sorted->nfont) : 0;
  // Colour pictures first for emoji, from the sorted set (the listed fonts draw text forms).
  for (size_t i = 0; emoji && !found && i < n; i++)
    if (c.colorAt[i])
      if (face* f = sortedFace(c, i); f && coversAll(f)) found = f;
  for (face* f : c.first)
    if (!found && coversAll(f)) found = f;
  // The pattern's character set rules out most fonts without opening a file. A pattern that has no
  // such set is still opened and asked directly.
  for (size_t i = 0; !found && i < n; i++) {
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(c.sorted->fonts[i], FC_CHARSET, 0, &cs) == FcResultMatch &&
        !FcCharSetHasChar(cs, g[0]))
      continue;
    if (face* f = sortedFace(c, i); f && coversAll(f)) found = f;
  }
  // No font has every rune: the one with the base rune, else the primary's missing glyph.
  if (!found) {
    for (face* f : c.first)
      if (!found && f->covers(g[0])) found = f;
    for (size_t i = 0; !found && i < n; i++) {
      FcCharSet* cs = nullptr;
      if (FcPatternGetCharSet(c.sorted->fonts[i], FC_CHARSET, 0, &cs) == FcResultMatch &&
          FcCharSetHasChar(cs, g[0]))
        found = sortedFace(c, i);
    }
  }
  // Even a face without the rune is useful, since its glyph 0 can be drawn as a visible
  // placeholder.
  if (!found && !c.first.empty()) found = c.first[0];
  if (!found && n > 0) found = sortedFace(c, 0);
  if (single) c.byRune[key] = found;
  return found;
}

// Adds every readable face in the data, under its own family names and the optional alias. New
// faces are collected first and joined to the engine's state only once at least one is usable, so
// a failed call changes nothing.
base::Result<void> engine::registerFont(std::span<const uint8_t> data, std::string_view alias) {
  if (data.empty()) return base::Fail(base::NewError("vexo: no font data"));
  // HarfBuzz counts bytes in 32 bits; no font file comes near that.
  if (data.size() > 0x7FFFFFFF) return base::Fail(base::NewError("vexo: cannot add font: too large"));
  const auto notFont = [] {
    return base::Fail(base::NewError("vexo: cannot add font: not a font this engine reads"));
  };
  // The caller's bytes are copied because FreeType and HarfBuzz read from the memory for as long
  // as the faces live. The blob owns the copy from here on, so releasing the blob is the only way
  // it may be freed.
  auto* bytes = new std::vector<uint8_t>(data.begin(), data.end());
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()),
                                   static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY,
                                   bytes, destroyBytes);
  FT_Face probe = nullptr;
  // Index -1 makes FreeType only check the format and report how many faces the data holds, which
  // matters for font collections.
  if (FT_New_Memory_Face(lib_, bytes->data(), static_cast<FT_Long>(bytes->size()), -1, &probe) !=
      0) {
    hb_blob_destroy(blob);
    return notFont();
  }
  const long count = probe->num_faces;
  FT_Done_Face(probe);
  std::vector<std::unique_ptr<face>> added;
  std::vector<std::string> families;
  // FreeType reads the bits above 16 of a face index as a variable font instance; stopping at
  // 0x10000 keeps them zero. A face that fails to open is skipped, and the rest still count.
  for (long i = 0; i < count && i < 0x10000; i++) {
    auto f = std::make_unique<face>();
    if (FT_New_Memory_Face(lib_, bytes->data(), static_cast<FT_Long>(bytes->size()), i, &f->ft) !=
        0)
      continue;
    // Each face takes its own reference, so the shared bytes survive the release after the loop
    // and go away with the last face.
    f->blob = hb_blob_reference(blob);
    f->hb = hb_face_create(blob, static_cast<unsigned>(i));
    f->upem = std::max(1u, hb_face_get_upem(f->hb));
    f->font = hb_font_create(f->hb);
    hb_font_set_scale(f->font, static_cast<int>(f->upem), static_cast<int>(f->upem));
    f->color = FT_HAS_COLOR(f->ft);
    f->bitmapOnly = !FT_IS_SCALABLE(f->ft);
    f->monospaced = FT_IS_FIXED_WIDTH(f->ft);
    f->custom = true;
    FcPattern* p = FcFreeTypeQueryFace(f->ft, reinterpret_cast<const FcChar8*>(""),
                                       static_cast<unsigned>(i), nullptr);
    if (p) {
      f->family = englishOf(p, FC_FAMILY, FC_FAMILYLANG);
      int w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(p, FC_WEIGHT, 0, &w);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      f->weight = fcWeightToCSS(w);
      f->italic = slant != FC_SLANT_ROMAN;
      FcPatternDestroy(p);
    }
    // Fontconfig's English name is preferred, with FreeType's as the second choice. A face with
    // neither could never be asked for by name, so it is released and skipped.
    if (f->family.empty() && f->ft->family_name) f->family = f->ft->family_name;
    if (f->family.empty()) {
      FT_Done_Face(f->ft);
      hb_font_destroy(f->font);
      hb_face_destroy(f->hb);
      hb_blob_destroy(f->blob);
      continue;
    }
    // Keeps first-seen order without repeats: a collection with regular and bold of one family
    // gives a single name, and the front entry belongs to the first usable face.
    if (std::find(families.begin(), families.end(), f->family) == families.end())
      families.push_back(f->family);
    added.push_back(std::move(f));
  }
  hb_blob_destroy(blob);
  if (families.empty()) return notFont();
  for (auto& f : added) customFaces_.push_back(std::move(f));
  for (const std::string& n : families) aliases_[base::ToLower(n)] = n;
  if (!alias.empty()) {
    // The alias leads to the first family only. The fonts' own names work as well, but the alias
    // alone is listed by appFamilies.
    aliases_[base::ToLower(alias)] = families.front();
    names_.emplace_back(alias);
  } else {
    names_.insert(names_.end(), families.begin(), families.end());
  }
  // Answers made before may have missed the new names: make them again.
  for (auto it = faces_.begin(); it != faces_.end();)
    it = std::get<1>(it->first) ? faces_.erase(it) : std::next(it);
  dropChains();
  return {};
}

// Lists the registered names in the order they were added. Whether one is monospaced is read from
// its face nearest to upright 400.
std::vector<FontFamily> engine::appFamilies() {
  std::vector<FontFamily> out;
  for (const std::string& n : names_) {
    FontFamily f;
    f.Name = n;
    if (auto it = aliases_.find(base::ToLower(n)); it != aliases_.end())
      if (face* x = matchFace(it->second, true, 400, false)) f.Monospaced = x->monospaced;
    out.push_back(std::move(f));
  }
  return out;
}

// Returns a function that lists the installed families later, possibly on another thread. It
// captures its own reference to the configuration and nothing of the engine, so it may run after
// the engine is gone.
std::function<std::vector<FontFamily>()> engine::systemFamilies() {
  FcConfig* config = config_;
  FcConfigReference(config);
  auto held = std::shared_ptr<FcConfig>(config, FcConfigDestroy);
  return [held] {
    FcPattern* all = FcPatternCreate();
    FcObjectSet* os =
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(held.get(), all, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(all);
    // Family → (distance of its most regular face from regular, that face's spacing).
    std::map<std::string, std::pair<int, bool>> families;
    for (int i = 0; set && i < set->nfont; i++) {
      FcPattern* p = set->fonts[i];
      std::string name = englishOf(p, FC_FAMILY, FC_FAMILYLANG);
      if (name.empty()) continue;
      // These defaults hold for fonts whose pattern leaves a property out, since a failed query
      // does not touch the variable.
      int w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(p, FC_WEIGHT, 0, &w);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
      // The lowest value decides which face speaks for the family's spacing: regular scores 0,
      // bold 300 and bold italic 10300.
      int d = std::abs(fcWeightToCSS(w) - 400) + (slant != FC_SLANT_ROMAN ? 10000 : 0);
      auto [it, fresh] = families.try_emplace(name, d, spacing == FC_MONO);
      if (!fresh && d < it->second.first) it->second = {d, spacing == FC_MONO};
    }
    if (set) FcFontSetDestroy(set);
    std::vector<FontFamily> out;
    for (const auto& [name, v] : families) out.push_back({name, v.second, false});
    return out;
  };
}

// The stand-in's rendering settings: those of a default Windows desktop (gamma 1.8, grey
// contrast 1, sub-pixel contrast 0.5, ClearType on in RGB order at full level).
constexpr float kGamma = 1.8f, kContrast = 1.0f, kSubpixelContrast = 0.5f;

// Always the same fixed values; no desktop setting is read.
std::pair<scene::TextParams, bool> engine::textParams() {
  scene::TextParams p;
  p.GammaRatios = scene::GammaRatios(kGamma);
  p.Contrast = kContrast;
  p.SubpixelContrast = kSubpixelContrast;
  return {p, true};
}

// A bitmap-only face gets a count of 1, because glyph ignores the phase for such faces and further
// positions would yield the same picture.
std::pair<int, bool> engine::positions(const Font& f, float, bool subpixel) {
  auto* fc = reinterpret_cast<face*>(f.native);
  if (fc && fc->bitmapOnly) return {1, true};
  return {subpixel ? 6 : 4, true};
}

float engine::baseline(float y) { return std::round(y); }

namespace {

// A premultiplied BGRA picture scaled by k with area averaging (down) or bilinear (up).
std::vector<uint8_t> resample(const uint8_t* src, int sw, int sh, int pitch, int dw, int dh) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
  // Each output pixel averages the source area it covers, weighted by overlap. Going from 3 pixels
  // to 2, kx is 1.5, so the first output takes all of pixel 0 and half of pixel 1: values 10 and
  // 40 give (10 + 20) / 1.5 = 20. Going up, a source pixel simply spreads over several outputs.
  // Both target sizes must be above zero.
  const double kx = static_cast<double>(sw) / dw, ky = static_cast<double>(sh) / dh;
  for (int y = 0; y < dh; y++) {
    const double y0 = y * ky, y1 = (y + 1) * ky;
    for (int x = 0; x < dw; x++) {
      const double x0 = x * kx, x1 = (x + 1) * kx;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (int sy = static_cast<int>(y0); sy < sh && sy < y1; sy++) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        if (wy <= 0) continue;
        for (int sx = static_cast<int>(x0); sx < sw && sx < x1; sx++) {
          const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
          if (wx <= 0) continue;
          const uint8_t* p = src + static_cast<ptrdiff_t>(sy) * pitch + sx * 4;
          for (int c = 0; c < 4; c++) acc[c] += p[c] * wx * wy;
          area += wx * wy;
        }
      }
      uint8_t* o = &out[(static_cast<size_t>(y) * dw + x) * 4];
      for (int c = 0; c < 4; c++) o[c] = area > 0 ? static_cast<uint8_t>(acc[c] / area + 0.5) : 0;
    }
  }
  return out;
}

}  // namespace

// Draws one glyph at Size times scale pixels per em. Bad input, an empty glyph such as a space, or
// a FreeType failure gives an empty bitmap. The call changes the size and transform of the shared
// FreeType face and uses scratchPix_, so calls on one engine must not overlap.
bitmap engine::glyph(const Font& font, uint32_t id, float scale, float phase, Shade,
                     bool subpixel) {
  bitmap b;
  auto* f = reinterpret_cast<face*>(font.native);
  const float ppem = font.Size * scale;
  // Written as negated comparisons so that a NaN size is rejected as well.
  if (!f || !(ppem > 0.1f) || !(ppem <= 4096) || !std::isfinite(phase)) return b;
  FT_Face ft = f->ft;
  FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
  float k = 1;  // scale of a colour bitmap strike
  if (f->bitmapOnly) {
    if (ft->num_fixed_sizes <= 0) return b;
    // The smallest strike at least as large as asked, else the largest.
    int best = 0;
    // Strike sizes are in 64ths of a pixel. With strikes of 32, 64 and 128 and 50 asked for, the
    // loop moves from 32 to 64 and stays there, and k becomes 50 / 64 = 0.78.
    for (int i = 1; i < ft->num_fixed_sizes; i++) {
      const auto have = ft->available_sizes[i].y_ppem, cur = ft->available_sizes[best].y_ppem;
      const auto want = static_cast<FT_Pos>(ppem * 64);
      if ((cur < want && have > cur) || (have >= want && have < cur)) best = i;
    }
    if (FT_Select_Size(ft, best) != 0) return b;
    k = ppem * 64 / static_cast<float>(ft->available_sizes[best].y_ppem);
    flags = FT_LOAD_COLOR;
  } else {
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72) != 0)
      return b;
    // The phase moves the outline right by a fraction of a pixel, in 64ths: 0.25 becomes 16.
    // Hinting is off above, so the shift is not snapped away.
    FT_Vector delta{static_cast<FT_Pos>(std::lround(std::clamp(phase, 0.0f, 1.0f) * 64)), 0};
    FT_Set_Transform(ft, nullptr, &delta);
    if (f->color) flags |= FT_LOAD_COLOR;
  }
  const bool loaded = FT_Load_Glyph(ft, id, flags) == 0;
  // The transform stays on the face until changed. It is reset even after a failed load, so that
  // the shift cannot leak into a later use.
  if (!f->bitmapOnly) FT_Set_Transform(ft, nullptr, nullptr);
  if (!loaded) return b;
  FT_GlyphSlot slot = ft->glyph;
  // Colour layers are blended only in grey mode.
  const bool lcd = subpixel && !f->color && slot->format == FT_GLYPH_FORMAT_OUTLINE;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, lcd ? FT_RENDER_MODE_LCD : FT_RENDER_MODE_NORMAL) != 0)
    return b;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0) return b;
  const int pitch = bm.pitch;
  // Gives row y counted from the top for either sign of pitch; a negative one means the rows lie
  // bottom first in memory.
  const auto row = [&](unsigned y) {
    return pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * pitch
                      : bm.buffer + static_cast<ptrdiff_t>(bm.rows - 1 - y) * -pitch;
  };
  b.left = slot->bitmap_left;
  // FreeType measures the top edge upwards from the baseline, while the result counts downwards:
  // 12 becomes -12.
  b.top = -slot->bitmap_top;
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      b.w = static_cast<int>(bm.width);
      b.h = static_cast<int>(bm.rows);
      b.pix.resize(static_cast<size_t>(b.w) * b.h);
      for (unsigned y = 0; y < bm.rows; y++)
        std::memcpy(&b.pix[static_cast<size_t>(y) * b.w], row(y), bm.width);
      break;
    case FT_PIXEL_MODE_MONO:
      b.w = static_cast<int>(bm.width);
      b.h = static_cast<int>(bm.rows);
      b.pix.resize(static_cast<size_t>(b.w) * b.h);
      // One bit per pixel, highest bit first: pixel 10 is bit 0x20 of byte 1. Bits widen to 0 or
      // 255, so the result has the same form as a grey one.
      for (unsigned y = 0; y < bm.rows; y++)
        for (unsigned x = 0; x < bm.width; x++)
          b.pix[static_cast<size_t>(y) * b.w + x] = (row(y)[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      break;
    case FT_PIXEL_MODE_LCD:
      // FreeType makes LCD images three times as wide, with one coverage byte per colour stripe,
      // so each three bytes become one pixel.
      b.w = static_cast<int>(bm.width / 3);
      b.h = static_cast<int>(bm.rows);
      b.subpixel = true;
      b.pix.resize(static_cast<size_t>(b.w) * b.h * 4);
      for (unsigned y = 0; y < bm.rows; y++)
        for (int x = 0; x < b.w; x++) {
          const uint8_t* s = row(y) + x * 3;
          uint8_t* d = &b.pix[(static_cast<size_t>(y) * b.w + x) * 4];
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          // The fourth byte is the rounded mean of the three: 10, 20 and 32 give 63 / 3 = 21.
          d[3] = static_cast<uint8_t>((s[0] + s[1] + s[2] + 1) / 3);
        }
      break;
    case FT_PIXEL_MODE_BGRA: {
      b.color = true;
      int sw = static_cast<int>(bm.width), sh = static_cast<int>(bm.rows);
      std::vector<uint8_t> px;
      if (k != 1) {
        // The strike's rows, top first, then scaled to the size asked for.
        scratchPix_.resize(static_cast<size_t>(sw) * sh * 4);
        for (unsigned y = 0; y < bm.rows; y++)
          std::memcpy(&scratchPix_[static_cast<size_t>(y) * sw * 4], row(y), bm.width * 4);
        // A tiny glyph still keeps one pixel each way, which also keeps resample from dividing by
        // zero: 10 pixels at 0.03 would round to 0.
        const int dw = std::max(1, static_cast<int>(std::lround(sw * k)));
        const int dh = std::max(1, static_cast<int>(std::lround(sh * k)));
        px = resample(scratchPix_.data(), sw, sh, sw * 4, dw, dh);
        // The offsets scale with the picture, or it would sit at the strike's distance from the
        // origin. Adding a half and taking the floor rounds halves upwards for negative values
        // too: -2.5 becomes -2.
        b.left = static_cast<int>(std::floor(slot->bitmap_left * k + 0.5f));
        b.top = -static_cast<int>(std::floor(slot->bitmap_top * k + 0.5f));
        sw = dw;
        sh = dh;
      } else {
        px.resize(static_cast<size_t>(sw) * sh * 4);
        for (unsigned y = 0; y < bm.rows; y++)
          std::memcpy(&px[static_cast<size_t>(y) * sw * 4], row(y), bm.width * 4);
      }
      for (size_t i = 0; i < px.size(); i += 4) std::swap(px[i], px[i + 2]);  // BGRA → RGBA
      b.w = sw;
      b.h = sh;
      b.pix = std::move(px);
      break;
    }
    default:
      return {};
  }
  return b;
}

std::vector<Stroke> engine::decorate(const decoRange& r) { return decorateByFont(r); }

}  // namespace ft
}  // namespace vexo::text
