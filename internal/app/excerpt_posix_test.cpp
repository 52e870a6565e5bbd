// Excerpts from a real page (texlive's source2e.pdf) read by this build's engine: a selected
// passage quotes the words that MuPDF reads in its rectangle (internal/app/testdata/passages.json,
// written by tools/reading-oracle/make.py), and an image region's PNG passes pngcheck, decodes
// with libpng and equals the same part of the whole page rendered at the region's scale.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/cards/excerpts.h"
#include "internal/cards/pictures.h"
#include "internal/pdftext/words_test.h"
#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/pdf/pdf.h"

namespace plenith::app {
namespace {

// A rectangle of whole lines and what MuPDF reads in it.
struct mupdfPassage {
  vexo::base::RectD rect, first, last;  // first, last: the boxes of its first and last characters
  std::vector<std::string> words;
};

struct mupdfPassages {
  std::string name;
  int64_t page = 0;
  std::vector<mupdfPassage> passages;
};

mupdfPassages readPassages() {
  mupdfPassages out;
  auto text = vexo::base::ReadFile(vexo::base::SourcePath("internal/app/testdata/passages.json"));
  if (!text) ADD_FAILURE() << text.error().Message();
  auto v = vexo::base::json::Parse(text ? *text : "");
  if (!v) {
    ADD_FAILURE() << v.error().Message();
    return out;
  }
  auto box = [](const vexo::base::json::Value& b) {
    const auto& e = b.Elements();
    const double x0 = *e[0].Float64(), y0 = *e[1].Float64();
    return vexo::base::RectD{x0, y0, *e[2].Float64() - x0, *e[3].Float64() - y0};
  };
  out.name = std::string(*v->Find("name")->String());
  out.page = *v->Find("page")->Int64();
  for (const auto& p : v->Find("passages")->Elements()) {
    mupdfPassage m{box(*p.Find("rect")), box(*p.Find("first")), box(*p.Find("last")), {}};
    for (const auto& w : p.Find("words")->Elements()) m.words.emplace_back(*w.String());
    out.passages.push_back(std::move(m));
  }
  return out;
}

// The words of a text as the oracle cuts them: runs of letters, decimal digits and "_".
std::vector<std::string> wordsOf(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  for (auto [r, size] : vexo::base::Runes(s)) {
    if (r == U'_' || vexo::base::IsLetter(r) || vexo::base::IsDigit(r)) {
      vexo::base::AppendRune(word, r);
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// A quotation read back into its passage: the "> " of every line and the backslash of every
// escaped character dropped.
std::string unquoted(std::string_view q) {
  constexpr std::string_view escaped = "\\`*_{}[]<>()#+-.!|~$=";
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < q.size(); ++i) {
    if (lineStart && q.substr(i).starts_with("> ")) {
      i++;
      lineStart = false;
      continue;
    }
    lineStart = q[i] == '\n';
    if (q[i] == '\\' && i + 1 < q.size() && escaped.find(q[i + 1]) != std::string_view::npos) i++;
    out += q[i];
  }
  return out;
}

// The real page shown on a PDF card, page point p at view point p + (120, 120), being read.
struct realExcerpts {
  static constexpr double at = 120;
  testing::prefsReset keep;
  testing::view v{testing::canvasOf({}, {10, 20, 2}), 1, 1200, 1100};
  std::shared_ptr<doc::Node> card;
  std::string bytes;
  bool engine = false;

  // The page the passages are on; false, with a failure or a skip noted, when it cannot be read.
  bool open(const mupdfPassages& o) {
    const pdftext::testing::oraclePage* page = nullptr;
    static const std::vector<pdftext::testing::oraclePage> pages = pdftext::testing::readWords();
    for (const auto& p : pages) {
      if (p.name == o.name) page = &p;
    }
    if (page == nullptr) {
      ADD_FAILURE() << o.name << " is not in the reading oracle";
      return false;
    }
    auto b = page->read();
    if (!b) {
      ADD_FAILURE() << b.error().Message();
      return false;
    }
    bytes = *b;
    auto d = vexo::pdf::Open(bytes);
    if (!d) return false;
    engine = true;
    const vexo::pdf::Size size = (*d)->PageSize(o.page);
    const int64_t count = (*d)->Pages();
    (*d)->Close();
    card = testing::addPDFCard(v, testing::pdfAssetOf(bytes, count, {size.W, size.H}, o.name),
                               size.W, size.H);
    v.app->pdfExcerpts = true;
    v.ed().ShowPage(card->ID, o.page);
    testing::readPDF(v, *card);
    return !::testing::Test::HasFatalFailure();
  }
  void drag(vexo::base::PointD from, vexo::base::PointD to) {
    v.down(from.X + at, from.Y + at);
    v.move((from.X + to.X) / 2 + at, (from.Y + to.Y) / 2 + at);
    v.move(to.X + at, to.Y + at);
    v.up(to.X + at, to.Y + at);
  }
};

// A passage dragged over whole lines, from the first character to the last, becomes a card
// whose quotation holds the words MuPDF reads in that rectangle, in order, and whose source's
// line rectangles lie inside it.
TEST(PDFReal, PassageQuotesTheWordsMuPDFReads) {
  const mupdfPassages o = readPassages();
  ASSERT_FALSE(o.passages.empty());
  realExcerpts r;
  if (!r.open(o)) {
    if (!r.engine) GTEST_SKIP() << "this build has no PDF engine here";
    return;
  }
  App& a = *r.v.app;
  for (const mupdfPassage& p : o.passages) {
    SCOPED_TRACE(fmt::format("{} {} {} {}", p.rect.X, p.rect.Y, p.rect.W, p.rect.H));
    a.pdf.tool = pdfToolSelect;
    r.drag({p.first.X + p.first.W / 4, p.first.Y + p.first.H / 2},
           {p.last.X + p.last.W * 3 / 4, p.last.Y + p.last.H / 2});
    const doc::ID id = a.extractPassage();
    ASSERT_FALSE(id.empty()) << "no passage selected";
    const doc::Node* n = r.v.ed().Doc->Node(id);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->Source());
    const doc::PDFSource& src = *n->Source();
    EXPECT_EQ(src.Asset, r.card->AssetID());
    EXPECT_EQ(src.Page, o.page);
    EXPECT_EQ(unquoted(n->Text), src.Text) << "the quotation reads back as the passage";
    EXPECT_EQ(wordsOf(unquoted(n->Text)), p.words) << n->Text;
    ASSERT_FALSE(src.Rects.empty());
    // Engines' glyph boxes differ in height: a line lies in the rectangle by its middle.
    for (const doc::PageRect& b : src.Rects) {
      const double mid = b.Y + b.H / 2;
      EXPECT_TRUE(b.X >= p.rect.X - 1 && b.Right() <= p.rect.Right() + 1 && mid >= p.rect.Y &&
                  mid <= p.rect.Bottom())
          << b.X << " " << b.Y << " " << b.W << " " << b.H;
    }
  }
}

// A region with edges between pixels, extracted on the worker: its PNG decodes with libpng at
// the clip's size and equals that clip of the whole page rendered at 2 px/pt, and pngcheck
// finds no fault in it.
TEST(PDFReal, ImageRegionIsACropOfThePageRender) {
  const mupdfPassages o = readPassages();
  realExcerpts r;
  if (!r.open(o)) {
    if (!r.engine) GTEST_SKIP() << "this build has no PDF engine here";
    return;
  }
  App& a = *r.v.app;
  a.selectExcerptRegion();
  const doc::PageRect region{150.25, 180.5, 300, 100};  // over the paragraph's first lines
  r.drag({region.X, region.Y}, {region.Right(), region.Bottom()});
  ASSERT_EQ(a.excerpts.region.rect, region);
  const size_t nodes = r.v.ed().Doc->Nodes.size();
  ASSERT_TRUE(a.extractImageRegion());
  testing::settlePDF(r.v);
  ASSERT_EQ(r.v.ed().Doc->Nodes.size(), nodes + 1);
  const doc::Node& n = *r.v.ed().Doc->Nodes.back();
  ASSERT_TRUE(n.Source() && n.Source()->Image);
  const doc::Asset* pic = r.v.ed().Doc->Asset(n.AssetID());
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Name, fmt::format("{} · Page {}.png", o.name, o.page + 1));
  auto png = cards::decodeDataURL(pic->Src);
  ASSERT_TRUE(png);

  const cards::regionClip clip = cards::excerptClip(region.X, region.Y, region.W, region.H);
  ASSERT_EQ(clip.k, 2);
  const int64_t w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
  EXPECT_EQ(w, 601) << "one more at the edges between pixels";
  EXPECT_EQ(h, 200);
  EXPECT_EQ(pic->W, w);
  EXPECT_EQ(pic->H, h);

  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&img, png->data(), png->size())) << img.message;
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pix(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, pix.data(), 0, nullptr)) << img.message;
  ASSERT_EQ(int64_t(img.width), w);
  ASSERT_EQ(int64_t(img.height), h);

  auto d = vexo::pdf::Open(r.bytes);
  ASSERT_TRUE(d);
  auto page = (*d)->Render(o.page, clip.k, {});
  (*d)->Close();
  ASSERT_TRUE(page) << page.error().Message();
  ASSERT_GE(page->Width, clip.x1);
  ASSERT_GE(page->Height, clip.y1);
  int64_t differ = 0, inked = 0;
  int worst = 0;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const uint8_t* got = &pix[size_t((y * w + x) * 4)];
      const uint8_t* want =
          &page->Pix[size_t((clip.y0 + y) * page->Stride + (clip.x0 + x) * 4)];
      int far = 0;
      for (int c = 0; c < 4; ++c) far = std::max(far, std::abs(int(got[c]) - int(want[c])));
      worst = std::max(worst, far);
      if (far > 8) differ++;
      if (int(want[0]) + want[1] + want[2] < 3 * 128) inked++;
    }
  }
  EXPECT_GT(inked, 2000) << "the region holds text";
  EXPECT_EQ(differ, 0) << "largest difference " << worst;

  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pngcheck is not installed (tools/deps.sh installs it): its check is skipped";
  }
  auto dir = vexo::base::MkdirTemp(vexo::base::TempDir(), "excerpt-png-");
  ASSERT_TRUE(dir);
  const std::string path = vexo::base::JoinPath(*dir, "region.png");
  ASSERT_TRUE(vexo::base::CreateExclusive(path, *png));
  EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0);
  (void)vexo::base::RemoveAll(*dir);
}

}  // namespace
}  // namespace plenith::app
