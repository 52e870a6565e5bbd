// The font reader on crafted input: fonts cut short or with a table replaced, MATH kerning
// (which no shipped font uses) and charstrings that break the format's rules.
#include "vexo/internal/texmath/font.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/texmath/internal.h"

namespace vexo::texmath {
namespace {

std::string shippedFont() {
  auto bytes = base::ReadFile(base::SourcePath("vexo/internal/texmath/fonts/latinmodern-math.otf"));
  EXPECT_TRUE(bytes);
  return bytes.value_or("");
}

void be(std::string& s, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) s.push_back(char(v >> (8 * i) & 0xFF));
}

// The font with one table's bytes replaced (or added), the directory written anew.
std::string withTable(const std::string& font, const std::string& tag, const std::string& bytes) {
  bool bad = false;
  detail::Span s(font, &bad);
  std::vector<std::pair<std::string, std::string>> tables;
  for (int i = 0; i < s.U16(4); ++i) {
    std::string t = font.substr(12 + size_t(i) * 16, 4);
    tables.push_back({t, t == tag ? bytes : font.substr(s.U32(20 + size_t(i) * 16), s.U32(24 + size_t(i) * 16))});
  }
  if (std::none_of(tables.begin(), tables.end(), [&](auto& t) { return t.first == tag; })) tables.push_back({tag, bytes});
  std::string out = font.substr(0, 4);
  be(out, uint32_t(tables.size()), 2);
  out.append(6, '\0');
  size_t at = 12 + tables.size() * 16;
  std::string body;
  for (auto& [t, b] : tables) {
    out += t;
    be(out, 0, 4);
    be(out, uint32_t(at + body.size()), 4);
    be(out, uint32_t(b.size()), 4);
    body += b;
    body.append((4 - body.size() % 4) % 4, '\0');
  }
  return out + body;
}

// A cmap of one format 4 subtable whose segments (start, end) map their characters to glyphs 1,
// 2, 3 and on.
std::string format4Cmap(const std::vector<std::pair<uint16_t, uint16_t>>& segments) {
  std::string sub;
  be(sub, 4, 2), be(sub, uint32_t(16 + segments.size() * 8), 2), be(sub, 0, 2);
  be(sub, uint32_t(segments.size() * 2), 2), be(sub, 0, 6);
  for (auto& [start, end] : segments) be(sub, end, 2);
  be(sub, 0, 2);
  for (auto& [start, end] : segments) be(sub, start, 2);
  for (auto& [start, end] : segments) be(sub, uint32_t(1 - start) & 0xFFFF, 2);
  for (size_t i = 0; i < segments.size(); ++i) be(sub, 0, 2);
  std::string cmap;
  be(cmap, 0, 2), be(cmap, 1, 2), be(cmap, 3, 2), be(cmap, 1, 2), be(cmap, 12, 4);
  return cmap + sub;
}

TEST(LoadMathFont, RefusesWhatIsNoMathFont) {
  std::string font = shippedFont();
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "texmath: font: file too short"},
      {"TrueType", std::string("\0\1\0\0", 4) + std::string(8, '\0'), "texmath: font: not a font with CFF outlines"},
      {"directory cut", font.substr(0, 40), "texmath: font: table directory truncated"},
      {"no MATH", withTable(font, "MATH", ""), "texmath: font: no MATH table"},
      {"MATH version", withTable(font, "MATH", std::string("\0\2\0\0\0\0\0\0\0\0", 10)), "texmath: MATH: unknown version 2"},
      {"MATH cut", withTable(font, "MATH", std::string("\0\1\0\0\0\12\0\0\0\0", 10)), "texmath: MATH: constants truncated"},
      {"hmtx cut", withTable(font, "hmtx", "abcd"), "texmath: hmtx: truncated"},
      {"CFF version", withTable(font, "CFF ", "\2\0\4\1"), "texmath: CFF: unknown version 2"},
      // Overlapping segments would let a small table cost a pass over the plane per segment.
      {"cmap overlap", withTable(font, "cmap", format4Cmap({{'a', 'z'}, {'b', 'c'}, {0xFFFF, 0xFFFF}})),
       "texmath: cmap: malformed subtable"},
  };
  for (const auto& c : cases) {
    auto f = LoadMathFont(c.bytes);
    ASSERT_FALSE(f) << c.name;
    EXPECT_EQ(f.error().Message(), c.error) << c.name;
  }
}

TEST(LoadMathFont, FailsOnEveryTruncation) {
  std::string font = shippedFont();
  ASSERT_TRUE(LoadMathFont(font));
  for (size_t n = 0; n < font.size(); n += 1 + n / 3) {
    EXPECT_FALSE(LoadMathFont(std::string_view(font).substr(0, n))) << n;
  }
  // Each table cut short inside a whole directory.
  bool bad = false;
  detail::Span s(font, &bad);
  for (int i = 0; i < s.U16(4); ++i) {
    std::string tag = font.substr(12 + size_t(i) * 16, 4);
    if (tag != "head" && tag != "hhea" && tag != "maxp" && tag != "hmtx" && tag != "OS/2" &&
        tag != "cmap" && tag != "MATH" && tag != "CFF ") {
      continue;
    }
    std::string table = font.substr(s.U32(20 + size_t(i) * 16), s.U32(24 + size_t(i) * 16));
    for (size_t n = 0; n < table.size(); n += 1 + n / 2) {
      EXPECT_FALSE(LoadMathFont(withTable(font, tag, table.substr(0, n)))) << tag << " cut to " << n;
    }
    // The last byte of cmap belongs to a subtable that is not read.
    if (tag != "cmap") {
      EXPECT_FALSE(LoadMathFont(withTable(font, tag, table.substr(0, table.size() - 1)))) << tag;
    }
  }
}

// A MATH table with kerning at two corners of glyph 5, sharing one kern table, and a
// construction shared by two glyphs.
std::string craftedMath() {
  std::string m;
  be(m, 0x00010000, 4);
  be(m, 0, 2);   // no constants
  be(m, 10, 2);  // glyph info at 10
  be(m, 0, 2);   // no variants
  // MathGlyphInfo at 10: only kern info, at +8.
  be(m, 0, 2), be(m, 0, 2), be(m, 0, 2), be(m, 8, 2);
  // MathKernInfo at 18: coverage at +12, one record.
  be(m, 12, 2), be(m, 1, 2);
  be(m, 18, 2), be(m, 0, 2), be(m, 18, 2), be(m, 0, 2);  // top right and bottom right
  // Coverage at 30: format 1, glyph 5.
  be(m, 1, 2), be(m, 1, 2), be(m, 5, 2);
  // MathKern at 36: heights 100, 200; kerns -10, 0, 30.
  be(m, 2, 2);
  for (int v : {100, 200}) be(m, uint32_t(v), 2), be(m, 0, 2);
  for (int v : {-10, 0, 30}) be(m, uint32_t(int16_t(v)) & 0xFFFF, 2), be(m, 0, 2);
  return m;
}

TEST(Font, CharacterMap) {
  auto f = LoadMathFont(withTable(shippedFont(), "cmap", format4Cmap({{'a', 'c'}, {'x', 'x'}, {0xFFFF, 0xFFFF}})));
  ASSERT_TRUE(f) << f.error().Message();
  std::vector<std::pair<char32_t, GlyphID>> want{{'a', 1}, {'b', 2}, {'c', 3}, {'x', 1}};
  EXPECT_EQ((*f)->CharMap(), want);
  EXPECT_EQ((*f)->Glyph('b'), 2);
  EXPECT_EQ((*f)->Glyph('d'), 0);
}

TEST(Font, MathKerning) {
  auto f = LoadMathFont(withTable(shippedFont(), "MATH", craftedMath()));
  ASSERT_TRUE(f) << f.error().Message();
  const Font& font = **f;
  EXPECT_EQ(font.Kerning(5, KernCorner::TopRight), font.Kerning(5, KernCorner::BottomRight));
  EXPECT_EQ(font.Kerning(5, KernCorner::TopLeft), nullptr);
  EXPECT_EQ(font.Kerning(6, KernCorner::TopRight), nullptr);
  struct {
    int32_t height;
    int16_t kern;
  } rows[] = {{-1000, -10}, {99, -10}, {100, 0}, {199, 0}, {200, 30}, {5000, 30}};
  for (auto r : rows) EXPECT_EQ(font.Kern(5, KernCorner::TopRight, r.height), r.kern) << r.height;
  EXPECT_EQ(font.Kern(5, KernCorner::BottomLeft, 150), 0);
  EXPECT_EQ(font.Constant(MathConstant::AxisHeight), 0);
}

// A CFF table with one font, its charstrings, global subroutines and local subroutines.
std::string index(const std::vector<std::string>& items) {
  std::string out;
  be(out, uint32_t(items.size()), 2);
  if (items.empty()) return out;
  out.push_back(4);
  uint32_t off = 1;
  be(out, off, 4);
  for (auto& i : items) be(out, off += uint32_t(i.size()), 4);
  for (auto& i : items) out += i;
  return out;
}

std::string dictInt(int32_t v) {
  std::string s("\x1d");
  be(s, uint32_t(v), 4);
  return s;
}

std::string craftedCff(const std::vector<std::string>& glyphs, const std::vector<std::string>& global,
                       const std::vector<std::string>& local) {
  std::string privateDict = dictInt(6) + "\x13";  // Subrs right after it
  if (local.empty()) privateDict.clear();
  std::string head("\1\0\4\4", 4), names = index({"A"}), strings = index({}), gsubrs = index(global);
  // The top dict has a fixed size: three operands of five bytes and two operators.
  size_t topSize = index({std::string(17, 'x')}).size();
  size_t charStrings = head.size() + names.size() + topSize + strings.size() + gsubrs.size();
  std::string cs = index(glyphs);
  size_t priv = charStrings + cs.size();
  std::string top = dictInt(int32_t(charStrings)) + "\x11" + dictInt(int32_t(privateDict.size())) +
                    dictInt(int32_t(priv)) + "\x12";
  return head + names + index({top}) + strings + gsubrs + cs + privateDict + index(local);
}

std::string num(int v) { return std::string(1, char(v + 139)); }  // -107 … 107

TEST(CharString, Runs) {
  struct Case {
    const char* name;
    std::string code;
    std::vector<std::string> global, local;
    std::string want;  // the outline as text, or the error
  } cases[] = {
      {"width then a box", num(50) + num(10) + num(20) + "\x15" + num(30) + "\x06" + num(40) + "\x07" + num(-30) + "\x06\x0e",
       {}, {}, "M10,20 L40,20 L40,60 L10,60"},
      {"curve", num(0) + num(0) + "\x15" + num(1) + num(2) + num(3) + num(4) + num(5) + num(6) + "\x08\x0e", {}, {},
       "M0,0 C1,2 4,6 9,12"},
      {"local and global subroutines", num(0) + num(0) + "\x15" + num(-107) + "\x0a" + num(-107) + "\x1d\x0e",
       {num(5) + num(5) + "\x05\x0b"}, {num(7) + "\x06\x0b"}, "M0,0 L7,0 L12,5"},
      {"empty glyph", "\x0e", {}, {}, ""},
      {"no endchar", num(0) + num(0) + "\x15", {}, {}, "charstring without endchar"},
      {"line before move", num(1) + num(1) + "\x05\x0e", {}, {}, "drawing before a move"},
      {"stack underflow", "\x05\x0e", {}, {}, "bad rlineto arguments"},
      {"stack overflow", std::string(49, char(139)) + "\x0e", {}, {}, "argument stack overflow"},
      {"missing subroutine", num(3) + "\x0a\x0e", {}, {}, "call of a missing subroutine"},
      {"endless recursion", num(-107) + "\x0a\x0e", {}, {num(-107) + "\x0a"}, "subroutines nested too deep"},
      {"unsupported operator", "\x0c\x17\x0e", {}, {}, "unsupported charstring operator 1223"},
      {"truncated number", "\x1c\x01", {}, {}, "charstring truncated"},
      {"return at top", "\x0b", {}, {}, "return outside a subroutine"},
  };
  for (const auto& c : cases) {
    std::string table = craftedCff({c.code}, c.global, c.local);  // the data points into it
    auto cff = detail::readCff(table);
    ASSERT_TRUE(cff) << c.name << ": " << cff.error().Message();
    auto o = detail::runCharString(*cff, 0);
    std::string got;
    if (!o) {
      got = o.error().Message();
    } else {
      for (const PathCmd& p : *o) {
        if (!got.empty()) got += ' ';
        if (p.Kind == PathCmd::Cubic) got += fmt::format("C{},{} {},{} ", p.X1, p.Y1, p.X2, p.Y2);
        got += fmt::format("{}{},{}", p.Kind == PathCmd::Move ? "M" : p.Kind == PathCmd::Line ? "L" : "", p.X, p.Y);
      }
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(CharString, SubroutineFanOutStopsAtTheBudget) {
  // Each level calls the next one twice: 2^9 calls of a subroutine of many operations.
  std::vector<std::string> local;
  for (int i = 0; i < 9; ++i) local.push_back(num(i + 1 - 107) + "\x0a" + num(i + 1 - 107) + "\x0a\x0b");
  std::string stems;
  for (int i = 0; i < 1200; ++i) stems += num(0) + num(0) + "\x01";
  local.push_back(stems + "\x0b");
  std::string table = craftedCff({num(-107) + "\x0a\x0e"}, {}, local);
  auto cff = detail::readCff(table);
  ASSERT_TRUE(cff);
  auto o = detail::runCharString(*cff, 0);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().Message(), "charstring runs too long");
}

}  // namespace
}  // namespace vexo::texmath
