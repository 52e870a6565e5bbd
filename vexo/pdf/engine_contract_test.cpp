// The one suite that every engine passes, on real PDFs that the set-up installs and on variants of
// them (testdata/, written with their expectations by tools/pdf-oracle/make.py): page counts and
// sizes against qpdf's boxes, well-formed text and links, renders whose tiles match the whole
// page and whose rotation matches the unturned page. What an engine cannot do is named in one
// table, never checked around.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/source_path.h"
#include "vexo/base/utf8.h"
#include "vexo/pdf/engine.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/pdf/internal.h"
#include "vexo/pdf/pdf.h"

namespace vexo::pdf {
namespace {

struct fixture {
  std::string name, path;
  int64_t bytes = 0;
  std::vector<Size> pages;
};

// A character as MuPDF finds it: its text and the bounding box of its quad.
struct oracleChar {
  std::string c;
  Rect box;
};
struct oracleQuads {
  std::string file;
  int64_t page = 0;
  std::vector<oracleChar> chars;
};
// MuPDF's render at scale 0.5 in grey, as the mean of each whole 8 by 8 block.
struct oracleImage {
  std::string file;
  int64_t page = 0, width = 0, height = 0;
  std::vector<int64_t> blocks;
};

struct oracleFile {
  std::vector<fixture> files;
  std::vector<oracleQuads> quads;
  std::vector<oracleImage> images;
  std::vector<std::string> cairoTexts;
  std::string cairoLink;
  Rect cairoLinkRect;
};

const oracleFile& oracle() {
  static const oracleFile o = [] {
    oracleFile o;
    auto text = base::ReadFile(base::SourcePath("vexo/pdf/testdata/oracle.json"));
    if (!text) return o;
    auto v = base::json::Parse(*text);
    if (!v) return o;
    for (const auto& f : v->Find("files")->Elements()) {
      fixture x;
      x.name = std::string(*f.Find("name")->String());
      x.path = std::string(*f.Find("path")->String());
      x.bytes = *f.Find("bytes")->Int64();
      for (const auto& p : f.Find("pages")->Elements())
        x.pages.push_back({*p.Elements()[0].Float64(), *p.Elements()[1].Float64()});
      o.files.push_back(std::move(x));
    }
    const base::json::Value* c = v->Find("cairo");
    for (const auto& t : c->Find("texts")->Elements()) o.cairoTexts.emplace_back(*t.String());
    o.cairoLink = std::string(*c->Find("link")->String());
    const auto& r = c->Find("linkRect")->Elements();
    o.cairoLinkRect = {*r[0].Float64(), *r[1].Float64(), *r[2].Float64(), *r[3].Float64()};
    for (const auto& q : v->Find("quads")->Elements()) {
      oracleQuads x{std::string(*q.Find("file")->String()), *q.Find("page")->Int64(), {}};
      for (const auto& c : q.Find("chars")->Elements()) {
        const auto& e = c.Elements();
        const double x0 = *e[1].Float64(), y0 = *e[2].Float64();
        x.chars.push_back({std::string(*e[0].String()),
                           {x0, y0, *e[3].Float64() - x0, *e[4].Float64() - y0}});
      }
      o.quads.push_back(std::move(x));
    }
    for (const auto& i : v->Find("images")->Elements()) {
      oracleImage x{std::string(*i.Find("file")->String()), *i.Find("page")->Int64(),
                    *i.Find("width")->Int64(), *i.Find("height")->Int64(), {}};
      for (const auto& b : i.Find("blocks")->Elements()) x.blocks.push_back(*b.Int64());
      o.images.push_back(std::move(x));
    }
    return o;
  }();
  return o;
}

const fixture& file(std::string_view name) {
  for (const auto& f : oracle().files)
    if (f.name == name) return f;
  static const fixture none;
  ADD_FAILURE() << "no fixture " << name;
  return none;
}

// What an engine cannot do, and why; null where it can.
struct limits {
  const char* realText = nullptr;  // the text and links that the page draws
  const char* realPixels = nullptr;
};

struct engineCase {
  const char* name;
  bool fake;
  limits lim;
};

void PrintTo(const engineCase& c, std::ostream* os) { *os << c.name; }

const engineCase kEngines[] = {
    {"platform", false, {}},
    {"fake", true,
     {"the fake engine answers its script, not the file",
      "the fake engine renders flat colours"}},
};

class Contract : public ::testing::TestWithParam<engineCase> {
 protected:
  void SetUp() override {
    if (oracle().files.empty()) FAIL() << "vexo/pdf/testdata/oracle.json is missing or damaged";
    if (GetParam().fake) {
      fake_.emplace();
      return;
    }
    // The platform's engine, when the build has one.
    auto d = Open(readFile(file("cairo.pdf")));
    if (!d && d.error().SameAs(ErrNoEngine))
      GTEST_SKIP() << "this build has no PDF engine here (" << d.error().Message() << ")";
  }

  const limits& lim() const { return GetParam().lim; }

  std::string readFile(const fixture& f) {
    std::string path = f.path.starts_with("/") ? f.path : base::SourcePath(f.path);
    auto b = base::ReadFile(path);
    if (!b) {
      ADD_FAILURE() << path << ": " << b.error().Message() << " (tools/deps.sh installs it)";
      return {};
    }
    if (static_cast<int64_t>(b->size()) != f.bytes)
      ADD_FAILURE() << path << " changed (" << b->size() << " bytes, not " << f.bytes
                    << "): run tools/pdf-oracle/make.py";
    return std::move(*b);
  }

  std::shared_ptr<Document> open(const fixture& f) {
    if (fake_) {
      fakeScript s;
      s.pages.clear();
      for (size_t i = 0; i < f.pages.size(); i++) {
        fakePage p{.size = f.pages[i]};
        p.text = fakeText(U"page\ntext", 10, 10);
        p.color = 0x808080'00 + static_cast<uint32_t>(i);
        s.pages.push_back(std::move(p));
      }
      fake_->set(std::move(s));
    }
    auto d = Open(readFile(f));
    EXPECT_TRUE(d) << f.name << ": " << d.error().Message();
    return d ? *d : nullptr;
  }

  std::optional<fakeOpener> fake_;
};

void notHere(const char* what, const char* why) {
  std::cout << "[ NOT HERE ] " << what << ": " << why << "\n";
}

TEST_P(Contract, PageCountsAndSizesMatchTheBoxes) {
  for (const fixture& f : oracle().files) {
    SCOPED_TRACE(f.name);
    auto d = open(f);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->Pages(), static_cast<int64_t>(f.pages.size()));
    for (size_t i = 0; i < f.pages.size(); i++) {
      EXPECT_NEAR(d->PageSize(i).W, f.pages[i].W, 0.01) << "page " << i;
      EXPECT_NEAR(d->PageSize(i).H, f.pages[i].H, 0.01) << "page " << i;
    }
  }
}

// Runes and boxes pair up, every box lies on its page, and no rune is one that the rules map
// away (a terminator, a surrogate, a carriage return, past U+10FFFF).
TEST_P(Contract, TextIsWellFormed) {
  for (const fixture& f : oracle().files) {
    SCOPED_TRACE(f.name);
    auto d = open(f);
    ASSERT_TRUE(d);
    const int64_t n = d->Pages();
    for (int64_t p : {int64_t{0}, std::min<int64_t>(1, n - 1), n - 1}) {
      auto t = d->Text(p);
      ASSERT_TRUE(t) << t.error().Message();
      ASSERT_EQ(t->Runes.size(), t->Boxes.size());
      const Size s = d->PageSize(p);
      for (size_t i = 0; i < t->Runes.size(); i++) {
        const char32_t r = t->Runes[i];
        EXPECT_TRUE(r != 0 && r != U'\r' && (r < 0xD800 || r > 0xDFFF) && r <= 0x10FFFF)
            << "page " << p << " rune " << i << " U+" << std::hex << uint32_t(r);
        const Rect b = t->Boxes[i];
        if (b == Rect{}) continue;
        EXPECT_TRUE(b.W > 0 && b.H > 0 && b.X > -1 && b.Y > -1 && b.X + b.W < s.W + 1 &&
                    b.Y + b.H < s.H + 1)
            << "page " << p << " rune " << i << " box " << b.X << "," << b.Y << " " << b.W
            << "x" << b.H;
      }
    }
  }
}

TEST_P(Contract, TextIsWhatThePageDraws) {
  if (auto why = lim().realText) GTEST_SKIP() << why;
  struct row {
    const char* file;
    int64_t page;
    std::string phrase;
  };
  std::vector<row> rows = {
      {"shared-mime-info-spec.pdf", 0, "Shared MIME-info Database"},
      {"smi-encrypted.pdf", 0, "Shared MIME-info Database"},
      {"smi-objstreams.pdf", 0, "Shared MIME-info Database"},
      {"smi-linearized.pdf", 16, ""},
      {"libtasn1.pdf", 0, "Libtasn1"},
      {"source2e.pdf", 0, "Johannes Braams"},
      {"GS9_Color_Management.pdf", 0, "Color Management"},
      {"cairo.pdf", 1, "second page"},
  };
  for (const auto& t : oracle().cairoTexts) rows.push_back({"cairo.pdf", 0, t});
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " " + r.phrase);
    auto d = open(file(r.file));
    ASSERT_TRUE(d);
    auto t = d->Text(r.page);
    ASSERT_TRUE(t);
    EXPECT_NE(t->String().find(r.phrase), std::string::npos) << t->String().substr(0, 400);
  }
  // A letter past the Basic Multilingual Plane is one rune with one box.
  auto d = open(file("cairo.pdf"));
  auto t = d->Text(0);
  auto at = std::find(t->Runes.begin(), t->Runes.end(), U'\U0001D400');
  ASSERT_NE(at, t->Runes.end());
  const Rect b = t->Boxes[at - t->Runes.begin()];
  EXPECT_GT(b.W, 5);
  EXPECT_NEAR(b.Y + b.H, 140, 8);  // about its baseline
}

// Every character MuPDF finds has one of the same rune whose box has about the same centre:
// within 1 pt along the line and 3 pt across it (the two take a glyph's height from different
// font metrics). MuPDF 1.21 reads some ranges of a ToUnicode map past the Basic Multilingual
// Plane wrongly (cairo's 𝐁 and 𝒳 as 𝐀): there the place alone counts, the runes being checked
// against what cairo drew.
TEST_P(Contract, CharactersLieWhereMuPDFFindsThem) {
  if (auto why = lim().realText) GTEST_SKIP() << why;
  for (const oracleQuads& q : oracle().quads) {
    SCOPED_TRACE(::testing::Message() << q.file << " page " << q.page);
    auto d = open(file(q.file));
    ASSERT_TRUE(d);
    auto t = d->Text(q.page);
    ASSERT_TRUE(t);
    std::vector<bool> used(t->Runes.size());
    int64_t wanted = 0, found = 0;
    std::string missed;
    for (const oracleChar& c : q.chars) {
      const char32_t r = base::DecodeRune(c.c).rune;
      if (r == U' ') continue;
      wanted++;
      const int64_t before = found;
      const double cx = c.box.X + c.box.W / 2, cy = c.box.Y + c.box.H / 2;
      for (size_t i = 0; i < t->Runes.size(); i++) {
        const Rect b = t->Boxes[i];
        if (used[i] || b == Rect{} || (r < 0x10000 && t->Runes[i] != r)) continue;
        const double dx = std::fabs(b.X + b.W / 2 - cx), dy = std::fabs(b.Y + b.H / 2 - cy);
        if (std::min(dx, dy) < 1 && std::max(dx, dy) < 3) {
          used[i] = true;
          found++;
          break;
        }
      }
      if (found == before && missed.size() < 400)
        missed += fmt::format(" {}@{:.1f},{:.1f}", c.c, c.box.X, c.box.Y);
    }
    ASSERT_GT(wanted, 0);
    EXPECT_GE(double(found) / double(wanted), 0.98) << found << " of " << wanted << ", not:" << missed;
  }
}

// Renders look like MuPDF's: the mean grey of nearly every 8 by 8 block within 24 levels.
TEST_P(Contract, RendersLookLikeMuPDFs) {
  if (auto why = lim().realPixels) GTEST_SKIP() << why;
  for (const oracleImage& o : oracle().images) {
    SCOPED_TRACE(::testing::Message() << o.file << " page " << o.page);
    auto d = open(file(o.file));
    ASSERT_TRUE(d);
    auto img = d->Render(o.page, 0.5, {});
    ASSERT_TRUE(img);
    ASSERT_GE(img->Width / 8, o.width);
    ASSERT_GE(img->Height / 8, o.height);
    int64_t off = 0;
    for (int64_t by = 0; by < o.height; by++)
      for (int64_t bx = 0; bx < o.width; bx++) {
        int64_t sum = 0;
        for (int64_t y = by * 8; y < by * 8 + 8; y++)
          for (int64_t x = bx * 8; x < bx * 8 + 8; x++) {
            const uint8_t* p = &img->Pix[y * img->Stride + x * 4];
            sum += (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
          }
        off += std::abs(sum / 64 - o.blocks[by * o.width + bx]) > 24;
      }
    EXPECT_LT(double(off) / double(o.width * o.height), 0.02) << off << " blocks differ";
  }
}

TEST_P(Contract, LinksPointIntoTheDocumentOrTheWeb) {
  int64_t pageLinks = 0;
  for (const char* name : {"source2e.pdf", "GS9_Color_Management.pdf", "cairo.pdf"}) {
    SCOPED_TRACE(name);
    auto d = open(file(name));
    ASSERT_TRUE(d);
    const int64_t n = d->Pages();
    for (int64_t p = 0; p < std::min<int64_t>(n, 12); p++) {
      auto l = d->Links(p);
      ASSERT_TRUE(l) << l.error().Message();
      const Size s = d->PageSize(p);
      for (const Link& k : *l) {
        EXPECT_TRUE(!k.URL.empty() || (k.Page >= 0 && k.Page < n)) << k.URL << " " << k.Page;
        EXPECT_TRUE(k.Rect.X > -1 && k.Rect.Y > -1 && k.Rect.Right() < s.W + 1 &&
                    k.Rect.Bottom() < s.H + 1);
        pageLinks += k.Page >= 0;
      }
    }
  }
  if (auto why = lim().realText) return notHere("the files' links", why);
  // source2e's contents pages link to their sections.
  EXPECT_GT(pageLinks, 100);
  auto d = open(file("cairo.pdf"));
  auto l = d->Links(0);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->size(), 1u);
  EXPECT_EQ((*l)[0].URL, oracle().cairoLink);
  EXPECT_EQ((*l)[0].Page, -1);
  const Rect want = oracle().cairoLinkRect;
  EXPECT_NEAR((*l)[0].Rect.X, want.X, 0.01);
  EXPECT_NEAR((*l)[0].Rect.Y, want.Y, 0.01);
  EXPECT_NEAR((*l)[0].Rect.W, want.W, 0.01);
  EXPECT_NEAR((*l)[0].Rect.H, want.H, 0.01);
}

// The share of pixels of b whose channels differ by more than tolerance from a's pixel that into
// names (offset by ax, ay), or from all of its neighbours within reach.
double differing(const Image& a, int64_t ax, int64_t ay, const Image& b,
                 const std::function<std::pair<int64_t, int64_t>(int64_t, int64_t)>& into,
                 int tolerance = 8, int64_t reach = 0) {
  int64_t bad = 0;
  auto close = [&](int64_t sx, int64_t sy, const uint8_t* q) {
    if (sx < 0 || sy < 0 || sx >= a.Width || sy >= a.Height) return false;
    const uint8_t* p = &a.Pix[sy * a.Stride + sx * 4];
    for (int c = 0; c < 3; c++)
      if (std::abs(p[c] - q[c]) > tolerance) return false;
    return true;
  };
  for (int64_t y = 0; y < b.Height; y++)
    for (int64_t x = 0; x < b.Width; x++) {
      auto [sx, sy] = into(x, y);
      const uint8_t* q = &b.Pix[y * b.Stride + x * 4];
      bool ok = false;
      for (int64_t dy = -reach; dy <= reach && !ok; dy++)
        for (int64_t dx = -reach; dx <= reach && !ok; dx++)
          ok = close(sx + ax + dx, sy + ay + dy, q);
      bad += !ok;
    }
  return double(bad) / double(b.Width * b.Height);
}

// The share of 8 by 8 blocks of b whose mean grey differs by more than 24 from the same block of a
// as into maps it: glyphs drawn turned are rasterised anew, so their pixels differ while the
// page's ink stays where it was.
double blocksDiffering(const Image& a, const Image& b,
                       const std::function<std::pair<int64_t, int64_t>(int64_t, int64_t)>& into) {
  int64_t bad = 0, n = 0;
  for (int64_t by = 0; by + 8 <= b.Height; by += 8)
    for (int64_t bx = 0; bx + 8 <= b.Width; bx += 8) {
      int64_t sa = 0, sb = 0;
      for (int64_t y = by; y < by + 8; y++)
        for (int64_t x = bx; x < bx + 8; x++) {
          auto [sx, sy] = into(x, y);
          sa += a.Pix[sy * a.Stride + sx * 4 + 1];
          sb += b.Pix[y * b.Stride + x * 4 + 1];
        }
      n++;
      bad += std::abs(sa - sb) > 24 * 64;
    }
  return double(bad) / double(n);
}

TEST_P(Contract, TilesAreThePartsOfTheWholePage) {
  auto d = open(file("GS9_Color_Management.pdf"));
  ASSERT_TRUE(d);
  const double scale = 1.5;
  auto whole = d->Render(1, scale, {});
  ASSERT_TRUE(whole) << whole.error().Message();
  const Size s = d->PageSize(1);
  EXPECT_EQ(whole->Width, int64_t(s.W * scale + 0.5));
  EXPECT_EQ(whole->Height, int64_t(s.H * scale + 0.5));
  EXPECT_EQ(whole->Stride, whole->Width * 4);
  for (size_t i = 3; i < whole->Pix.size(); i += 4) ASSERT_EQ(whole->Pix[i], 255);
  int64_t ink = 0;
  for (size_t i = 0; i < whole->Pix.size(); i += 4) ink += whole->Pix[i] < 128;
  if (!lim().realPixels) {
    EXPECT_GT(ink, 10000);
  }
  const base::IRect tiles[] = {{100, 150, 356, 406}, {0, 0, 64, 32},
                               {whole->Width - 50, whole->Height - 20, whole->Width + 80,
                                whole->Height + 80}};
  for (const base::IRect& r : tiles) {
    SCOPED_TRACE(r.MinX);
    auto t = d->Render(1, scale, r);
    ASSERT_TRUE(t);
    const base::IRect c = r.Intersect({0, 0, whole->Width, whole->Height});
    ASSERT_EQ(t->Width, c.Dx());
    ASSERT_EQ(t->Height, c.Dy());
    EXPECT_LT(differing(*whole, c.MinX, c.MinY, *t,
                        [](int64_t x, int64_t y) { return std::make_pair(x, y); }),
              0.002);
  }
}

// A page turned by /Rotate draws what the unturned page draws, turned clockwise.
TEST_P(Contract, RotatedPagesAreTheUnturnedPageTurned) {
  if (auto why = lim().realPixels) GTEST_SKIP() << why;
  auto plain = open(file("shared-mime-info-spec.pdf"));
  auto turned = open(file("smi-rotated.pdf"));
  ASSERT_TRUE(plain && turned);
  const double scale = 0.5;
  for (int64_t p : {0, 1, 2}) {
    SCOPED_TRACE(p);
    auto a = plain->Render(p, scale, {});
    auto b = turned->Render(p, scale, {});
    ASSERT_TRUE(a && b);
    const int64_t W = a->Width, H = a->Height;
    using mapping = std::function<std::pair<int64_t, int64_t>(int64_t, int64_t)>;
    const mapping quarter = [H](int64_t x, int64_t y) { return std::make_pair(y, H - 1 - x); };
    const mapping half = [W, H](int64_t x, int64_t y) {
      return std::make_pair(W - 1 - x, H - 1 - y);
    };
    const mapping threeQuarters = [W](int64_t x, int64_t y) {
      return std::make_pair(W - 1 - y, x);
    };
    const mapping none = [](int64_t x, int64_t y) { return std::make_pair(x, y); };
    // The turn, and a wrong one with the same image size.
    const mapping turns[3][2] = {{quarter, threeQuarters}, {half, none}, {threeQuarters, quarter}};
    ASSERT_EQ(b->Width, p == 1 ? W : H);
    ASSERT_EQ(b->Height, p == 1 ? H : W);
    const double right = blocksDiffering(*a, *b, turns[p][0]);
    const double wrong = blocksDiffering(*a, *b, turns[p][1]);
    EXPECT_LT(right, 0.02);
    EXPECT_GT(wrong, 0.1);
    // The text's boxes turn with it: the first glyph of the title, near the top of the unturned
    // page, lies near the right edge of the page turned a quarter.
    if (p == 0 && !lim().realText) {
      auto ta = plain->Text(0), tb = turned->Text(0);
      ASSERT_TRUE(ta && tb);
      // Reading order may differ; the title comes first in both.
      ASSERT_EQ(ta->Runes[0], tb->Runes[0]);
      const Rect ra = ta->Boxes[0], rb = tb->Boxes[0];
      const Size s = plain->PageSize(0);
      EXPECT_NEAR(rb.X, s.H - ra.Y - ra.H, 0.1);
      EXPECT_NEAR(rb.Y, ra.X, 0.1);
    }
  }
}

TEST_P(Contract, PageCallsOutsideTheDocumentAndAfterClose) {
  auto d = open(file("cairo.pdf"));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Render(2, 1, {}).error().SameAs(ErrNoPage));
  EXPECT_TRUE(d->Text(-1).error().SameAs(ErrNoPage));
  EXPECT_TRUE(d->Links(2).error().SameAs(ErrNoPage));
  const Size s = d->PageSize(1);
  d->Close();
  d->Close();
  EXPECT_TRUE(d->Render(0, 1, {}).error().SameAs(ErrClosed));
  EXPECT_TRUE(d->Text(0).error().SameAs(ErrClosed));
  EXPECT_EQ(d->PageSize(1), s);
  EXPECT_EQ(d->Pages(), 2);
}

#if !defined(_WIN32) || defined(VEXO_PDF_STANDIN)
// The stand-in answers alike in both builds: the same runes, boxes within 0.01 pt, links and
// the mean grey of each pixel row within one level, against the native build's answers in
// testdata/standin.json (VELLUMOR_UPDATE_GOLDEN=1 rewrites them natively). The pages hold no
// JPEG or JPX pictures, which the two builds decode with different decoders.
TEST(StandInParity, BothBuildsAnswerAlike) {
  struct pick {
    const char* file;
    int64_t page;
  };
  const pick picks[] = {{"cairo.pdf", 0}, {"cairo.pdf", 1}, {"shared-mime-info-spec.pdf", 0},
                        {"source2e.pdf", 1}, {"libtasn1.pdf", 2}};
  scopedOpener o([](std::string_view d) { return detail::openStandIn(d); });
  base::json::Writer w;
  w.BeginArray();
  struct answer {
    std::string text;
    std::vector<double> boxes, links, rows;
    std::vector<std::string> urls;
  };
  std::vector<answer> got;
  for (const pick& p : picks) {
    SCOPED_TRACE(p.file);
    const fixture& f = file(p.file);
    auto b = base::ReadFile(f.path.starts_with("/") ? f.path : base::SourcePath(f.path));
    ASSERT_TRUE(b);
    auto d = Open(*b);
    ASSERT_TRUE(d) << d.error().Message();
    auto t = (*d)->Text(p.page);
    auto l = (*d)->Links(p.page);
    auto img = (*d)->Render(p.page, 0.5, {});
    ASSERT_TRUE(t && l && img);
    answer a;
    a.text = t->String();
    for (const Rect& r : t->Boxes)
      for (double v : {r.X, r.Y, r.W, r.H}) a.boxes.push_back(std::round(v * 1000) / 1000);
    for (const Link& k : *l) {
      for (double v : {k.Rect.X, k.Rect.Y, k.Rect.W, k.Rect.H, double(k.Page)})
        a.links.push_back(std::round(v * 1000) / 1000);
      a.urls.push_back(k.URL);
    }
    for (int64_t y = 0; y < img->Height; y++) {
      int64_t sum = 0;
      for (int64_t x = 0; x < img->Width; x++) sum += img->Pix[y * img->Stride + x * 4 + 1];
      a.rows.push_back(std::round(double(sum) / double(img->Width) * 10) / 10);
    }
    got.push_back(std::move(a));
  }
  const std::string golden = base::SourcePath("vexo/pdf/testdata/standin.json");
#ifndef _WIN32
  if (std::getenv("VELLUMOR_UPDATE_GOLDEN")) {
    auto numbers = [&](const char* key, const std::vector<double>& v) {
      w.Key(key);
      w.BeginArray();
      for (double x : v) w.Float64(x);
      w.EndArray();
    };
    for (size_t i = 0; i < got.size(); i++) {
      w.BeginObject();
      w.Key("file");
      w.String(picks[i].file);
      w.Key("page");
      w.Int(picks[i].page);
      w.Key("text");
      w.String(got[i].text);
      numbers("boxes", got[i].boxes);
      numbers("links", got[i].links);
      w.Key("urls");
      w.BeginArray();
      for (const auto& u : got[i].urls) w.String(u);
      w.EndArray();
      numbers("rows", got[i].rows);
      w.EndObject();
    }
    w.EndArray();
    auto text = w.Finish();
    ASSERT_TRUE(text);
    ASSERT_TRUE(base::WriteFileAtomic(golden, "// generated by the stand-in's parity test (VELLUMOR_UPDATE_GOLDEN=1)\n" + *text + "\n"));
    return;
  }
#endif
  auto text = base::ReadFile(golden);
  ASSERT_TRUE(text) << golden;
  auto v = base::json::Parse(std::string_view(*text).substr(text->find('\n') + 1));
  ASSERT_TRUE(v) << v.error().Message();
  ASSERT_EQ(v->Elements().size(), got.size());
  auto list = [](const base::json::Value& o, const char* key) {
    std::vector<double> out;
    for (const auto& e : o.Find(key)->Elements()) out.push_back(*e.Float64());
    return out;
  };
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(::testing::Message() << picks[i].file << " page " << picks[i].page);
    const base::json::Value& want = v->Elements()[i];
    EXPECT_EQ(got[i].text, *want.Find("text")->String());
    const auto boxes = list(want, "boxes"), links = list(want, "links"), rows = list(want, "rows");
    ASSERT_EQ(got[i].boxes.size(), boxes.size());
    for (size_t j = 0; j < boxes.size(); j++) ASSERT_NEAR(got[i].boxes[j], boxes[j], 0.01) << j;
    ASSERT_EQ(got[i].links.size(), links.size());
    for (size_t j = 0; j < links.size(); j++) EXPECT_NEAR(got[i].links[j], links[j], 0.01) << j;
    std::vector<std::string> urls;
    for (const auto& u : want.Find("urls")->Elements()) urls.emplace_back(*u.String());
    EXPECT_EQ(got[i].urls, urls);
    ASSERT_EQ(got[i].rows.size(), rows.size());
    int64_t off = 0;
    for (size_t j = 0; j < rows.size(); j++) off += std::fabs(got[i].rows[j] - rows[j]) > 1;
    EXPECT_EQ(off, 0) << "pixel rows whose mean grey differs by more than one level";
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Engines, Contract, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexo::pdf
