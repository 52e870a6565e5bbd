/*
 * Tests the Unicode functions in two ways: the Unicode tests check mostly hand-picked runes
 * against short case lists, and the UCD tests check the whole code space against the database
 * files. For the latter, readUCD turns a file into records, a test or compareProperty spreads them
 * over a vector indexed by code point, and a Mismatches object counts the differences. Property
 * values are mostly compared by name rather than as enum values, so that a failure prints readable
 * text. A UCD test whose file can't be opened is skipped, not failed.
 */
#include "vexo/base/unicode.h"
#include "vexo/base/ucd_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "vexo/base/utf8.h"

namespace vexo::base {
namespace {

using GC = GeneralCategory;

// The list has at least one rune of each of the thirty categories, then values past U+10FFFF.
// 0xFFFFFFFF matters because a table key made from it by shifting would not fit 32 bits.
TEST(Unicode, Categories) {
  struct Case {
    char32_t r;
    GC want;
  } cases[] = {
      {'A', GC::Lu},    {'a', GC::Ll},     {0x01C5, GC::Lt},  {0x02B0, GC::Lm},   {0x05D0, GC::Lo},
      {0x0301, GC::Mn}, {0x0903, GC::Mc},  {0x20DD, GC::Me},  {'5', GC::Nd},      {0x2160, GC::Nl},
      {0xB2, GC::No},   {'_', GC::Pc},     {'-', GC::Pd},     {'(', GC::Ps},      {')', GC::Pe},
      {0xAB, GC::Pi},   {0xBB, GC::Pf},    {'!', GC::Po},     {'+', GC::Sm},      {'$', GC::Sc},
      {'^', GC::Sk},    {0xA9, GC::So},    {' ', GC::Zs},     {0x2028, GC::Zl},   {0x2029, GC::Zp},
      {0x7F, GC::Cc},   {0xAD, GC::Cf},    {0xD800, GC::Cs},  {0xE000, GC::Co},   {0x0378, GC::Cn},
      {0x1F600, GC::So}, {0x20000, GC::Lo}, {0x10FFFD, GC::Co}, {0x10FFFF, GC::Cn}, {0x110000, GC::Cn},
      {0xFFFFFFFF, GC::Cn},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CategoryName(Category(c.r)), CategoryName(c.want)) << std::hex << uint32_t(c.r);
  }
  EXPECT_EQ(CategoryName(GC::Lu), "Lu");
  EXPECT_EQ(CategoryName(static_cast<GC>(200)), "");
}

TEST(Unicode, Predicates) {
  // Letters: L letter, D digit, N number, S space, P punct, Y symbol, M mark, G graphic,
  // R print, C control, U upper, W lower, T title.
  struct Case {
    char32_t r;
    std::string want;
  } cases[] = {
      {'A', "LGRU"},     {'z', "LGRW"},    {0x01C5, "LGRT"},  {0x05D0, "LGR"},    {'7', "DNGR"},
      {0x0669, "DNGR"},  {0xB2, "NGR"},    {0x2160, "NGR"},   {' ', "SGR"},       {0xA0, "SG"},
      {0x3000, "SG"},    {0x1680, "SG"},   {'\t', "SC"},      {'\n', "SC"},       {0x85, "SC"},
      {0x2028, "S"},     {0x200B, ""},     {0xAD, ""},        {'!', "PGR"},       {0x00BF, "PGR"},
      {'+', "YGR"},      {0x20AC, "YGR"},  {0x1F600, "YGR"},  {0x0301, "MGR"},    {0x0903, "MGR"},
      {0x7F, "C"},       {0x9F, "C"},      {0xD800, ""},      {0xE000, ""},       {0x0378, ""},
      {0x110000, ""},
  };
  for (const auto& c : cases) {
    // The letters are appended in one fixed order, so want has to use it too. Comparing the whole
    // string also catches a predicate that says yes when it should not: U+00A0 must give "SG",
    // without the R of a printable rune.
    std::string got;
    if (IsLetter(c.r)) got += 'L';
    if (IsDigit(c.r)) got += 'D';
    if (IsNumber(c.r)) got += 'N';
    if (IsSpace(c.r)) got += 'S';
    if (IsPunct(c.r)) got += 'P';
    if (IsSymbol(c.r)) got += 'Y';
    if (IsMark(c.r)) got += 'M';
    if (IsGraphic(c.r)) got += 'G';
    if (IsPrint(c.r)) got += 'R';
    if (IsControl(c.r)) got += 'C';
    if (IsUpper(c.r)) got += 'U';
    if (IsLower(c.r)) got += 'W';
    if (IsTitle(c.r)) got += 'T';
    EXPECT_EQ(got, c.want) << std::hex << uint32_t(c.r);
  }
}

TEST(Unicode, PatternProperties) {
  for (char32_t r : {U'-', U'!', U'~', U'\u00A1', U'\u00D7', U'\u2010', U'\u2190', U'\u3001', U'\uFE45'}) {
    EXPECT_TRUE(IsPatternSyntax(r)) << std::hex << uint32_t(r);
  }
  for (char32_t r : {U'a', U'_', U'0', U' ', U'\u00A8', U'\u2054', U'\u3000', U'\u00E9'}) {
    EXPECT_FALSE(IsPatternSyntax(r)) << std::hex << uint32_t(r);
  }
  // Collecting the matches and comparing them as one string shows extra members as well as absent
  // ones. The scan ends below U+3000; the UCD test covers the rest.
  std::u32string space;
  for (char32_t r = 0; r < 0x3000; ++r) {
    if (IsPatternWhiteSpace(r)) space.push_back(r);
  }
  EXPECT_EQ(space, U"\t\n\v\f\r \u0085\u200E\u200F\u2028\u2029");
  EXPECT_TRUE(IsExtendedPictographic(0x1F600));
  EXPECT_TRUE(IsExtendedPictographic(0xA9));
  EXPECT_TRUE(IsExtendedPictographic(0x1FFFD));  // reserved for future pictographs
  EXPECT_FALSE(IsExtendedPictographic('a'));
  EXPECT_FALSE(IsExtendedPictographic(0x1F1E6));  // regional indicators are not
}

TEST(Unicode, CaseMappings) {
  // U+01C4 to U+01C6 have a title case that differs from the upper case, so mixing up two deltas
  // shows. U+0130 and U+0131 map from outside ASCII into it, and U+1E922 needs a negative delta
  // for its upper case.
  struct Case {
    char32_t r, upper, lower, title;
  } cases[] = {
      {'a', 'A', 'a', 'A'},
      {'Z', 'Z', 'z', 'Z'},
      {'1', '1', '1', '1'},
      {0xDF, 0xDF, 0xDF, 0xDF},          // ß has no one-rune upper-case form
      {0x01C4, 0x01C4, 0x01C6, 0x01C5},  // DŽ, Dž, dž
      {0x01C5, 0x01C4, 0x01C6, 0x01C5},
      {0x01C6, 0x01C4, 0x01C6, 0x01C5},
      {0x0100, 0x0100, 0x0101, 0x0100},  // alternating pairs
      {0x0101, 0x0100, 0x0101, 0x0100},
      {0x0130, 0x0130, 'i', 0x0130},
      {0x0131, 'I', 0x0131, 'I'},
      {0x03C2, 0x03A3, 0x03C2, 0x03A3},
      {0x1E9E, 0x1E9E, 0xDF, 0x1E9E},
      {0x10400, 0x10400, 0x10428, 0x10400},
      {0x1E922, 0x1E900, 0x1E922, 0x1E900},
      {0xD800, 0xD800, 0xD800, 0xD800},
      {0x110000, 0x110000, 0x110000, 0x110000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uint32_t(ToUpper(c.r)), uint32_t(c.upper)) << std::hex << uint32_t(c.r);
    EXPECT_EQ(uint32_t(ToLower(c.r)), uint32_t(c.lower)) << std::hex << uint32_t(c.r);
    EXPECT_EQ(uint32_t(ToTitle(c.r)), uint32_t(c.title)) << std::hex << uint32_t(c.r);
  }
}

TEST(Unicode, Folding) {
  // next follows the class in ascending order and wraps around: K (U+004B), k (U+006B), U+212A,
  // then K again. For Cherokee the fold is the upper-case form, so U+13A0 folds to itself although
  // U+AB70 is its lower case.
  struct Case {
    char32_t r, fold, next;
  } cases[] = {
      {'A', 'a', 'a'},
      {'a', 'a', 'A'},
      {'K', 'k', 'k'},
      {'k', 'k', 0x212A},  // Kelvin sign
      {0x212A, 'k', 'K'},
      {0xB5, 0x3BC, 0x39C},  // micro sign, Μ, μ
      {0x39C, 0x3BC, 0x3BC},
      {0x3BC, 0x3BC, 0xB5},
      {0x3C2, 0x3C3, 0x3C3},  // final sigma
      {0xDF, 0xDF, 0x1E9E},
      {0x1E9E, 0xDF, 0xDF},
      {0x130, 0x130, 0x130},  // İ folds only with the Turkic or full foldings
      {0x131, 0x131, 0x131},
      {0x13F8, 0x13F0, 0x13F0},  // Cherokee folds to upper case
      {0xAB70, 0x13A0, 0x13A0},
      {0x13A0, 0x13A0, 0xAB70},
      {'1', '1', '1'},
      {0x110000, 0x110000, 0x110000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uint32_t(FoldCase(c.r)), uint32_t(c.fold)) << std::hex << uint32_t(c.r);
    EXPECT_EQ(uint32_t(SimpleFold(c.r)), uint32_t(c.next)) << std::hex << uint32_t(c.r);
  }
}

TEST(Unicode, EqualFold) {
  struct Case {
    std::string a, b;
    bool want;
  } cases[] = {
      {"", "", true},
      {"Go", "GO", true},
      {"Go", "Go ", false},
      {"a", "ab", false},
      {"abc", "abd", false},
      {"\xCE\xA3\xCE\xB1", "\xCF\x82\xCE\x91", true},  // Σα, ςΑ
      {"K", "\xE2\x84\xAA", true},                     // Kelvin sign
      {"s", "\xC5\xBF", true},                         // long s
      {"\xC3\x9F", "\xE1\xBA\x9E", true},              // ß, ẞ
      {"\xC3\x9F", "ss", false},                       // only full folding expands ß
      {"\xC4\xB0", "i", false},                        // İ
      {"\xE1\x8E\xA0", "\xEA\xAD\xB0", true},          // Cherokee Ꭰ, ꭰ
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},  // Deseret
      {"\xFF", "\xFE", true},                          // invalid bytes are all U+FFFD
      {"\xFF", "\xEF\xBF\xBD", true},
      {"\xFF", "a", false},
      {"@", "`", false},  // differ by 0x20 but are not letters
      {"[", "{", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.want) << ::testing::PrintToString(c.a) << " " << ::testing::PrintToString(c.b);
    // Both orders are tried because the two sides can differ in encoded length, as for "K" and the
    // three bytes of U+212A.
    EXPECT_EQ(EqualFold(c.b, c.a), c.want) << ::testing::PrintToString(c.b) << " " << ::testing::PrintToString(c.a);
  }
}

TEST(Unicode, StringMappingsKeepInvalidBytes) {
  EXPECT_EQ(ToUpper("h\xC3\xA9llo w\xC3\xB6rld \xC3\x9F"), "H\xC3\x89LLO W\xC3\x96RLD \xC3\x9F");
  // The literals are split after \xFF because a hex escape takes in as many hex digits as follow,
  // and B and b are hex digits. The input ends in a cut-off sequence, whose two bytes must come
  // through unchanged.
  EXPECT_EQ(ToLower("A\xFF" "B\xE2\x82"), "a\xFF" "b\xE2\x82");
  EXPECT_EQ(FoldCase("\xCE\xA3\xCE\x91\xCF\x82"), "\xCF\x83\xCE\xB1\xCF\x83");  // ΣΑς → σασ
}

TEST(Unicode, Digits) {
  // U+1D7CE to U+1D7FF are five runs of ten digits back to back, so U+1D7FF must be measured from
  // U+1D7F6, giving 9, and not from the start of the block, which would give 49. U+00B2 and U+2160
  // are numbers but not of category Nd.
  struct Case {
    char32_t r;
    int want;
  } cases[] = {
      {'0', 0},     {'7', 7},     {0x0669, 9},  {0x0966, 0},  {0xFF19, 9}, {0x1D7CE, 0},
      {0x1D7FF, 9}, {0x1FBF5, 5}, {0xB2, -1},   {0x2160, -1}, {'a', -1},   {0x110000, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(DigitValue(c.r), c.want) << std::hex << uint32_t(c.r);
}

TEST(Unicode, Scripts) {
  struct Case {
    char32_t r;
    Script want;
  } cases[] = {
      {'a', Script::Latin},      {0x05D0, Script::Hebrew},    {0x0627, Script::Arabic},
      {0x0710, Script::Syriac},  {0x07CA, Script::Nko},       {0x1E900, Script::Adlam},
      {0x4E00, Script::Han},     {0x3042, Script::Hiragana},  {' ', Script::Common},
      {0x0301, Script::Inherited}, {0xE000, Script::Unknown}, {0x110000, Script::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptName(ScriptOf(c.r)), ScriptName(c.want)) << std::hex << uint32_t(c.r);
  EXPECT_EQ(ScriptName(Script::OldItalic), "Old_Italic");
  EXPECT_EQ(ScriptCode(Script::OldItalic), "Ital");
  EXPECT_EQ(ScriptCode(Script::Unknown), "Zzzz");

  // Keeps the order of the stored set, so the expected string for U+3001 pins that order too: it
  // goes by long name, with Han (Hani) before Hangul (Hang).
  auto codes = [](char32_t r) {
    std::string out;
    for (Script s : ScriptExtensionsOf(r)) out += std::string(ScriptCode(s)) + " ";
    return out;
  };
  EXPECT_EQ(codes('a'), "Latn ");
  EXPECT_EQ(codes(0xE000), "Zzzz ");
  EXPECT_EQ(codes(0x3001), "Bopo Hani Hang Hira Kana Yiii ");
  EXPECT_TRUE(InScript(0x0640, Script::Syriac));  // tatweel
  EXPECT_FALSE(InScript(0x0640, Script::Latin));
  EXPECT_TRUE(InScript('a', Script::Latin));
}

TEST(Unicode, BreakProperties) {
  EXPECT_EQ(EastAsianWidthName(EastAsianWidthOf('a')), "Na");
  EXPECT_EQ(EastAsianWidthName(EastAsianWidthOf(0x4E00)), "W");
  EXPECT_EQ(EastAsianWidthName(EastAsianWidthOf(0x3FFFD)), "W");  // unassigned, defaults to wide
  EXPECT_EQ(EastAsianWidthName(EastAsianWidthOf(0xFF21)), "F");
  EXPECT_EQ(EastAsianWidthName(EastAsianWidthOf(0xFF61)), "H");
  EXPECT_EQ(EastAsianWidthName(EastAsianWidthOf(0xA1)), "A");
  EXPECT_EQ(EastAsianWidthName(EastAsianWidthOf(0x0100)), "N");

  // The three classes are read from separate bit fields of one packed value, so a case checks them
  // side by side. The last case lies past the code space, where BreakPropertiesOf looks up
  // U+10FFFF instead.
  struct Case {
    char32_t r;
    GraphemeBreak g;
    WordBreak w;
    LineBreak l;
  } cases[] = {
      {'a', GraphemeBreak::Other, WordBreak::ALetter, LineBreak::AL},
      {'\r', GraphemeBreak::CR, WordBreak::CR, LineBreak::CR},
      {'\n', GraphemeBreak::LF, WordBreak::LF, LineBreak::LF},
      {0x85, GraphemeBreak::Control, WordBreak::Newline, LineBreak::NL},
      {' ', GraphemeBreak::Other, WordBreak::WSegSpace, LineBreak::SP},
      {'\'', GraphemeBreak::Other, WordBreak::SingleQuote, LineBreak::QU},
      {'.', GraphemeBreak::Other, WordBreak::MidNumLet, LineBreak::IS},
      {'5', GraphemeBreak::Other, WordBreak::Numeric, LineBreak::NU},
      {'_', GraphemeBreak::Other, WordBreak::ExtendNumLet, LineBreak::AL},
      {0x0301, GraphemeBreak::Extend, WordBreak::Extend, LineBreak::CM},
      {0x200D, GraphemeBreak::ZWJ, WordBreak::ZWJ, LineBreak::ZWJ},
      {0x1F1E6, GraphemeBreak::RegionalIndicator, WordBreak::RegionalIndicator, LineBreak::RI},
      {0x0600, GraphemeBreak::Prepend, WordBreak::Format, LineBreak::AL},
      {0x0903, GraphemeBreak::SpacingMark, WordBreak::Extend, LineBreak::CM},
      {0x1100, GraphemeBreak::L, WordBreak::ALetter, LineBreak::JL},
      {0xAC00, GraphemeBreak::LV, WordBreak::ALetter, LineBreak::H2},
      {0xAC01, GraphemeBreak::LVT, WordBreak::ALetter, LineBreak::H3},
      {0x05D0, GraphemeBreak::Other, WordBreak::HebrewLetter, LineBreak::HL},
      {0x30A2, GraphemeBreak::Other, WordBreak::Katakana, LineBreak::ID},
      {0x0E01, GraphemeBreak::Other, WordBreak::Other, LineBreak::SA},
      {0x1F466, GraphemeBreak::Other, WordBreak::Other, LineBreak::EB},
      {0x1F3FB, GraphemeBreak::Extend, WordBreak::Extend, LineBreak::EM},
      {0x110000, GraphemeBreak::Other, WordBreak::Other, LineBreak::XX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GraphemeBreakName(GraphemeBreakOf(c.r)), GraphemeBreakName(c.g)) << std::hex << uint32_t(c.r);
    EXPECT_EQ(WordBreakName(WordBreakOf(c.r)), WordBreakName(c.w)) << std::hex << uint32_t(c.r);
    EXPECT_EQ(LineBreakName(LineBreakOf(c.r)), LineBreakName(c.l)) << std::hex << uint32_t(c.r);
  }
  EXPECT_EQ(GraphemeBreakName(GraphemeBreak::RegionalIndicator), "Regional_Indicator");
}

// The packed flags come from their own table; they must agree with the full properties.
TEST(Unicode, PackedBreakFlags) {
  int bad = 0;
  // The bound is inclusive, so U+110000 checks the clamping of too large values as well. bad grows
  // inside the failure message and ends the loop after five, which keeps a broken table from
  // flooding the log.
  for (char32_t r = 0; r <= 0x110000 && bad < 5; r++) {
    const BreakProperties p = BreakPropertiesOf(r);
    const EastAsianWidth w = EastAsianWidthOf(r);
    const GeneralCategory c = Category(r);
    const bool ok = p.Wide() == (w == EastAsianWidth::F || w == EastAsianWidth::W || w == EastAsianWidth::H) &&
                    p.Mark() == (c == GeneralCategory::Mn || c == GeneralCategory::Mc) &&
                    p.Unassigned() == (c == GeneralCategory::Cn);
    if (!ok) ADD_FAILURE() << "U+" << std::hex << uint32_t(r) << " (" << ++bad << ")";
  }
  EXPECT_TRUE(BreakPropertiesOf(0x1F600).ExtendedPictographic());
  EXPECT_TRUE(BreakPropertiesOf(0x1FFFD).Unassigned());
}

std::string ucdPath(std::string_view name) { return UCDPath(name); }

// One parsed database file. The first column becomes the inclusive range lo to hi, with lo == hi
// for a single code point, so fields[0] is the file's second column.
struct UCDFile {
  struct Record {
    char32_t lo, hi;
    std::vector<std::string> fields;  // after the code points, trimmed
  };
  std::vector<Record> records;
  std::string missing;  // the value of the "@missing: 0000..10FFFF" line
};

// '\r' is stripped at the end, for files with CRLF line ends. A string of spaces and tabs has no
// first character to keep and gives an empty result.
std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// Keeps empty fields, since columns are found by position: "a;;b" gives "a", "", "b". The result
// has at least one element, even for an empty s, so readUCD can take fields[0] without a check.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  for (;;) {
    size_t i = s.find(sep);
    out.push_back(trim(s.substr(0, i)));
    if (i == std::string_view::npos) return out;
    s.remove_prefix(i + 1);
  }
}

std::optional<UCDFile> readUCD(std::string_view name) {
  std::ifstream in(ucdPath(name));
  if (!in) return std::nullopt;
  UCDFile f;
  std::string line;
  while (std::getline(in, line)) {
    // The default stands in a comment line, so it is read before the text from '#' on is cut off.
    // The prefix is 25 characters long, and the value follows it.
    if (line.starts_with("# @missing: 0000..10FFFF;")) f.missing = trim(line.substr(25));
    std::string data = trim(line.substr(0, line.find('#')));
    if (data.empty()) continue;
    std::vector<std::string> fields = split(data, ';');
    std::string range = fields[0];
    size_t dots = range.find("..");
    UCDFile::Record r;
    r.lo = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
    r.hi = dots == std::string::npos ? r.lo : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
    r.fields.assign(fields.begin() + 1, fields.end());
    f.records.push_back(std::move(r));
  }
  return f;
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body. It
// expands to several statements and can't be the sole body of an if; var refers to the optional
// declared beside it, which keeps the records alive.
#define READ_UCD_OR_SKIP(var, name)                                     \
  auto var##Opt = readUCD(name);                                        \
  if (!var##Opt) GTEST_SKIP() << "no " << ucdPath(name) << " to compare"; \
  const UCDFile& var = *var##Opt

constexpr char32_t kEnd = kMaxRune + 1;

// Reports at most a few mismatches of one property, then how many there were.
class Mismatches {
 public:
  explicit Mismatches(std::string what) : what_(std::move(what)) {}
  // The total is checked when the object goes out of scope, so a test needs no closing call. Fatal
  // ASSERT macros can't be used in a destructor, hence EXPECT.
  ~Mismatches() { EXPECT_EQ(count_, 0) << what_ << " differs at " << count_ << " code points"; }
  void Check(bool ok, char32_t r, std::string_view got, std::string_view want) {
    if (ok) return;
    if (++count_ <= 5) ADD_FAILURE() << what_ << " of U+" << std::hex << uint32_t(r) << ": got " << got << ", want " << want;
  }

 private:
  std::string what_;
  int count_ = 0;
};

std::string hex(char32_t r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(r));
  return buf;
}

TEST(UCD, UnicodeData) {
  READ_UCD_OR_SKIP(file, "UnicodeData.txt");
  // Code points that the file does not list are unassigned: category Cn, no digit value, and
  // mapped to themselves.
  std::vector<std::string> category(kEnd, "Cn");
  std::vector<char32_t> upper(kEnd), lower(kEnd), title(kEnd);
  std::vector<int> digit(kEnd, -1);
  for (char32_t r = 0; r < kEnd; ++r) upper[r] = lower[r] = title[r] = r;
  char32_t first = 0;
  for (const auto& rec : file.records) {
    const auto& f = rec.fields;
    ASSERT_GE(f.size(), 14u);
    // Large blocks are given as two lines, whose names end in ", First>" and ", Last>". The first
    // just notes its code point; the second fills the category from there to its own. For other
    // lines lo equals rec.lo and the loop runs once.
    if (f[0].ends_with(", First>")) {
      first = rec.lo;
      continue;
    }
    char32_t lo = f[0].ends_with(", Last>") ? first : rec.lo;
    for (char32_t r = lo; r <= rec.lo; ++r) category[r] = f[1];
    char32_t r = rec.lo;
    if (f[1] == "Nd") digit[r] = std::stoi(f[5]);
    // An empty title field means the same as the upper case, so title is set here first and
    // overwritten below when the file names one: U+01C6 gets U+01C4 here, then U+01C5.
    if (!f[11].empty()) upper[r] = title[r] = static_cast<char32_t>(std::stoul(f[11], nullptr, 16));
    if (!f[12].empty()) lower[r] = static_cast<char32_t>(std::stoul(f[12], nullptr, 16));
    if (!f[13].empty()) title[r] = static_cast<char32_t>(std::stoul(f[13], nullptr, 16));
  }
  Mismatches gc("General_Category"), up("upper case"), low("lower case"), tit("title case"), dig("digit value");
  for (char32_t r = 0; r < kEnd; ++r) {
    gc.Check(CategoryName(Category(r)) == category[r], r, CategoryName(Category(r)), category[r]);
    up.Check(ToUpper(r) == upper[r], r, hex(ToUpper(r)), hex(upper[r]));
    low.Check(ToLower(r) == lower[r], r, hex(ToLower(r)), hex(lower[r]));
    tit.Check(ToTitle(r) == title[r], r, hex(ToTitle(r)), hex(title[r]));
    dig.Check(DigitValue(r) == digit[r], r, std::to_string(DigitValue(r)), std::to_string(digit[r]));
  }
}

TEST(UCD, CaseFolding) {
  READ_UCD_OR_SKIP(file, "CaseFolding.txt");
  std::vector<char32_t> fold(kEnd);
  for (char32_t r = 0; r < kEnd; ++r) fold[r] = r;
  for (const auto& rec : file.records) {
    // Statuses F and T are left out: F maps to several code points, T holds the Turkic foldings,
    // and simple folding uses neither.
    if (rec.fields[0] == "C" || rec.fields[0] == "S") fold[rec.lo] = static_cast<char32_t>(std::stoul(rec.fields[1], nullptr, 16));
  }
  // The case classes: runes that fold alike.
  std::map<char32_t, std::vector<char32_t>> classes;
  for (char32_t r = 0; r < kEnd; ++r) {
    // A class is keyed by its target, which folds to itself and so is skipped here; it is added
    // below. Runes with no partner have no class and keep themselves as next.
    if (fold[r] != r) classes[fold[r]].push_back(r);
  }
  std::vector<char32_t> next(kEnd);
  for (char32_t r = 0; r < kEnd; ++r) next[r] = r;
  for (auto& [target, members] : classes) {
    members.push_back(target);
    std::sort(members.begin(), members.end());
    // The modulo closes the ring: in {U+004B, U+006B, U+212A} the last has index 2, and 3 % 3 = 0
    // leads back to U+004B.
    for (size_t i = 0; i < members.size(); ++i) next[members[i]] = members[(i + 1) % members.size()];
  }
  Mismatches fc("FoldCase"), sf("SimpleFold"), ef("EqualFold");
  for (char32_t r = 0; r < kEnd; ++r) {
    fc.Check(FoldCase(r) == fold[r], r, hex(FoldCase(r)), hex(fold[r]));
    sf.Check(SimpleFold(r) == next[r], r, hex(SimpleFold(r)), hex(next[r]));
    // Going through UTF-8 tests the string comparison with partners of different lengths. A rune
    // alone in its class is left out, as it would be compared with itself.
    if (next[r] != r) ef.Check(EqualFold(EncodeRune(r), EncodeRune(next[r])), r, "unequal", "equal to " + hex(next[r]));
  }
}

// Compares a property of every code point with a file that lists its values; unlisted code
// points have the file's @missing value.
template <class Get>
void compareProperty(const UCDFile& file, const std::string& what, Get get, std::string_view only = {}) {
  // want holds a one-byte index into values, instead of a string per code point, which limits a
  // file to 256 distinct values. Index 0 is the default, so unlisted code points need no further
  // step.
  std::vector<std::string> values{file.missing};
  std::map<std::string, uint8_t> index{{file.missing, 0}};
  std::vector<uint8_t> want(kEnd, 0);
  for (const auto& rec : file.records) {
    // PropList.txt lists many properties in one file; only picks the lines of one.
    if (!only.empty() && rec.fields[0] != only) continue;
    auto [it, added] = index.emplace(rec.fields[0], static_cast<uint8_t>(values.size()));
    if (added) values.push_back(rec.fields[0]);
    std::fill(want.begin() + rec.lo, want.begin() + rec.hi + 1, it->second);
  }
  Mismatches m(what);
  for (char32_t r = 0; r < kEnd; ++r) {
    std::string_view got = get(r);
    m.Check(got == values[want[r]], r, got, values[want[r]]);
  }
}

TEST(UCD, BinaryProperties) {
  READ_UCD_OR_SKIP(props, "PropList.txt");
  READ_UCD_OR_SKIP(emoji, "emoji/emoji-data.txt");
  // Turns a yes/no function into one that returns a name, which is what compareProperty compares.
  auto flag = [](bool (*is)(char32_t), const char* name) {
    return [is, name](char32_t r) { return std::string_view(is(r) ? name : ""); };
  };
  compareProperty(props, "White_Space", flag(IsSpace, "White_Space"), "White_Space");
  compareProperty(props, "Pattern_Syntax", flag(IsPatternSyntax, "Pattern_Syntax"), "Pattern_Syntax");
  compareProperty(props, "Pattern_White_Space", flag(IsPatternWhiteSpace, "Pattern_White_Space"), "Pattern_White_Space");
  compareProperty(emoji, "Extended_Pictographic", flag(IsExtendedPictographic, "Extended_Pictographic"),
                  "Extended_Pictographic");
}

TEST(UCD, Scripts) {
  READ_UCD_OR_SKIP(scripts, "Scripts.txt");
  READ_UCD_OR_SKIP(extensions, "ScriptExtensions.txt");
  compareProperty(scripts, "Script", [](char32_t r) { return ScriptName(ScriptOf(r)); });
  std::vector<std::string> want(kEnd);
  for (const auto& rec : extensions.records) {
    for (char32_t r = rec.lo; r <= rec.hi; ++r) want[r] = rec.fields[0];
  }
  Mismatches m("Script_Extensions");
  for (char32_t r = 0; r < kEnd; ++r) {
    std::set<std::string> wantSet, gotSet;
    // Sets are compared, so the order in the file does not matter. split returns strings of its
    // own, so its temporary argument may be gone before the loop body runs.
    for (const std::string& code : split(want[r].empty() ? std::string(ScriptCode(ScriptOf(r))) : want[r], ' ')) {
      wantSet.insert(code);
    }
    std::string got;
    for (Script s : ScriptExtensionsOf(r)) {
      gotSet.insert(std::string(ScriptCode(s)));
      got += std::string(ScriptCode(s)) + " ";
    }
    m.Check(gotSet == wantSet, r, got, want[r]);
  }
}

TEST(UCD, WidthAndBreakProperties) {
  READ_UCD_OR_SKIP(ea, "EastAsianWidth.txt");
  READ_UCD_OR_SKIP(lb, "LineBreak.txt");
  READ_UCD_OR_SKIP(gcb, "auxiliary/GraphemeBreakProperty.txt");
  READ_UCD_OR_SKIP(wb, "auxiliary/WordBreakProperty.txt");
  compareProperty(ea, "East_Asian_Width", [](char32_t r) { return EastAsianWidthName(EastAsianWidthOf(r)); });
  // LineBreakOf gives the class as the file lists it, before the replacements that LineResolved
  // makes.
  compareProperty(lb, "Line_Break", [](char32_t r) { return LineBreakName(LineBreakOf(r)); });
  compareProperty(gcb, "Grapheme_Cluster_Break", [](char32_t r) { return GraphemeBreakName(GraphemeBreakOf(r)); });
  compareProperty(wb, "Word_Break", [](char32_t r) { return WordBreakName(WordBreakOf(r)); });
}

}  // namespace
}  // namespace vexo::base
