// The font file: its table directory, the metric tables and the character map, and the queries
// of Font. The MATH table is read in math_table.cpp, the outlines in cff.cpp.
#include "vexo/internal/texmath/font.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "vexo/internal/texmath/internal.h"

namespace vexo::texmath {

using base::Errorf;
using base::Fail;

namespace detail {

namespace {

// Bytes is a view into the buffer given to readDirectory, so that buffer has to outlive the
// directory and whatever is cut from it.
struct TableRef {
  uint32_t Tag = 0;
  std::string_view Bytes;
};

// Packs a tag big-endian, as the file stores it: "OTTO" gives 0x4F54544F. The uint8_t casts keep
// characters above 0x7F from sign-extending. The array size demands exactly four characters, hence
// the space in "CFF ".
constexpr uint32_t tagOf(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
         uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

Result<std::vector<TableRef>> readDirectory(std::string_view file) {
  bool bad = false;
  Span s(file, &bad);
  uint32_t version = s.U32(0);
  if (bad) return Fail(Errorf("texmath: font: file too short"));
  if (version != tagOf("OTTO")) return Fail(Errorf("texmath: font: not a font with CFF outlines"));
  uint16_t n = s.U16(4);
  std::vector<TableRef> out;
  // The header takes 12 bytes and each record 16, so three tables need 60 bytes. Checking this up
  // front lets the loop read the records without testing each one.
  if (!s.Has(12, size_t{n} * 16)) return Fail(Errorf("texmath: font: table directory truncated"));
  for (uint16_t i = 0; i < n; ++i) {
    size_t rec = 12 + size_t{i} * 16;
    uint32_t off = s.U32(rec + 8), len = s.U32(rec + 12);
    // Offsets count from the start of the file. Cut reports through the shared flag, so the test
    // below covers both the record and its table.
    Span t = s.Cut(off, len);
    if (bad) return Fail(Errorf("texmath: font: table {} lies outside the file", i));
    out.push_back({s.U32(rec), t.Bytes()});
  }
  return out;
}

// The first record wins if a tag is repeated. An absent table and one of length zero both give an
// empty view.
std::string_view findTable(const std::vector<TableRef>& dir, uint32_t tag) {
  for (const auto& t : dir) {
    if (t.Tag == tag) return t.Bytes;
  }
  return {};
}

// cmap format 4: segments of 16-bit characters.
void readFormat4(Span s, int numGlyphs, std::vector<std::pair<char32_t, GlyphID>>& out) {
  // The field holds twice the segment count.
  size_t segs = s.U16(6) / 2;
  // Four parallel arrays of 16-bit values, with two bytes of padding after the first. With two
  // segments they start at 14, 20, 24 and 28.
  size_t ends = 14, starts = ends + segs * 2 + 2, deltas = starts + segs * 2, ranges = deltas + segs * 2;
  if (!s.Has(ranges, segs * 2)) return;
  // Segments ascend without overlapping, so the work stays within one pass over the plane.
  int64_t last = -1;
  for (size_t i = 0; i < segs; ++i) {
    uint32_t end = s.U16(ends + i * 2), start = s.U16(starts + i * 2);
    uint16_t delta = s.U16(deltas + i * 2), rangeOff = s.U16(ranges + i * 2);
    // Starting last at -1 lets a first segment begin at character 0. The strict order also leaves
    // out sorted with unique characters, which the binary search in Font::Glyph depends on.
    if (start > end || int64_t(start) <= last) return s.Fail();
    last = end;
    for (uint32_t c = start; c <= end && !s.Bad(); ++c) {
      // 0xFFFF belongs to the segment that closes the table and is no character, so it is neither
      // looked up nor mapped.
      if (c == 0xFFFF) break;
      uint16_t g;
      if (rangeOff == 0) {
        // The sum wraps modulo 65536, which is how a delta goes negative: character 0x41 with
        // delta 0xFFE0 gives glyph 33.
        g = static_cast<uint16_t>(c + delta);
      } else {
        // rangeOff counts bytes from its own entry, not from the subtable. With ranges at 28, i =
        // 0 and rangeOff = 4, the third character of the segment reads at 28 + 4 + 4 = 36.
        g = s.U16(ranges + i * 2 + rangeOff + (c - start) * 2);
        // A stored 0 means no glyph and must stay 0; adding the delta would turn it into a real
        // one.
        if (g != 0) g = static_cast<uint16_t>(g + delta);
      }
      // A glyph beyond the font's count is skipped here, while format 12 rejects the whole
      // subtable for it.
      if (g != 0 && g < numGlyphs) out.push_back({c, g});
    }
  }
}

// cmap format 12: groups of 32-bit characters.
void readFormat12(Span s, int numGlyphs, std::vector<std::pair<char32_t, GlyphID>>& out) {
  uint32_t groups = s.U32(12);
  if (!s.Has(16, size_t{groups} * 12)) return;
  int64_t last = -1;
  for (uint32_t i = 0; i < groups; ++i) {
    uint32_t start = s.U32(16 + i * 12), end = s.U32(20 + i * 12), g = s.U32(24 + i * 12);
    // g is tested before the subtraction, so numGlyphs - g cannot wrap, and comparing lengths
    // avoids overflow in g + (end - start). With 100 glyphs and g = 90, a group may hold ten
    // characters, the last mapping to glyph 99.
    if (start > end || end > 0x10FFFF || int64_t(start) <= last || g >= uint32_t(numGlyphs) ||
        end - start >= uint32_t(numGlyphs) - g) {
      return s.Fail();
    }
    last = end;
    for (uint32_t c = start; c <= end; ++c) {
      // Characters mapped to glyph 0 are left out, since Font::Glyph answers 0 for an unlisted
      // character anyway.
      if (g + (c - start) != 0) out.push_back({c, static_cast<GlyphID>(g + (c - start))});
    }
  }
}

}  // namespace

// Picks one subtable by rank and reads only that one; mappings are not merged across subtables.
Result<std::vector<std::pair<char32_t, GlyphID>>> readCmap(std::string_view table, int numGlyphs) {
  bool bad = false;
  Span s(table, &bad);
  uint16_t n = s.U16(2);
  // A Unicode subtable: the full repertoire first, then the basic plane.
  size_t best = 0;
  int rank = 0;
  for (uint16_t i = 0; i < n && !bad; ++i) {
    uint16_t platform = s.U16(4 + i * 8), encoding = s.U16(6 + i * 8);
    uint32_t off = s.U32(8 + i * 8);
    // The format is read for each record, even one of no use here, so an offset outside the table
    // fails the load.
    uint16_t format = s.U16(off);
    int r = 0;
    if (format == 12 && (platform == 0 || (platform == 3 && encoding == 10))) r = 2;
    if (format == 4 && (platform == 0 || (platform == 3 && encoding == 1))) r = 1;
    // The strict comparison keeps the first of several subtables of equal rank.
    if (r > rank) rank = r, best = off;
  }
  if (bad) return Fail(Errorf("texmath: cmap: truncated"));
  if (rank == 0) return Fail(Errorf("texmath: cmap: no Unicode subtable"));
  std::vector<std::pair<char32_t, GlyphID>> out;
  Span sub = s.From(best);
  // The subtable's declared length has to fit in the table. Format 12 stores it as 32 bits at 4,
  // format 4 as 16 bits at 2.
  sub.Has(0, rank == 2 ? sub.U32(4) : sub.U16(2));
  if (rank == 2) {
    readFormat12(sub, numGlyphs, out);
  } else {
    readFormat4(sub, numGlyphs, out);
  }
  if (bad) return Fail(Errorf("texmath: cmap: malformed subtable"));
  return out;  // in character order, each character once
}

}  // namespace detail

using namespace detail;

Result<std::shared_ptr<const Font>> LoadMathFont(std::string_view bytes) {
  // FontData lives on the heap and is handed to the Font by pointer, so its Bytes never move and
  // views into them stay valid.
  auto data = std::make_unique<FontData>();
  // The tables are views into the font's own copy, made before anything points into it.
  data->Bytes.assign(bytes);
  auto dir = TRY(readDirectory(data->Bytes));
  auto table = [&](const char(&tag)[5]) -> Result<std::string_view> {
    std::string_view t = findTable(dir, tagOf(tag));
    if (t.empty()) return Fail(Errorf("texmath: font: no {} table", std::string_view(tag, 4)));
    return t;
  };
  bool bad = false;
  // The spans share one flag, so check has to run after each table's reads and before the next
  // table's, or the error would name the wrong table.
  auto span = [&](const char(&tag)[5]) -> Result<Span> { return Span(TRY(table(tag)), &bad); };
  auto check = [&](const char* name) -> Result<void> {
    if (bad) return Fail(Errorf("texmath: {}: truncated", name));
    return {};
  };

  FontMetrics& m = data->Metrics;
  Span head = TRY(span("head"));
  m.Revision = head.U32(4);
  m.UnitsPerEm = head.U16(18);
  head.Has(0, 54);
  if (head.U32(12) != 0x5F0F3CF5) bad = true;
  TRY(check("head"));
  if (m.UnitsPerEm < 16 || m.UnitsPerEm > 16384) return Fail(Errorf("texmath: head: bad units per em {}", m.UnitsPerEm));

  Span maxp = TRY(span("maxp"));
  // Read before the tables below because hhea, hmtx, cmap, MATH and CFF are all checked against
  // this count.
  data->NumGlyphs = maxp.U16(4);
  // Version 1.0 of the table has 32 bytes; the short form has only the version and the glyph
  // count.
  maxp.Has(0, maxp.U32(0) == 0x00010000 ? 32 : 6);
  TRY(check("maxp"));
  if (data->NumGlyphs == 0) return Fail(Errorf("texmath: maxp: no glyphs"));

  Span hhea = TRY(span("hhea"));
  m.Ascender = hhea.I16(4);
  m.Descender = hhea.I16(6);
  m.LineGap = hhea.I16(8);
  size_t numMetrics = hhea.U16(34);
  TRY(check("hhea"));
  // At least one metric is needed for numMetrics - 1 below, and no more than the glyph count so
  // that the size of hmtx does not wrap.
  if (numMetrics == 0 || numMetrics > size_t(data->NumGlyphs)) {
    return Fail(Errorf("texmath: hhea: bad count of metrics {}", numMetrics));
  }

  Span hmtx = TRY(span("hmtx"));
  hmtx.Has(0, numMetrics * 4 + (data->NumGlyphs - numMetrics) * 2);
  TRY(check("hmtx"));
  for (int g = 0; g < data->NumGlyphs; ++g) {
    // Glyphs past the last full metric repeat its advance and have only a bearing. With 5 glyphs
    // and 3 metrics, glyph 4 takes its advance at byte 8 and its bearing at 14.
    size_t i = std::min(size_t(g), numMetrics - 1);
    data->Advances.push_back(hmtx.U16(i * 4));
    data->Bearings.push_back(size_t(g) < numMetrics ? hmtx.I16(i * 4 + 2)
                                                    : hmtx.I16(numMetrics * 4 + (g - numMetrics) * 2));
  }

  Span os2 = TRY(span("OS/2"));
  uint16_t os2Version = os2.U16(0);
  // The minimum size grows with the version, so the fixed offsets below are covered before their
  // values are accepted.
  os2.Has(0, os2Version == 0 ? 78 : os2Version == 1 ? 86 : os2Version <= 4 ? 96 : 100);
  m.TypoAscender = os2.I16(68);
  m.TypoDescender = os2.I16(70);
  m.TypoLineGap = os2.I16(72);
  m.WinAscent = os2.U16(74);
  m.WinDescent = os2.U16(76);
  if (os2Version >= 2) {
    m.XHeight = os2.I16(86);
    m.CapHeight = os2.I16(88);
  }
  TRY(check("OS/2"));

  data->Cmap = TRY(readCmap(TRY(table("cmap")), data->NumGlyphs));
  data->Math = TRY(readMath(TRY(table("MATH")), data->NumGlyphs));
  data->Cff = TRY(readCff(TRY(table("CFF "))));
  // With equal counts, any glyph index below NumGlyphs has a charstring to run.
  if (data->Cff.CharStrings.size() != size_t(data->NumGlyphs)) {
    return Fail(Errorf("texmath: CFF: {} charstrings for {} glyphs", data->Cff.CharStrings.size(),
                       data->NumGlyphs));
  }
  // Every outline is run once now, so a bad glyph fails the load rather than a later drawing.
  for (int g = 0; g < data->NumGlyphs; ++g) {
    if (auto o = runCharString(data->Cff, static_cast<GlyphID>(g)); !o) {
      return Fail(base::Wrap(o.error(), "texmath: CFF: glyph {}", g));
    }
  }
  return std::make_shared<const Font>(std::move(data));
}

Font::Font(std::unique_ptr<const FontData> data) : data_(std::move(data)) {}
// Defined here, where FontData is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
Font::~Font() = default;

const FontMetrics& Font::Metrics() const { return data_->Metrics; }
int Font::NumGlyphs() const { return data_->NumGlyphs; }

GlyphID Font::Glyph(char32_t c) const {
  auto& m = data_->Cmap;
  auto it = std::lower_bound(m.begin(), m.end(), c, [](auto& e, char32_t v) { return e.first < v; });
  return it != m.end() && it->first == c ? it->second : 0;
}

std::vector<std::pair<char32_t, GlyphID>> Font::CharMap() const { return data_->Cmap; }

// LoadMathFont pushes one advance and one bearing per glyph, so this single comparison guards both
// arrays.
uint16_t Font::Advance(GlyphID g) const { return g < data_->NumGlyphs ? data_->Advances[g] : 0; }
int16_t Font::LeftSideBearing(GlyphID g) const { return g < data_->NumGlyphs ? data_->Bearings[g] : 0; }

// Runs the charstring anew on each call and caches nothing, so callers that need an outline
// repeatedly should keep it.
Outline Font::GlyphOutline(GlyphID g) const {
  if (g >= data_->NumGlyphs) return {};
  auto o = runCharString(data_->Cff, g);
  return o ? std::move(*o) : Outline{};
}

namespace {

// Extends [lo, hi] by the extremes of a cubic Bézier's coordinate between its ends.
void cubicExtremes(double p0, double p1, double p2, double p3, double& lo, double& hi) {
  // The derivative's roots: a t² + b t + c = 0.
  double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
  // Only interior points count; Bounds adds the end points itself.
  auto at = [&](double t) {
    if (t <= 0 || t >= 1) return;
    double u = 1 - t;
    double v = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    lo = std::min(lo, v), hi = std::max(hi, v);
  };
  // Without a square term the formula below would divide by zero. For 0, 100, 100, 0: a = 0, b =
  // -200, c = 100, so t = 0.5 and the extreme is 75.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) at(-c / b);
    return;
  }
  double d = b * b - 4 * a * c;
  // No real root means the coordinate runs one way from end to end.
  if (d < 0) return;
  double r = std::sqrt(d);
  at((-b + r) / (2 * a));
  at((-b - r) / (2 * a));
}

}  // namespace

Box Font::Bounds(GlyphID g) const {
  Outline o = GlyphOutline(g);
  if (o.empty()) return {};
  // Seeded from the first point rather than zeros, which would pull the origin into the box.
  Box b{o[0].X, o[0].Y, o[0].X, o[0].Y};
  double x = 0, y = 0;
  for (const PathCmd& c : o) {
    if (c.Kind == PathCmd::Cubic) {
      cubicExtremes(x, c.X1, c.X2, c.X, b.XMin, b.XMax);
      cubicExtremes(y, c.Y1, c.Y2, c.Y, b.YMin, b.YMax);
    }
    // Control points are not added, as a curve need not reach them.
    b.XMin = std::min(b.XMin, c.X), b.XMax = std::max(b.XMax, c.X);
    b.YMin = std::min(b.YMin, c.Y), b.YMax = std::max(b.YMax, c.Y);
    x = c.X, y = c.Y;
  }
  return b;
}

int32_t Font::Constant(MathConstant c) const { return data_->Math.Constants[static_cast<size_t>(c)]; }

int16_t Font::ItalicsCorrection(GlyphID g) const {
  auto it = data_->Math.Italics.find(g);
  return it == data_->Math.Italics.end() ? 0 : it->second;
}

std::optional<int16_t> Font::TopAccentAttachment(GlyphID g) const {
  auto it = data_->Math.TopAccents.find(g);
  if (it == data_->Math.TopAccents.end()) return std::nullopt;
  return it->second;
}

bool Font::IsExtendedShape(GlyphID g) const { return data_->Math.Extended.contains(g); }

// Each indexed glyph has one slot per corner, negative where there is no table. The pointer refers
// to the font's own data and is valid only while the Font lives.
const MathKern* Font::Kerning(GlyphID g, KernCorner corner) const {
  auto it = data_->Math.KernIndex.find(g);
  if (it == data_->Math.KernIndex.end()) return nullptr;
  int32_t i = it->second[static_cast<size_t>(corner)];
  return i < 0 ? nullptr : &data_->Math.Kerns[size_t(i)];
}

int16_t Font::Kern(GlyphID g, KernCorner corner, int32_t height) const {
  const MathKern* k = Kerning(g, corner);
  if (k == nullptr) return 0;
  // A height equal to a listed one belongs to the next kern. With Heights {100, 200}, 99 takes
  // Kerns[0], 100 takes Kerns[1], and 200 or more takes Kerns[2], the extra last value.
  size_t i = 0;
  while (i < k->Heights.size() && height >= k->Heights[i]) ++i;
  return k->Kerns[i];
}

uint16_t Font::MinConnectorOverlap() const { return data_->Math.MinConnectorOverlap; }

// Both directions index the same Constructions list; the result points into the font and shares
// its lifetime.
const GlyphConstruction* Font::Construction(GlyphID g, bool vertical) const {
  auto& index = vertical ? data_->Math.Vertical : data_->Math.Horizontal;
  auto it = index.find(g);
  return it == index.end() ? nullptr : &data_->Math.Constructions[it->second];
}

}  // namespace vexo::texmath
