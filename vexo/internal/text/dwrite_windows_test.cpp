// The DirectWrite engine on its own: the pure steps of rasterisation exactly, and the engine
// itself against fonts it loads from memory, so the checks do not depend on what fonts the
// system (or Wine) happens to offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "vexo/internal/text/dwrite_windows.h"
#include "vexo/internal/text/engine_limits_test.h"
#include "vexo/internal/text/system.h"

namespace vexo::text {
namespace {

std::vector<uint8_t> readFont(const std::string& rel) {
  // Under Wine, drive Z: is the root of the host's file system, so these are the host's fonts. A
  // file that cannot be opened gives an empty vector.
  std::ifstream in("Z:/usr/share/fonts/" + rel, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const char* dejavu = "truetype/dejavu/DejaVuSans.ttf";
const char* dejavuMono = "truetype/dejavu/DejaVuSansMono.ttf";
const char* hebrew = "truetype/noto/NotoSansHebrew-Regular.ttf";
const char* cjk = "opentype/noto/NotoSansCJK-Regular.ttc";
const char* emoji = "truetype/noto/NotoColorEmoji.ttf";

std::vector<char32_t> runesOf(std::u32string_view s) { return {s.begin(), s.end()}; }

// ---- pure steps ----

TEST(DWriteRaster, SubpixelBytesSpreadTheFringesByTheLevel) {
  // The channels move halfway from their grey of 128 at level 0.5: 255 comes to 191 and 0 to 64.
  // The fourth byte is the grey coverage, which stays 128 at every level.
  uint8_t rgb[3] = {255, 128, 0}, out[4];
  subpixelBytes(rgb, 1, 0.5f, false, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{191, 128, 64, 128}));
  subpixelBytes(rgb, 1, 0.5f, true, out);  // blue-green-red panels trade first and third
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{64, 128, 191, 128}));
  // Level 0 removes the fringes altogether, leaving the same grey in all four bytes.
  subpixelBytes(rgb, 1, 0, false, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{128, 128, 128, 128}));
  subpixelBytes(rgb, 1, 7, false, out);  // clamped to 1: the full fringes
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 128, 0, 128}));
  uint8_t grey[3] = {10, 20, 30}, g = 0;
  greyBytes(grey, 1, &g);
  EXPECT_EQ(g, 20);
}

TEST(DWriteRaster, SettingsPhasesAndModes) {
  // The third row is the one that gives ClearType, and each other row changes exactly one of its
  // four inputs, so a failing row points at the input that was misread.
  struct {
    bool smoothing;
    UINT type;
    int geometry, paramsMode;
    bool aliased, clearType;
  } cases[] = {
      {false, 2, 1, 0, true, false},  // smoothing off
      {true, 2, 1, 1, true, false},   // the parameters ask for aliased text
      {true, 2, 1, 0, false, true},   // ClearType on an RGB panel
      {true, 1, 1, 0, false, false},  // standard smoothing: never ClearType
      {true, 2, 0, 0, false, false},  // flat geometry
  };
  for (auto& c : cases) {
    renderSettings s;
    applySmoothing(s, c.smoothing, c.type, c.geometry, c.paramsMode);
    // The inputs are printed because the loop gives no row number.
    EXPECT_EQ(s.aliased, c.aliased) << c.smoothing << c.type << c.geometry << c.paramsMode;
    EXPECT_EQ(s.clearType, c.clearType) << c.smoothing << c.type << c.geometry << c.paramsMode;
  }
  // Modes 1, 2 and 3 give a single position. For 4, 5 and 7 the flags decide: 6 with subpixel and
  // ClearType, 8 with subpixel alone, 4 with ClearType alone and 2 with neither.
  EXPECT_EQ(phaseCount(1, true, true), 1);
  EXPECT_EQ(phaseCount(2, false, false), 1);
  EXPECT_EQ(phaseCount(3, true, true), 1);
  EXPECT_EQ(phaseCount(5, true, true), 6);
  EXPECT_EQ(phaseCount(4, true, false), 8);
  EXPECT_EQ(phaseCount(7, false, false), 2);
  EXPECT_EQ(phaseCount(5, false, true), 4);
  // A failed call makes its mode meaningless, so the pair is replaced by (5, 0) although 4 would
  // be usable. Modes 0 and 6 are replaced even on success, while (3, 2) passes unchanged.
  EXPECT_EQ(usableMode(E_FAIL, 4, 1), std::make_pair(5, 0));
  EXPECT_EQ(usableMode(S_OK, 0, 1), std::make_pair(5, 0));
  EXPECT_EQ(usableMode(S_OK, 6, 0), std::make_pair(5, 0));
  EXPECT_EQ(usableMode(S_OK, 3, 2), std::make_pair(3, 2));
}

TEST(DWriteRaster, ShiftingSharesEachPixelWithItsRightNeighbour) {
  // At 0.25 each pixel keeps three quarters and passes one quarter on: 255 leaves 191, the middle
  // gets 63.75 + 75 = 139, and the added column gets 25.
  bitmap grey{.left = -1, .top = -2, .w = 2, .h = 1, .pix = {255, 100}};
  shiftRight(grey, 0.25f);
  EXPECT_EQ(grey.w, 3);
  EXPECT_EQ(grey.left, -1);
  EXPECT_EQ(grey.pix, (std::vector<uint8_t>{191, 139, 25}));
  // Two rows, the second one blank: it has to stay blank, which shows that nothing spills from the
  // end of one row into the next. All four channels are shared alike, so the image stays
  // premultiplied.
  bitmap rgba{.w = 1, .h = 2, .pix = {200, 100, 0, 200, 0, 0, 0, 0}, .color = true};
  shiftRight(rgba, 0.5f);
  EXPECT_EQ(rgba.w, 2);
  EXPECT_EQ(rgba.pix, (std::vector<uint8_t>{100, 50, 0, 100, 100, 50, 0, 100,  //
                                            0, 0, 0, 0, 0, 0, 0, 0}));
  bitmap kept{.w = 1, .h = 1, .pix = {7}};
  shiftRight(kept, 0);  // a whole pixel: as drawn
  EXPECT_EQ(kept.w, 1);
  EXPECT_EQ(kept.pix, std::vector<uint8_t>{7});
}

TEST(DWriteRaster, ColorLayersCompositeInOrderOverTheirUnion) {
  // The layers overlap at x = 1: red covers 0 to 2 and the text 1 to 3, so the union is 3 pixels
  // wide.
  colorLayer red, text;
  red.r = RECT{0, 0, 2, 1};
  red.alpha = {255, 128};
  red.color[0] = 1, red.color[1] = 0, red.color[2] = 0, red.color[3] = 1;
  text.r = RECT{1, 0, 3, 1};  // the text colour (palette 0xFFFF) is painted black
  text.alpha = {255, 0};
  bitmap b = compositeLayers({red, text});
  EXPECT_TRUE(b.color);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.w, 3);
  EXPECT_EQ(b.h, 1);
  // The first pixel is plain red. In the second, opaque black hides the half-covered red beneath
  // it. The third has no coverage and stays transparent.
  EXPECT_EQ(b.pix, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0}));
  EXPECT_EQ(compositeLayers({}).w, 0);
  colorLayer huge;  // a runaway bound draws nothing rather than allocating it
  huge.r = RECT{0, 0, 100000, 100000};
  EXPECT_EQ(compositeLayers({huge}).pix.size(), 0u);
}

TEST(DWriteRaster, ThinFamiliesAndSystemDirectory) {
  // The match is on the exact name, with case: neither a prefix nor another spelling counts.
  EXPECT_TRUE(thinFamily(L"Courier New"));
  EXPECT_FALSE(thinFamily(L"Courier"));
  EXPECT_FALSE(thinFamily(L"courier new"));
  wchar_t dir[] = L"D:\\Win\\System32";
  // 15 is the length of the path without its null, as GetSystemDirectoryW reports it. With 0 or
  // 300 the buffer must be ignored, although it holds a readable path here.
  EXPECT_EQ(systemDirFrom(15, dir), L"D:\\Win\\System32");
  EXPECT_EQ(systemDirFrom(0, dir), L"C:\\Windows\\System32");
  EXPECT_EQ(systemDirFrom(300, dir), L"C:\\Windows\\System32");
}

// ---- the engine ----

class DWrite : public ::testing::Test {
 protected:
  // Each test gets its own engine, so registered fonts, cached formats and replaced settings do
  // not reach the next test. A failed creation ends the test before its body runs.
  void SetUp() override {
    auto e = dwrite::create();
    ASSERT_TRUE(e.has_value()) << e.error().Message();
    d = std::move(*e);
  }
  std::shared_ptr<const Font> fontOf(const std::string& family, float size = 20) {
    Style s;
    s.Family = family;
    s.Size = size;
    return d->font(s);
  }
  // An absent font file is reported here by its relative path, before the engine sees any data, so
  // it is not mistaken for a registration error.
  void registerFile(const char* rel, const std::string& alias) {
    auto bytes = readFont(rel);
    ASSERT_FALSE(bytes.empty()) << rel;
    auto r = d->registerFont(bytes, alias);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  // A width of 0 means no wrapping, so the text comes back as one line.
  std::vector<shapedLine> shape(std::u32string_view text, const Style& s, float width = 0,
                                std::vector<Span> spans = {}, bool rtl = false) {
    auto runes = runesOf(text);
    // Clears the engine's shaping scratch before each call, so every shape starts from the same
    // state.
    d->resetScratch();
    return d->shape(runes, s, spans, width, rtl, false);
  }
  std::unique_ptr<dwrite> d;
};

TEST_F(DWrite, LoadsDirectWriteFromTheSystemDirectory) {
  // The fixture has already created an engine, so the library is mapped and only has to be looked
  // up, not loaded.
  HMODULE lib = GetModuleHandleW(L"dwrite.dll");
  ASSERT_NE(lib, nullptr);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(lib, path, MAX_PATH);
  std::wstring dir = systemDir();
  // Also guarantees that the character after the directory, read below, lies inside the path.
  ASSERT_GT(n, dir.size());
  // Ignores case because Windows paths may be spelt either way. The backslash check that follows
  // rules out a directory whose name merely begins with the same text.
  EXPECT_EQ(_wcsnicmp(path, dir.c_str(), dir.size()), 0);
  EXPECT_EQ(path[dir.size()], L'\\');
}

TEST_F(DWrite, GenericAndMissingFamiliesResolveToTheUIFamily) {
  auto ui = d->family("");
  EXPECT_FALSE(ui.second);
  // Which of the three is found depends on what is installed, so the later checks compare with
  // this answer and not with a fixed name.
  EXPECT_TRUE(ui.first == "Segoe UI" || ui.first == "Tahoma" || ui.first == "Arial") << ui.first;
  EXPECT_EQ(d->family("SYSTEM-UI"), ui);
  // Unknown names, quotes and a trailing comma are all passed over until the default is reached.
  EXPECT_EQ(d->family("Missing, 'Also Missing',"), ui);
  EXPECT_EQ(d->family("DejaVu Sans").first, "DejaVu Sans");  // a host font Wine shows too
  // The default style has neither size nor weight set, so this goes through the substitutes 14 and
  // 400.
  EXPECT_TRUE(d->font(Style{}));
}

TEST_F(DWrite, RegistersFontsFromMemoryUnderTheirNamesAndAliases) {
  registerFile(dejavu, "Brand");
  // An alias leads to the font's real family name, and the true says to look for it in the
  // application collection.
  EXPECT_EQ(d->family("BRAND"), std::make_pair(std::string("DejaVu Sans"), true));
  EXPECT_EQ(d->family("'brand', serif"), std::make_pair(std::string("DejaVu Sans"), true));
  // The family's own name also finds the registered copy, although the host may have the same
  // family installed.
  EXPECT_EQ(d->family("DejaVu Sans"), std::make_pair(std::string("DejaVu Sans"), true));
  registerFile(dejavuMono, "");
  // A family is listed by its alias, or by its own name when the alias is empty, in order of
  // registration. The true marks the monospaced one.
  EXPECT_EQ(d->appFamilies(), (std::vector<FontFamily>{{"Brand", false, false},
                                                       {"DejaVu Sans Mono", true, false}}));
  auto f = fontOf("brand");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Size, 20);
  // Unscaled design units would run to hundreds or thousands, so these bounds show that the
  // metrics were scaled to the size.
  EXPECT_GT(f->Ascent, 14);
  EXPECT_LT(f->Ascent, 20);
  EXPECT_GT(f->Descent, 2);
  EXPECT_LT(f->underlineTop, 0);  // below the baseline, sign as the font gives it
  EXPECT_GT(f->strikeTop, 0);
  EXPECT_FALSE(f->thin);  // application fonts are never thin
  EXPECT_EQ(fontOf("Brand").get(), f.get());  // one object per face and size
  EXPECT_NE(fontOf("Brand", 21).get(), f.get());
  // An unset weight is normalised to 400 before the face is looked up, so both styles reach the
  // same face and the same font object.
  Style w0, w400;
  w0.Family = w400.Family = "Brand";
  w400.Weight = 400;
  EXPECT_EQ(d->font(w0).get(), d->font(w400).get());
  EXPECT_EQ(d->fontCount(), 3);  // sizes 20, 21 and 14 (size 0)
  // This drops just the engine's own pointers. The one held in f keeps the object alive, together
  // with its reference to the face.
  d->forgetFonts();
  EXPECT_EQ(d->fontCount(), 0);
  EXPECT_EQ(f->Size, 20);  // a font still held stays valid
}

TEST_F(DWrite, RefusesWhatIsNotAFont) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                              'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0};
  auto r = d->registerFont(png, "Picture");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "vexo: cannot add font: not a font DirectWrite reads");
  // Empty data gets a message of its own, distinct from bytes that DirectWrite cannot read.
  auto empty = d->registerFont({}, "x");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "vexo: no font data");
  auto truncated = readFont(dejavu);
  // The first third keeps the header and table directory at the start of the file, so the data
  // looks like a font until the tables are read.
  truncated.resize(truncated.size() / 3);
  EXPECT_FALSE(d->registerFont(truncated, "Half").has_value());
  // None of the refused registrations may leave a trace, neither a listed family nor an alias that
  // resolves.
  EXPECT_TRUE(d->appFamilies().empty());
  EXPECT_EQ(d->family("Picture").second, false);
}

TEST_F(DWrite, FormatsAreCachedAndBounded) {
  registerFile(dejavu, "Brand");
  Style a;
  a.Family = "Brand";
  Style b = a;
  // Line height and features are not part of the format's key, so changing them must return the
  // same object.
  b.LineHeight = 2;
  b.Features = "liga=0";
  EXPECT_EQ(d->format(a), d->format(b));
  b.Size = 14;  // size 0 means 14
  EXPECT_EQ(d->format(a), d->format(b));
  // Size 14 is cached already and comes up again in this loop, so the 256 sizes fill the cache
  // exactly to its limit without emptying it.
  for (int i = 1; i <= 256; i++) {
    a.Size = float(i);
    ASSERT_NE(d->format(a), nullptr);
  }
  EXPECT_EQ(d->formatCount(), 256u);
  a.Size = 257;
  ASSERT_NE(d->format(a), nullptr);
  EXPECT_EQ(d->formatCount(), 1u);  // the 257th key emptied the cache first
}

TEST_F(DWrite, FallbackListsTheFamiliesAfterThePrimary) {
  registerFile(dejavu, "Brand");
  registerFile(cjk, "Han");
  // Nothing after the primary: the system's fallback, unless some last resort is installed.
  bool resorts = !d->lastResorts().empty();
  EXPECT_EQ(d->fallback("Brand") != nullptr, resorts);
  // Missing is not installed, so Brand is still the primary and nothing is left to list, as with
  // "Brand" alone.
  EXPECT_EQ(d->fallback("Missing, Brand") != nullptr, resorts);
  // Taken after both lists have been answered once, so the repeat below must leave the count
  // alone, even if the cached answer is null.
  int calls = d->fallbackCalls();
  EXPECT_EQ(d->fallback("Missing, Brand") != nullptr, resorts);  // cached, no DirectWrite call
  EXPECT_EQ(d->fallbackCalls(), calls);
  ASSERT_TRUE(d->hasFactory2());
  // Han follows the primary here, so a fallback is built whether or not a last resort is
  // installed.
  EXPECT_NE(d->fallback("Brand, Han"), nullptr);

  // Han characters that the primary lacks come from the listed application font.
  Style s;
  s.Family = "Brand, Han";
  // The same size as fontOf uses by default. Fonts are shared per face and size, so the pointer
  // comparisons below would fail with any other.
  s.Size = 20;
  auto lines = shape(U"ab\u4E16\u754C", s);
  ASSERT_EQ(lines.size(), 1u);
  auto primary = fontOf("Brand");
  auto han = fontOf("Han");
  ASSERT_TRUE(han);
  std::vector<const Font*> fonts;
  for (const auto& r : lines[0].runs)
    for (const Glyph& g : r.glyphs) {
      // Glyph 0 is the font's missing-glyph box, so any other ID means that the chosen font holds
      // the character.
      EXPECT_NE(g.ID, 0u) << "cluster " << g.Cluster;
      fonts.push_back(g.Font);
    }
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_EQ(fonts[0], primary.get());
  EXPECT_EQ(fonts[2], han.get());
  EXPECT_EQ(fonts[3], han.get());
}

// Symbols that the system's fallback maps to a font without them (Wine's Tahoma) come from an
// installed last resort, after the listed families and the system's choice.
TEST_F(DWrite, SymbolsTheSystemFallbackLacksComeFromALastResort) {
  // Whether any of these families exists depends on the machine, and without one there is nothing
  // to check.
  if (d->lastResorts().empty()) GTEST_SKIP() << "no last-resort family installed";
  Style s;
  s.Size = 20;
  // A check mark between letters, an arrow beside a star, and a mathematical letter beyond U+FFFF,
  // which takes two UTF-16 units.
  for (std::u32string_view text : {U"a\u2713b", U"\u2192\u2605", U"x\U0001D400y"}) {
    auto lines = shape(text, s);
    ASSERT_EQ(lines.size(), 1u);
    for (const auto& r : lines[0].runs)
      for (const Glyph& g : r.glyphs) EXPECT_NE(g.ID, 0u) << "cluster " << g.Cluster;
  }
  // Letters the primary holds stay in it.
  auto plain = shape(U"ab", s);
  // A single run in the primary's own font shows that the last resorts do not take over ordinary
  // letters.
  EXPECT_EQ(plain[0].runs.size(), 1u);
  EXPECT_EQ(plain[0].runs[0].font, d->font(s));
}

TEST_F(DWrite, ShapesWrapsAndReportsRunes) {
  registerFile(dejavu, "Brand");
  Style s;
  s.Family = "Brand";
  s.Size = 20;
  auto one = shape(U"hello world again", s);
  ASSERT_EQ(one.size(), 1u);
  // Measured without wrapping, so that half of it is sure to force a break whatever the font's
  // exact widths are.
  float width = 0;
  for (const auto& r : one[0].runs)
    for (const Glyph& g : r.glyphs) width += g.Advance;
  EXPECT_GT(width, 100);

  auto lines = shape(U"hello world again", s, width / 2);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front().start, 0);
  // Each line starts where the one before it ends, so no rune is lost or repeated, spaces at the
  // breaks included. The text has 17 runes.
  for (size_t i = 1; i < lines.size(); i++) EXPECT_EQ(lines[i].start, lines[i - 1].end);
  EXPECT_EQ(lines.back().end, 17);
  for (const auto& l : lines) {
    float w = 0;
    for (const auto& r : l.runs)
      for (const Glyph& g : r.glyphs)
        if (!isSpace(U"hello world again"[g.Cluster])) w += g.Advance;
    EXPECT_LE(w, width / 2 + 0.01f);
  }

  // A surrogate pair is one rune; positions after it count in runes.
  auto pair = shape(U"a\U0001D400b", s);
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_EQ(pair[0].end, 3);
  std::vector<int64_t> clusters;
  for (const auto& r : pair[0].runs)
    for (const Glyph& g : r.glyphs) clusters.push_back(g.Cluster);
  // The text is 3 runes but 4 UTF-16 units. The last letter must report 2, where counting in units
  // would give 3.
  EXPECT_EQ(clusters.back(), 2);

  // Letter spacing widens every advance by the spacing.
  Style spaced = s;
  spaced.LetterSpacing = 2;
  auto a = shape(U"ab", s), b = shape(U"ab", spaced);
  ASSERT_FALSE(a[0].runs.empty());
  ASSERT_FALSE(b[0].runs.empty());
  // The tolerance absorbs rounding in the advances and is far smaller than the spacing of 2.
  EXPECT_NEAR(b[0].runs[0].glyphs[0].Advance, a[0].runs[0].glyphs[0].Advance + 2, 0.01);

  // Empty text gives no lines at all, not one empty line.
  EXPECT_TRUE(shape(U"", s).empty());
}

TEST_F(DWrite, SpansSwitchFontsAndPlaceInlineObjects) {
  registerFile(dejavu, "Brand");
  registerFile(dejavuMono, "Code");
  Style s;
  s.Family = "Brand";
  s.Size = 20;
  std::vector<Span> spans(3);
  // End is exclusive and each span begins where the previous one ended: "ab" is 0 to 2, the object
  // 2 to 3 and "cd" 3 to 5.
  spans[0].End = 2;
  spans[1].End = 3;  // one object rune
  spans[1].ObjectWidth = 24;
  spans[1].ObjectHeight = 16;
  spans[1].ObjectDescent = 4;
  spans[2].End = 5;
  spans[2].Family = "Code";
  // Above 999, the highest weight DirectWrite accepts, so the span also shows that such a weight
  // does not stop shaping.
  spans[2].Weight = 1500;
  auto lines = shape(U"ab\uFFFCcd", s, 0, spans);
  ASSERT_EQ(lines.size(), 1u);
  std::vector<const Glyph*> gs;
  const shapedRun* object = nullptr;
  for (const auto& r : lines[0].runs) {
    // A run without a font is what marks an inline object. Its single glyph has ID 0 and takes its
    // advance from the span's width.
    if (!r.font) object = &r;
    for (const Glyph& g : r.glyphs) gs.push_back(&g);
  }
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->start, 2);
  EXPECT_EQ(object->end, 3);
  ASSERT_EQ(object->glyphs.size(), 1u);
  EXPECT_EQ(object->glyphs[0].Advance, 24);
  EXPECT_EQ(object->glyphs[0].ID, 0u);
  ASSERT_EQ(gs.size(), 5u);
  // Placed among the runs by x: after "ab", before "cd".
  EXPECT_EQ(gs[2], &object->glyphs[0]);
  EXPECT_NEAR(gs[2]->X, gs[1]->X + gs[1]->Advance, 0.01);
  EXPECT_NEAR(gs[3]->X, gs[2]->X + 24, 0.01);
  // Compares the native faces, because two Font objects can differ by size alone.
  EXPECT_NE(gs[3]->Font->native, gs[0]->Font->native);
}

TEST_F(DWrite, SizesAndObjectsThatAreNoNumbersDoNoHarm) {
  registerFile(dejavu, "Brand");
  Style s;
  s.Family = "Brand";
  for (float size : {std::nanf(""), INFINITY, -3.0f}) {
    s.Size = size;
    auto f = d->font(s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Size, 14);  // like a size of 0
    auto lines = shape(U"ab", s);
    ASSERT_EQ(lines.size(), 1u);
  }
  s.Size = 20;
  std::vector<Span> spans(1);
  // Just the first rune is the object, so the letter after it would inherit any infinite or
  // undefined width through its position.
  spans[0].End = 1;
  spans[0].ObjectWidth = INFINITY;
  spans[0].ObjectHeight = std::nanf("");
  spans[0].Size = std::nanf("");
  auto lines = shape(U"xy", s, 0, spans);
  ASSERT_EQ(lines.size(), 1u);
  for (const auto& r : lines[0].runs)
    for (const Glyph& g : r.glyphs) EXPECT_TRUE(std::isfinite(g.X) && std::isfinite(g.Advance));
}

TEST_F(DWrite, RightToLeftRunsRunBackwards) {
  registerFile(hebrew, "Hebrew");
  Style s;
  s.Family = "Hebrew";
  s.Size = 20;
  // Hebrew, then Latin digits inside it.
  auto lines = shape(U"\u05D0\u05D1\u05D2 12", s, 0, {}, true);
  ASSERT_EQ(lines.size(), 1u);
  const shapedRun* heb = nullptr;
  const shapedRun* digits = nullptr;
  for (const auto& r : lines[0].runs) {
    // The tests below read the first glyph, so a run without glyphs has to be skipped first.
    if (r.glyphs.empty()) continue;
    if (r.glyphs[0].RTL && r.start == 0) heb = &r;
    if (!r.glyphs[0].RTL) digits = &r;
  }
  ASSERT_NE(heb, nullptr);
  ASSERT_GE(heb->glyphs.size(), 3u);
  // Glyphs stay in reading order, so in a right-to-left run x falls from each glyph to the next
  // while the clusters rise from 0.
  EXPECT_GT(heb->glyphs[0].X, heb->glyphs[1].X);
  EXPECT_GT(heb->glyphs[1].X, heb->glyphs[2].X);
  EXPECT_EQ(heb->glyphs[0].Cluster, 0);
  ASSERT_NE(digits, nullptr);
  // Digits keep running left to right even inside right-to-left text.
  EXPECT_LT(digits->glyphs[0].X, digits->glyphs[1].X);
  // Reading order puts the digits left of the Hebrew letters.
  EXPECT_LT(digits->glyphs[1].X, heb->glyphs[2].X);
}

TEST_F(DWrite, HanRunsInANonHanLanguageKeepTheirGlyphs) {
  registerFile(cjk, "Han");
  Style s;
  s.Family = "Han";
  s.Size = 20;
  s.Lang = "en";
  // One character four times, the first two marked Japanese within an English style. Only real
  // glyphs are asked for, not a particular regional form, as that choice is the font's.
  std::vector<Span> spans(2);
  spans[0].End = 2;
  spans[0].Lang = "ja";
  spans[1].End = 4;
  auto lines = shape(U"\u76F4\u76F4\u76F4\u76F4", s, 0, spans);
  ASSERT_EQ(lines.size(), 1u);
  std::vector<uint32_t> ids;
  for (const auto& r : lines[0].runs)
    for (const Glyph& g : r.glyphs) ids.push_back(g.ID);
  ASSERT_EQ(ids.size(), 4u);
  for (uint32_t id : ids) EXPECT_NE(id, 0u);
}

TEST_F(DWrite, RasterisesCoverageAndSubpixelImages) {
  registerFile(dejavu, "Brand");
  auto f = fontOf("Brand", 20);
  Style s;
  s.Family = "Brand";
  s.Size = 20;
  auto lines = shape(U"A", s);
  ASSERT_EQ(lines.size(), 1u);
  uint32_t id = lines[0].runs[0].glyphs[0].ID;
  bitmap b = d->glyph(*f, id, 1, 0, 0, false);
  ASSERT_GT(b.w, 5);
  ASSERT_GT(b.h, 10);
  // Plain coverage takes one byte per pixel; the subpixel image further down takes four.
  EXPECT_EQ(b.pix.size(), size_t(b.w) * b.h);
  EXPECT_FALSE(b.color);
  EXPECT_FALSE(b.subpixel);
  // Image rows count downwards from the baseline, so a negative top lies above it.
  EXPECT_LT(b.top, -10);  // above the baseline
  EXPECT_NE(*std::max_element(b.pix.begin(), b.pix.end()), 0);
  bitmap big = d->glyph(*f, id, 2, 0, 0, false);
  // Asks for more than one and a half times the height and not exactly double, since bounds are
  // rounded to whole pixels.
  EXPECT_GT(big.h, b.h * 3 / 2);
  // Degenerate requests draw nothing.
  EXPECT_EQ(d->glyph(*f, id, 0, 0, 0, false).w, 0);
  EXPECT_EQ(d->glyph(*f, id, std::nanf(""), 0, 0, false).w, 0);
  EXPECT_EQ(d->glyph(*f, id, 1e9f, 0, 0, false).w, 0);

  // Reading the settings first makes the engine load the system's values, so the copy changes two
  // fields and keeps the rest real.
  renderSettings ct = d->settingsForTest();
  ct.aliased = false;
  ct.clearType = true;
  d->setSettingsForTest(ct);
  bitmap sp = d->glyph(*f, id, 1, 0.5f, 0, true);
  ASSERT_GT(sp.w, 0);
  EXPECT_TRUE(sp.subpixel);
  EXPECT_EQ(sp.pix.size(), size_t(sp.w) * sp.h * 4);
  // Agrees with phaseCount for subpixel text with ClearType.
  EXPECT_EQ(d->positions(*f, 1, true).first, 6);

  renderSettings aliased = ct;
  aliased.aliased = true;
  aliased.clearType = false;
  d->setSettingsForTest(aliased);
  // Aliased glyphs have no partial coverage to show a fraction with, so there is a single position
  // even though subpixel placement was asked for.
  EXPECT_EQ(d->positions(*f, 1, true), std::make_pair(1, true));
  EXPECT_EQ(d->textParams(), std::make_pair(scene::TextParams{}, false));
  if (auto why = platformLimits().aliasedGlyphs) GTEST_SKIP() << why;
  bitmap al = d->glyph(*f, id, 1, 0, 0, true);
  ASSERT_GT(al.w, 0);
  EXPECT_FALSE(al.subpixel);
  // Aliased drawing either fills a pixel or leaves it, so no value in between may occur.
  for (uint8_t v : al.pix) EXPECT_TRUE(v == 0 || v == 255) << int(v);

}

// Small text is placed at fractional pens: a glyph drawn at a phase has its ink that much to the
// right, wherever the system's rasteriser leaves it (Wine's draws every phase alike).
TEST_F(DWrite, GlyphsDrawnAtAPhaseHaveTheirInkThatFarRight) {
  registerFile(dejavu, "Brand");
  auto f = fontOf("Brand", 12);
  Style s;
  s.Family = "Brand";
  s.Size = 12;
  auto lines = shape(U"l", s);
  ASSERT_EQ(lines.size(), 1u);
  uint32_t id = lines[0].runs[0].glyphs[0].ID;
  // The mean x of the ink, weighted by coverage. Adding left puts images that start at different
  // pixels on one scale, and 0.5 takes each pixel at its middle: equal ink in pixels 3 and 4 gives
  // 4.0.
  auto centre = [&](float phase) {
    bitmap b = d->glyph(*f, id, 1, phase, 0, false);
    double ink = 0, moment = 0;
    for (int y = 0; y < b.h; y++)
      for (int x = 0; x < b.w; x++) {
        double v = b.pix[size_t(y) * b.w + x];
        ink += v;
        moment += v * (b.left + x + 0.5);
      }
    // An image without ink has no centre, and the NaN is caught before the comparisons.
    return ink > 0 ? moment / ink : std::nan("");
  };
  double at0 = centre(0);
  ASSERT_FALSE(std::isnan(at0));
  // The tolerance is below the smallest phase, so a glyph that did not move at all fails even at
  // 0.25.
  for (float phase : {0.25f, 0.5f, 0.75f}) EXPECT_NEAR(centre(phase) - at0, phase, 0.15) << phase;
}

TEST_F(DWrite, ColourGlyphsArePremultipliedRGBA) {
  registerFile(emoji, "Emoji");
  auto f = fontOf("Emoji", 20);
  ASSERT_TRUE(f);
  Style s;
  s.Family = "Emoji";
  s.Size = 20;
  auto lines = shape(U"\U0001F600", s);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_FALSE(lines[0].runs.empty());
  uint32_t id = lines[0].runs[0].glyphs[0].ID;
  EXPECT_NE(id, 0u);
  bitmap b = d->glyph(*f, id, 1, 0, 0, false);
  // Skips only if the platform reports the limit and the image really came out without colour; a
  // coloured one is checked in any case.
  if (auto why = platformLimits().bitmapColorFonts; why && !b.color) GTEST_SKIP() << why;
  ASSERT_TRUE(b.color);
  ASSERT_GT(b.w, 0);
  EXPECT_EQ(b.pix.size(), size_t(b.w) * b.h * 4);
  // In a premultiplied pixel no colour channel can exceed the alpha, which is the fourth byte.
  for (size_t i = 0; i < b.pix.size(); i += 4)
    for (int k = 0; k < 3; k++) ASSERT_LE(b.pix[i + k], b.pix[i + 3]);
}

TEST_F(DWrite, ListsSystemFamiliesWithoutEngineState) {
  // The result is a function to be run later, on its own, so it must not reach back into the
  // engine.
  auto lister = d->systemFamilies();
  ASSERT_TRUE(lister);
  d.reset();  // the lister holds its own collection
  auto families = lister();
  EXPECT_FALSE(families.empty());
  for (const FontFamily& f : families) {
    EXPECT_FALSE(f.Name.empty());
    EXPECT_FALSE(f.Registered);
  }
}

TEST_F(DWrite, RenderingSettingsGiveGammaUnlessAliased) {
  auto [params, subpixel] = d->textParams();
  const renderSettings& s = d->settingsForTest();
  // With neither aliasing nor parameters from the system there is no fixed expectation, so nothing
  // is compared.
  if (s.aliased) {
    EXPECT_EQ(params, scene::TextParams{});
    EXPECT_FALSE(subpixel);
  } else if (s.haveParams) {
    EXPECT_GT(params.GammaRatios[0] + params.GammaRatios[1] + params.GammaRatios[2] +
                  params.GammaRatios[3],
              0);
    EXPECT_EQ(subpixel, s.clearType);
  }
}

// ---- decorations: pure geometry over the line's glyphs ----

TEST(DWriteDecorate, UnderlinesAndStrikesPerFontGroup) {
  auto e = dwrite::create();
  ASSERT_TRUE(e.has_value());
  // Filled in by hand, so the expected strokes are exact and no font has to be loaded.
  Font a, b;
  a.underlineTop = -1.4f;
  a.underlineThick = 1;
  a.strikeTop = 4;
  a.strikeThick = 0.5f;
  b = a;
  b.underlineThick = 2;
  Line line;
  line.Baseline = 10.3f;
  auto glyph = [](const Font* f, float x, float adv) {
    Glyph g;
    g.Font = f;
    g.X = x;
    g.Advance = adv;
    return g;
  };
  // The two glyphs in a touch and share a font, so they should form one stroke from 0 to 10; b
  // needs its own from 10 to 14 because its line is thicker.
  line.Glyphs = {glyph(&a, 0, 5), glyph(&a, 5, 5), glyph(&b, 10, 4), glyph(nullptr, 14, 8)};
  decoRange r;
  r.line = &line;
  r.i = 0;
  r.j = 4;
  auto strokes = (*e)->decorate(r);
  ASSERT_EQ(strokes.size(), 2u);  // the object gives none
  // Both start at 11, and the thicknesses of 1 and 2 end them at 12 and 13.
  EXPECT_EQ(strokes[0], (Stroke{0, 10, 11, 12}));
  EXPECT_EQ(strokes[1], (Stroke{10, 14, 11, 13}));
  r.d = Strikethrough;
  // Just the second glyph, which spans 5 to 10 before the offset of 0.1 is added. The edges then
  // land on the nearest eighth of a pixel.
  r.i = 1;
  r.j = 2;
  r.x = 0.1f;
  strokes = (*e)->decorate(r);
  ASSERT_EQ(strokes.size(), 1u);
  // top = 10.3 - 4 = 6.3 → 6.25; bottom 6.8 → 6.75; x 5.1 → 5.125, 10.1 → 10.125
  EXPECT_EQ(strokes[0], (Stroke{5.125f, 10.125f, 6.25f, 6.75f}));
  // A range holding only the inline object has no font to take a line from.
  r.i = 3;
  r.j = 4;
  EXPECT_TRUE((*e)->decorate(r).empty());
  // Halves round away from zero on both sides.
  EXPECT_EQ((*e)->baseline(2.5f), 3);
  EXPECT_EQ((*e)->baseline(-2.5f), -3);
}

}  // namespace
}  // namespace vexo::text
