// The one suite that every platform engine passes: whatever newPlatformEngine() returns is
// driven through the engine contract with real fonts and real scripts. Expected values that
// differ between engines are checked as properties (joined Arabic, visual order, coverage of
// every rune by a real glyph), never as glyph ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/internal/text/engine.h"
#include "vexo/internal/text/engine_limits_test.h"
#include "vexo/internal/text/system.h"

namespace vexo::text {
namespace {

// Fonts from Debian's font packages, which the project's set-up installs.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class Contract : public ::testing::Test {
 protected:
  void SetUp() override {
    auto e = newPlatformEngine();
    if (!e) GTEST_SKIP() << "this build has no platform text engine (" << e.error().Message()
                         << "); the stub engine stands in and has no contract to check";
    eng = std::move(*e);
  }

  std::vector<shapedLine> shape(std::u32string_view text, Style st = {},
                                std::vector<Span> spans = {}, float width = 0, bool rtl = false,
                                bool noBreakWords = false) {
    if (st.Lang.empty()) st.Lang = "en";
    eng->resetScratch();
    return eng->shape(std::span(text.data(), text.size()), st, spans, width, rtl, noBreakWords);
  }

  // Registers a font file's bytes under an alias; empty when the file is missing.
  std::string registerFile(const char* path, const std::string& alias) {
    auto bytes = base::ReadFile(path);
    if (!bytes) return "";
    auto r = eng->registerFont(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), alias);
    EXPECT_TRUE(r.has_value()) << path << ": " << (r ? "" : r.error().Message());
    return alias;
  }

  std::unique_ptr<engine> eng;
};

// Copies, so that a temporary result may be dropped (the engine keeps the fonts).
std::vector<Glyph> allGlyphs(const std::vector<shapedLine>& lines) {
  std::vector<Glyph> out;
  for (const auto& l : lines)
    for (const auto& r : l.runs) out.insert(out.end(), r.glyphs.begin(), r.glyphs.end());
  return out;
}

// The lines cover the input in order without gaps, each run lies in its line, and every run
// with glyphs has a font with sane metrics.
void expectWellFormed(const std::vector<shapedLine>& lines, int64_t n) {
  ASSERT_FALSE(lines.empty());
  int64_t at = 0;
  for (const auto& l : lines) {
    EXPECT_EQ(l.start, at);
    EXPECT_GT(l.end, l.start);
    at = l.end;
    for (const auto& r : l.runs) {
      EXPECT_GE(r.start, l.start);
      EXPECT_LE(r.end, l.end);
      for (const auto& g : r.glyphs) {
        EXPECT_TRUE(g.Cluster == -1 || (g.Cluster >= l.start && g.Cluster < l.end))
            << "cluster " << g.Cluster << " outside line " << l.start << ".." << l.end;
        EXPECT_TRUE(std::isfinite(g.X) && std::isfinite(g.Advance));
      }
      if (!r.font) continue;
      EXPECT_GT(r.font->Size, 0);
      EXPECT_GT(r.font->Ascent, 0.5f * r.font->Size * 0.5f);
      EXPECT_GT(r.font->Descent, 0);
      EXPECT_LT(r.font->Ascent + r.font->Descent, 3 * r.font->Size);
      for (const auto& g : r.glyphs) EXPECT_EQ(g.Font, r.font.get());
    }
  }
  EXPECT_EQ(at, n);
}

// Glyphs sorted by their first rune, for checks of visual order.
std::vector<Glyph> byCluster(const std::vector<shapedLine>& lines) {
  auto g = allGlyphs(lines);
  std::stable_sort(g.begin(), g.end(),
                   [](const Glyph& a, const Glyph& b) { return a.Cluster < b.Cluster; });
  return g;
}

struct scriptCase {
  const char* name;
  std::u32string text;
  bool rtl;        // every glyph belongs to a right-to-left run
  bool fullWidth;  // every glyph advances about one em (CJK)
};

TEST_F(Contract, ScriptsShapeWithRealGlyphsInReadingOrder) {
  const scriptCase cases[] = {
      {"latin", U"Hello, world", false, false},
      {"arabic", U"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
       true, false},
      {"hebrew", U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", true, false},
      {"han and kana", U"\u6F22\u5B57\u304B\u306A\u30AB\u30CA", false, true},
      {"hangul", U"\uD55C\uAD6D\uC5B4", false, true},
      {"emoji", U"\U0001F600\U0001F44D", false, false},
      {"combining marks", U"e\u0301a\u0308o\u0302", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    if (auto why = platformLimits().fallbackCoverage;
        why && (name == "emoji" || name == "combining marks")) {
      std::cout << "[ NOT HERE ] " << name << ": " << why << "\n";
      continue;
    }
    Style st;
    st.Family = "sans-serif";
    st.Size = 20;
    auto lines = shape(c.text, st);
    expectWellFormed(lines, static_cast<int64_t>(c.text.size()));
    ASSERT_EQ(lines.size(), 1u);
    auto glyphs = allGlyphs(lines);
    ASSERT_FALSE(glyphs.empty());
    std::set<int64_t> clusters;
    for (const Glyph& g : glyphs) {
      // A glyph id 0 is the missing-glyph box: fallback found no font for the rune.
      EXPECT_NE(g.ID, 0u) << "rune cluster " << g.Cluster;
      EXPECT_EQ(g.RTL, c.rtl);
      if (c.fullWidth) {
        EXPECT_NEAR(g.Advance, 20, 3);
      }
      clusters.insert(g.Cluster);
    }
    // Every rune that starts a grapheme is reached by some glyph's cluster.
    for (size_t i = 0; i < c.text.size(); i++)
      if (c.text[i] < 0x300 || c.text[i] > 0x36F) {
        EXPECT_TRUE(clusters.count(int64_t(i))) << i;
      }
    // Reading order: logical successors lie to the right (left-to-right) or to the left.
    auto ordered = byCluster(lines);
    const Glyph& first = ordered.front();
    const Glyph& last = ordered.back();
    if (auto why = platformLimits().bidiRunOrder; why && c.rtl && lines[0].runs.size() > 1) {
      std::cout << "[ NOT HERE ] " << name << " reading order: " << why << "\n";
    } else if (c.rtl)
      EXPECT_GT(first.X, last.X);
    else
      EXPECT_LT(first.X, last.X);
  }
}

// The same Han character has a Japanese and a Chinese form; the language (of the paragraph or
// of a span) chooses the font.
TEST_F(Contract, HanFollowsTheLanguage) {
  const std::u32string han = U"\u76F4";
  Style st;
  st.Family = "sans-serif";
  st.Size = 20;
  auto drawnAs = [&](const std::string& lang, std::vector<Span> spans) {
    Style s = st;
    s.Lang = lang;
    auto lines = shape(han, s, std::move(spans));
    auto g = allGlyphs(lines);
    EXPECT_EQ(g.size(), 1u);
    EXPECT_NE(g[0].ID, 0u);
    return std::make_pair(g[0].Font, g[0].ID);
  };
  Span ja;
  ja.End = 1;
  ja.Lang = "ja";
  const auto japanese = drawnAs("ja", {});
  const auto chinese = drawnAs("zh-Hans", {});
  EXPECT_NE(japanese, chinese);
  EXPECT_EQ(drawnAs("zh-Hans", {ja}), japanese);
}

TEST_F(Contract, CombiningMarksShareTheirBaseCluster) {
  if (auto why = platformLimits().fallbackCoverage) GTEST_SKIP() << why;
  Style st;
  st.Family = "sans-serif";
  auto lines = shape(U"e\u0301a\u0308", st);
  std::set<int64_t> clusters;
  for (const Glyph& g : allGlyphs(lines)) clusters.insert(g.Cluster);
  EXPECT_EQ(clusters, (std::set<int64_t>{0, 2}));
}

TEST_F(Contract, ArabicLettersJoin) {
  Style st;
  st.Family = "sans-serif";
  st.Size = 20;
  const std::u32string word = U"\u0628\u064A\u062A";  // beh yeh teh: all three join
  std::vector<uint32_t> joined;
  for (const Glyph& g : byCluster(shape(word, st))) joined.push_back(g.ID);
  std::vector<uint32_t> isolated;
  for (char32_t r : word)
    for (const Glyph& g : allGlyphs(shape(std::u32string(1, r), st))) isolated.push_back(g.ID);
  ASSERT_EQ(isolated.size(), 3u);
  // Initial, medial and final forms are other glyphs than the isolated letters.
  EXPECT_NE(joined, isolated);
  EXPECT_NE(joined.front(), isolated.front());
}

TEST_F(Contract, BidiRunsAreOrderedVisually) {
  Style st;
  st.Family = "sans-serif";
  // Left-to-right paragraph: abc, then the Hebrew word right-to-left, then def.
  const std::u32string mixed = U"abc \u05D0\u05D1\u05D2 def";
  auto lines = shape(mixed, st);
  expectWellFormed(lines, int64_t(mixed.size()));
  auto g = byCluster(lines);
  ASSERT_EQ(g.size(), mixed.size());
  EXPECT_FALSE(g[0].RTL);
  EXPECT_TRUE(g[4].RTL && g[5].RTL && g[6].RTL);
  EXPECT_FALSE(g[8].RTL);
  EXPECT_LT(g[2].X, g[6].X);  // c, then gimel at the left end of the Hebrew word
  EXPECT_GT(g[4].X, g[6].X);  // alef at its right end
  EXPECT_LT(g[4].X, g[8].X);  // then d
  // Right-to-left paragraph: the Latin word sits left of the Hebrew one, still left-to-right.
  const std::u32string rtlFirst = U"\u05D0\u05D1 xy";
  auto r = byCluster(shape(rtlFirst, st, {}, 0, true));
  ASSERT_EQ(r.size(), rtlFirst.size());
  EXPECT_TRUE(r[0].RTL);
  EXPECT_FALSE(r[3].RTL);
  EXPECT_LT(r[3].X, r[4].X);
  EXPECT_LT(r[4].X, r[1].X);
  EXPECT_LT(r[1].X, r[0].X);
}

TEST_F(Contract, FallbackMixesFontsWithinAParagraph) {
  if (auto why = platformLimits().fallbackCoverage) GTEST_SKIP() << why;
  Style st;
  st.Family = "monospace";
  const std::u32string text = U"code \u6F22\u5B57 \u0639\u0631\u0628\u064A \U0001F600";
  auto lines = shape(text, st);
  expectWellFormed(lines, int64_t(text.size()));
  std::set<const Font*> fonts;
  for (const auto& r : lines[0].runs) {
    fonts.insert(r.font.get());
    for (const auto& g : r.glyphs) EXPECT_NE(g.ID, 0u) << "cluster " << g.Cluster;
  }
  EXPECT_GE(fonts.size(), 3u);  // Latin, Han and Arabic are not one font here
  // An unknown family in front of the list does not hide the ones after it.
  Style listed = st;
  listed.Family = "No Such Family 4711, monospace";
  auto again = shape(U"code", listed);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].runs[0].font, lines[0].runs[0].font);
}

// Text a user can paste: piles of marks, lone joiners, controls, noncharacters, unbalanced
// bidi controls, a width narrower than any glyph. Lines stay well formed.
TEST_F(Contract, HostileTextShapesWithoutHarm) {
  std::u32string marks = U"a";
  marks.append(300, U'\u0301');
  std::u32string narrow(200, U'W');
  std::u32string arabic;
  for (int i = 0; i < 40; i++) arabic += U"\u0645\u0631\u062D\u0628\u0627 ";
  struct textCase {
    const char* name;
    std::u32string text;
    float width;
    bool rtl;
  };
  const textCase cases[] = {
      {"marks", marks, 0, false},
      {"joiners", std::u32string(50, U'\u200D'), 0, false},
      {"controls", std::u32string(U"\t\u0001\u007F\uFFFF\uFFFD\U0010FFFF x"), 0, false},
      {"bidi controls", U"\u202E abc \u2067 \u05D0 \u202A\u202A def \u2069\u2069\u202C", 40,
       true},
      {"narrower than a glyph", narrow, 3, false},
      {"arabic wrapped", arabic, 100, true},
      {"emoji sequences", U"\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001F3F3\uFE0F\u200D"
                          U"\U0001F308 \u0031\uFE0F\u20E3 \U0001F1FA",
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Style st;
    st.Family = "sans-serif";
    auto lines = shape(c.text, st, {}, c.width, c.rtl);
    expectWellFormed(lines, int64_t(c.text.size()));
    for (const auto& g : allGlyphs(lines)) {
      if (!g.Font) continue;
      bitmap b = eng->glyph(*g.Font, g.ID, 1, 0.25f, 0, false);
      EXPECT_EQ(b.pix.size(), size_t(b.w * b.h * (b.color ? 4 : 1)));
    }
  }
  // Glyph requests out of range draw nothing.
  Style st;
  auto f = eng->font(st);
  ASSERT_TRUE(f);
  for (float scale : {0.0f, -1.0f, std::nanf(""), 1e9f}) {
    bitmap b = eng->glyph(*f, 36, scale, 0, 0, false);
    EXPECT_TRUE(b.w == 0 || b.h == 0) << scale;
  }
  bitmap none = eng->glyph(*f, 0xFFFFFF, 1, 0, 0, false);
  EXPECT_EQ(none.pix.size(), size_t(none.w * none.h));
}

TEST_F(Contract, FontsAreCachedAndMetricsScaleWithSize) {
  for (const char* family : {"sans-serif", "serif", "monospace", "system-ui"}) {
    SCOPED_TRACE(family);
    Style st;
    st.Family = family;
    st.Size = 20;
    auto a = eng->font(st);
    ASSERT_TRUE(a);
    EXPECT_EQ(eng->font(st), a);  // glyph caches key on the font's identity
    EXPECT_EQ(a->Size, 20);
    EXPECT_GT(a->Ascent, 10);
    EXPECT_LT(a->Ascent, 30);
    EXPECT_GT(a->Descent, 2);
    EXPECT_LT(a->Descent, 12);
    EXPECT_GE(a->LineGap, 0);
    EXPECT_GT(a->underlineThick, 0);
    EXPECT_LT(a->underlineTop, 0.5f);  // at or below the baseline
    EXPECT_GT(a->strikeTop, 0);        // above it
    st.Size = 40;
    auto b = eng->font(st);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_NEAR(b->Ascent, 2 * a->Ascent, 0.01f * b->Ascent);
  }
  // Sizes and weights out of range are the defaults' fonts.
  Style zero, fourteen;
  fourteen.Size = 14;
  fourteen.Weight = 400;
  EXPECT_EQ(eng->font(zero), eng->font(fourteen));
}

TEST_F(Contract, WrapsAtOpportunitiesWithinTheWidth) {
  Style st;
  st.Family = "sans-serif";
  st.Size = 20;
  const std::u32string text = U"one two three four five six seven eight";
  auto single = shape(text, st);
  ASSERT_EQ(single.size(), 1u);
  float total = 0;
  for (const Glyph& g : allGlyphs(single)) total += g.Advance;
  const float width = total / 3;
  for (bool noBreak : {false, true}) {
    auto lines = shape(text, st, {}, width, false, noBreak);
    expectWellFormed(lines, int64_t(text.size()));
    EXPECT_GE(lines.size(), 3u);
    for (const auto& l : lines) {
      // Lines end after a space (or at the end) and their ink fits the width.
      EXPECT_TRUE(l.end == int64_t(text.size()) || text[l.end - 1] == U' ') << l.end;
      float lo = 1e9f, hi = -1e9f;
      for (const auto& r : l.runs)
        for (const auto& g : r.glyphs)
          if (text[g.Cluster] != U' ') {
            lo = std::min(lo, g.X);
            hi = std::max(hi, g.X + g.Advance);
          }
      EXPECT_LE(hi - lo, width + 0.01f);
    }
  }
  // A word wider than the line breaks inside unless words are kept whole.
  const std::u32string longWord = U"abcdefghijklmnopqrstuvwxyz";
  if (auto why = platformLimits().emergencyBreaks)
    std::cout << "[ NOT HERE ] breaking a long word: " << why << "\n";
  else
    EXPECT_GT(shape(longWord, st, {}, width / 2).size(), 1u);
  EXPECT_EQ(shape(longWord, st, {}, width / 2, false, true).size(), 1u);
}

// A wrapped line has the glyphs that its own text alone would get: breaking at spaces changes
// no shape, in either direction.
TEST_F(Contract, WrappedLinesShapeLikeTheirText) {
  Style st;
  st.Family = "sans-serif";
  st.Size = 16;
  const std::u32string texts[] = {
      U"AVAWAY To WAVE office Tea LTA AV fi Yo Ty AWAY VAT",
      U"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
      U"\u0644\u0627 \u0628\u064A\u062A \u0645\u0631\u062D\u0628\u0627 "
      U"\u0628\u0627\u0644\u0639\u0627\u0644\u0645",
  };
  for (const auto& text : texts)
    for (bool rtl : {false, true}) {
      auto lines = shape(text, st, {}, 90, rtl);
      ASSERT_GE(lines.size(), 3u);
      for (const auto& l : lines) {
        std::u32string own = text.substr(size_t(l.start), size_t(l.end - l.start));
        auto alone = byCluster(shape(own, st, {}, 0, rtl));
        auto got = byCluster({l});
        ASSERT_EQ(got.size(), alone.size()) << "line " << l.start;
        for (size_t i = 0; i < got.size(); i++) {
          EXPECT_EQ(got[i].ID, alone[i].ID) << "line " << l.start << " glyph " << i;
          EXPECT_NEAR(got[i].Advance, alone[i].Advance, 0.001f);
          EXPECT_EQ(got[i].Cluster, alone[i].Cluster + l.start);
        }
      }
    }
}

TEST_F(Contract, SpansStyleTheirRunesAndObjectsTakeTheirRoom) {
  Style st;
  st.Family = "sans-serif";
  st.Size = 10;
  Span big;
  big.End = 3;
  big.Size = 30;
  Span plain;
  plain.End = 6;
  auto lines = shape(U"abcabc", st, {big, plain});
  auto g = byCluster(lines);
  ASSERT_EQ(g.size(), 6u);
  EXPECT_EQ(g[0].Font->Size, 30);
  EXPECT_EQ(g[3].Font->Size, 10);
  EXPECT_NEAR(g[0].Advance, 3 * g[3].Advance, 0.01f * g[0].Advance);

  // Object runes: one glyph each, no font, their width on the line, in reading order.
  Span text1;
  text1.End = 2;
  Span object;
  object.End = 3;
  object.ObjectWidth = 24;
  object.ObjectHeight = 16;
  object.ObjectDescent = 4;
  Span text2;
  text2.End = 5;
  const std::u32string withObject = U"ab\uFFFCcd";
  auto ol = shape(withObject, st, {text1, object, text2});
  expectWellFormed(ol, 5);
  const shapedRun* objRun = nullptr;
  for (const auto& r : ol[0].runs)
    if (!r.font) objRun = &r;
  ASSERT_NE(objRun, nullptr);
  EXPECT_EQ(objRun->start, 2);
  EXPECT_EQ(objRun->end, 3);
  ASSERT_EQ(objRun->glyphs.size(), 1u);
  EXPECT_EQ(objRun->glyphs[0].Advance, 24);
  auto og = byCluster(ol);
  EXPECT_NEAR(og[3].X - og[1].X, og[1].Advance + 24, 0.01f);
}

TEST_F(Contract, FeaturesAndLetterSpacing) {
  const std::string family = registerFile(kDejaVuSans, "Contract Sans");
  if (family.empty()) GTEST_SKIP() << kDejaVuSans << " is missing (install fonts-dejavu-core)";
  Style st;
  st.Family = family;
  st.Size = 20;
  const std::u32string word = U"official";
  const auto ligated = allGlyphs(shape(word, st)).size();
  st.Features = "liga=0";
  const auto plain = allGlyphs(shape(word, st)).size();
  EXPECT_EQ(plain, word.size());
  EXPECT_LT(ligated, plain);  // the font's fi (and ffi) ligatures

  st.Features = "";
  auto sum = [&](const Style& s) {
    float w = 0;
    for (const Glyph& g : allGlyphs(shape(U"abcd", s))) w += g.Advance;
    return w;
  };
  Style spaced = st;
  spaced.LetterSpacing = 2;
  EXPECT_NEAR(sum(spaced), sum(st) + 8, 0.01f);
}

TEST_F(Contract, RegisteredFontsAnswerToTheirAlias) {
  auto bytes = base::ReadFile(kDejaVuMono);
  if (!bytes) GTEST_SKIP() << kDejaVuMono << " is missing (install fonts-dejavu-core)";
  const auto before = eng->appFamilies();
  // Not a font: refused, and nothing changes.
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'};
  auto bad = eng->registerFont(png, "Broken");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("vexo: ")) << bad.error().Message();
  EXPECT_FALSE(eng->registerFont({}, "Empty"));
  EXPECT_EQ(eng->appFamilies(), before);
  // A font file cut short: refused, or read as far as it goes; text still lays out.
  const auto cut = std::span(reinterpret_cast<const uint8_t*>(bytes->data()), 4096);
  if (eng->registerFont(cut, "Cut Mono")) {
    Style c;
    c.Family = "Cut Mono";
    auto lines = shape(U"cut", c);
    expectWellFormed(lines, 3);
    for (const auto& g : allGlyphs(lines))
      if (g.Font) eng->glyph(*g.Font, g.ID, 1, 0, 0, false);
  }
  // The bytes are copied: the caller's buffer may go away right after.
  {
    std::string copy = *bytes;
    ASSERT_TRUE(eng->registerFont(
        std::span(reinterpret_cast<const uint8_t*>(copy.data()), copy.size()), "Brand Mono"));
    std::fill(copy.begin(), copy.end(), '\0');
  }
  auto families = eng->appFamilies();
  ASSERT_GE(families.size(), before.size() + 1);
  EXPECT_EQ(families.back().Name, "Brand Mono");
  EXPECT_TRUE(families.back().Monospaced);

  for (const char* name : {"Brand Mono", "BRAND MONO", "'brand mono', serif"}) {
    SCOPED_TRACE(name);
    Style st;
    st.Family = name;
    st.Size = 20;
    auto f = eng->font(st);
    ASSERT_TRUE(f);
    auto lines = shape(U"iiMM", st);
    auto g = allGlyphs(lines);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(lines[0].runs[0].font, f);
    for (const Glyph& x : g) {
      EXPECT_NE(x.ID, 0u);
      EXPECT_NEAR(x.Advance, g[0].Advance, 0.001f);  // every cell equally wide
    }
    EXPECT_NEAR(g[0].Advance, 0.602f * 20, 0.1f);  // DejaVu Sans Mono's cell is 1233/2048 em
  }
}

TEST_F(Contract, GreyGlyphsCoverTheirOutline) {
  const std::string family = registerFile(kDejaVuSans, "Contract Sans");
  if (family.empty()) GTEST_SKIP() << kDejaVuSans << " is missing (install fonts-dejavu-core)";
  Style st;
  st.Family = family;
  st.Size = 32;
  auto lines = shape(U"H.", st);
  auto g = allGlyphs(lines);
  ASSERT_EQ(g.size(), 2u);
  const Font& f = *lines[0].runs[0].font;
  bitmap h = eng->glyph(f, g[0].ID, 1, 0, 0, false);
  ASSERT_GT(h.w, 0);
  ASSERT_GT(h.h, 0);
  EXPECT_FALSE(h.color);
  EXPECT_FALSE(h.subpixel);
  ASSERT_EQ(h.pix.size(), size_t(h.w * h.h));
  // H stands on the baseline and is about a cap height (0.73 em) tall.
  EXPECT_NEAR(h.top, -0.73f * 32, 2);
  EXPECT_NEAR(h.top + h.h, 0, 1.5f);
  EXPECT_NEAR(h.left, 0.1f * 32, 2.5f);
  // Its stems are solid: a full row of ink across the crossbar, empty corners between stems.
  int solid = 0;
  for (uint8_t p : h.pix) solid += p >= 250;
  EXPECT_GT(solid, h.h * 2);
  const int mid = h.w / 2;
  EXPECT_LT(h.pix[size_t(mid)], 32);  // top middle: between the stems
  int row = -1;
  for (int y = 0; y < h.h && row < 0; y++)
    if (h.pix[size_t(y * h.w + mid)] >= 250) row = y;
  EXPECT_NEAR(row, h.h / 2, h.h / 6);  // the crossbar

  // Scale is device pixels per unit: twice the scale, twice the image.
  bitmap h2 = eng->glyph(f, g[0].ID, 2, 0, 0, false);
  EXPECT_NEAR(h2.h, 2 * h.h, 2);
  // Phases move the image within its pixel.
  auto [phases, nearest] = eng->positions(f, 1, false);
  EXPECT_GE(phases, 1);
  if (phases > 1) {
    bitmap shifted = eng->glyph(f, g[0].ID, 1, 0.5f, 0, false);
    if (auto why = platformLimits().subpixelPhases)
      std::cout << "[ NOT HERE ] phases: " << why << "\n";
    else
      EXPECT_NE(shifted.pix, h.pix);
    EXPECT_GE(shifted.left, h.left);
  }
  // A space draws nothing.
  auto space = allGlyphs(shape(U" ", st));
  ASSERT_EQ(space.size(), 1u);
  bitmap sb = eng->glyph(f, space[0].ID, 1, 0, 0, false);
  EXPECT_TRUE(sb.w == 0 || sb.h == 0 || std::all_of(sb.pix.begin(), sb.pix.end(),
                                                      [](uint8_t p) { return p == 0; }));
}

TEST_F(Contract, SubpixelGlyphsCarryThreeChannels) {
  auto [params, subpixel] = eng->textParams();
  if (!subpixel) GTEST_SKIP() << "this engine's rendering settings have sub-pixel text off";
  EXPECT_GT(params.GammaRatios[0] + params.GammaRatios[1] + params.GammaRatios[2] +
                params.GammaRatios[3],
            0);
  Style st;
  st.Family = "sans-serif";
  st.Size = 24;
  auto lines = shape(U"W", st);
  auto g = allGlyphs(lines);
  ASSERT_EQ(g.size(), 1u);
  bitmap b = eng->glyph(*lines[0].runs[0].font, g[0].ID, 1, 0, 0, true);
  ASSERT_TRUE(b.subpixel);
  ASSERT_EQ(b.pix.size(), size_t(4 * b.w * b.h));
  bool fringe = false;
  for (size_t i = 0; i < b.pix.size(); i += 4) {
    const uint8_t r = b.pix[i], gg = b.pix[i + 1], bl = b.pix[i + 2], a = b.pix[i + 3];
    if (r != gg || gg != bl) fringe = true;
    EXPECT_NEAR(a, (r + gg + bl) / 3.0, 1.01);  // the fourth byte is the mean coverage
  }
  EXPECT_TRUE(fringe);
}

TEST_F(Contract, ColourEmojiArePremultipliedColour) {
  if (auto why = platformLimits().fallbackCoverage) GTEST_SKIP() << why;
  Style st;
  st.Family = "sans-serif";
  st.Size = 32;
  auto lines = shape(U"\U0001F600", st);  // grinning face: a yellow disc
  auto g = allGlyphs(lines);
  ASSERT_EQ(g.size(), 1u);
  ASSERT_NE(g[0].ID, 0u);
  const Font& f = *lines[0].runs[0].font;
  bitmap b = eng->glyph(f, g[0].ID, 1, 0, 0, false);
  ASSERT_TRUE(b.color) << "no colour image for an emoji";
  ASSERT_EQ(b.pix.size(), size_t(4 * b.w * b.h));
  // About one em square, standing mostly above the baseline.
  EXPECT_GE(b.w, 0.8f * 32);
  EXPECT_LE(b.w, 1.4f * 32);
  EXPECT_GE(b.h, 0.8f * 32);
  EXPECT_LE(b.h, 1.4f * 32);
  EXPECT_LT(b.top, -16);
  int yellow = 0, opaque = 0;
  for (size_t i = 0; i < b.pix.size(); i += 4) {
    const uint8_t r = b.pix[i], gg = b.pix[i + 1], bl = b.pix[i + 2], a = b.pix[i + 3];
    EXPECT_LE(std::max({r, gg, bl}), a) << "not premultiplied at " << i / 4;
    if (a > 200) opaque++;
    if (a > 200 && r > 180 && gg > 120 && bl < 100) yellow++;
  }
  EXPECT_GT(opaque, b.w * b.h / 3);
  EXPECT_GT(yellow, opaque / 3);
  // Doubling the scale doubles the picture.
  bitmap b2 = eng->glyph(f, g[0].ID, 2, 0, 0, false);
  EXPECT_TRUE(b2.color);
  EXPECT_NEAR(b2.w, 2 * b.w, 4);
}

TEST_F(Contract, DecorationsFollowTheFontsOfTheirGlyphs) {
  Style st;
  st.Family = "sans-serif";
  st.Size = 20;
  auto lines = shape(U"ab\u6F22", st);
  // Lay the line out the way the system does for a decoration request.
  Layout l;
  Line line;
  line.Baseline = 16;
  for (const auto& r : lines[0].runs)
    for (auto g : r.glyphs) line.Glyphs.push_back(g);
  l.Lines.push_back(line);
  decoRange d;
  d.l = &l;
  d.line = &l.Lines[0];
  d.i = 0;
  d.j = int64_t(line.Glyphs.size());
  d.scale = 1;
  d.d = Underline;
  auto under = eng->decorate(d);
  ASSERT_FALSE(under.empty());
  for (const Stroke& s : under) {
    EXPECT_GE(s.Top, 16);  // below the baseline
    EXPECT_GT(s.Bottom, s.Top);
    EXPECT_GT(s.X1, s.X0);
  }
  d.d = Strikethrough;
  for (const Stroke& s : eng->decorate(d)) EXPECT_LT(s.Top, 16);
  EXPECT_EQ(eng->baseline(2.5f), 3);
  EXPECT_EQ(eng->baseline(-2.5f), -3);
}

TEST_F(Contract, ListsSystemFamilies) {
  auto lister = eng->systemFamilies();
  ASSERT_TRUE(lister);
  auto families = lister();
  ASSERT_FALSE(families.empty());
  bool mono = false, proportional = false;
  std::set<std::string> names;
  for (const auto& f : families) {
    EXPECT_FALSE(f.Name.empty());
    EXPECT_FALSE(f.Registered);
    names.insert(f.Name);
    (f.Monospaced ? mono : proportional) = true;
  }
  EXPECT_EQ(names.size(), families.size()) << "a family listed twice";
  EXPECT_TRUE(mono);
  EXPECT_TRUE(proportional);
}

// The text system made without a factory takes the platform engine.
TEST_F(Contract, TheSystemLaysOutWithThePlatformEngine) {
  System sys;
  Params p;
  p.Text = "Hello \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xE6\xBC\xA2\xE5\xAD\x97";
  p.Style.Family = "sans-serif";
  p.Style.Size = 20;
  p.Width = 60;
  auto l = sys.Layout(p);
  ASSERT_TRUE(l);
  EXPECT_GE(l->Lines.size(), 2u);
  bool rtl = false;
  for (const auto& line : l->Lines) {
    EXPECT_LE(line.Width, 60.01f);
    EXPECT_GT(line.Height, 15);
    for (const auto& g : line.Glyphs) {
      EXPECT_NE(g.ID, 0u);
      rtl |= g.RTL;
    }
  }
  EXPECT_TRUE(rtl);
  auto m = sys.Metrics(p.Style);
  EXPECT_GT(m.Ascent, 10);
  // A glyph goes through the atlas as a drawable image.
  sys.BeginFrame();
  const auto& g = l->Lines[0].Glyphs[0];
  auto img = sys.Glyph(g.Font, g.ID, 1, 0, 0, false);
  EXPECT_TRUE(img.OK);
  EXPECT_GT(img.W, 0);
  sys.EndFrame();
}

// Through the system: a registered font is listed first, as registered, and lays out.
TEST_F(Contract, TheSystemListsAndUsesRegisteredFonts) {
  auto bytes = base::ReadFile(kDejaVuMono);
  if (!bytes) GTEST_SKIP() << kDejaVuMono << " is missing (install fonts-dejavu-core)";
  System sys;
  ASSERT_TRUE(sys.RegisterFont(
      std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), "Brand Mono"));
  auto families = sys.FontFamilies();
  ASSERT_GT(families.size(), 1u);
  EXPECT_EQ(families[0], (FontFamily{"Brand Mono", true, true}));
  EXPECT_FALSE(families[1].Registered);
  Params p;
  p.Text = "iiMM";
  p.Style.Family = "brand mono";
  p.Style.Size = 20;
  auto l = sys.Layout(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  const auto& g = l->Lines[0].Glyphs;
  ASSERT_EQ(g.size(), 4u);
  EXPECT_NEAR(g[3].X + g[3].Advance - g[0].X, 4 * 0.602f * 20, 0.5f);
}

}  // namespace
}  // namespace vexo::text
