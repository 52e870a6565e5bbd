// Against what qpdf, poppler, MuPDF and Ghostscript read and draw of the same exports
// (tools/pdfexport-oracle/make.py): each export here is byte for byte the one they checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "internal/cards/marks_fixture_test.h"
#include "internal/cards/pdfexport.h"
#include "internal/ink/color.h"
#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/digest/digest.h"

namespace plenith::cards {
namespace {

namespace json = vexo::base::json;
namespace fs = std::filesystem;

// Empty when the file is missing: the cases skip or fail on its digest.
std::string fileBytes(const fs::path& p) { return vexo::base::ReadFile(p.string()).value_or(""); }

std::string sha256Hex(std::string_view data) { return vexo::digest::Hex(vexo::digest::Sum256(data)); }

// What is marked on a page: the probe, a yellow highlight in the top margin, and ink.
struct pagePlan {
  int64_t page = 0;  // from 1
  bool paintsNothing = false;  // ink of width 0 only: the page is rewritten unchanged
};

struct exportCase {
  std::string name;
  fs::path source;
  std::vector<pagePlan> pages;
  bool again = false;  // exported twice, marks on the first page the second time
};

fs::path fixtures(std::string_view pkg) { return vexo::base::SourcePath(std::string(pkg) + "/testdata"); }

std::vector<exportCase> exportCases() {
  std::vector<exportCase> out;
  const std::vector<pagePlan> tree{{1}, {2}, {3}, {4}};
  for (const char* f : {"tree", "objstm", "linear", "qdf", "rc4-40", "rc4-128", "aes128", "aes256",
                        "aes256-objstm", "hybrid"}) {
    out.push_back({f, fixtures("internal/pdffile") / (std::string(f) + ".pdf"), tree});
  }
  out.push_back({"tree-again", fixtures("internal/pdffile") / "tree.pdf", tree, true});
  for (const char* f : {"tree", "objstm", "linear", "aes256"}) {
    out.push_back({std::string(f) + "-rewrite", fixtures("internal/pdffile") / (std::string(f) + ".pdf"),
                   {{1, true}}});
  }
  out.push_back({"crop", fixtures("internal/cards") / "crop.pdf", {{1}, {2}, {3}, {4}, {6}}});
  out.push_back({"GS9_Color_Management", "/usr/share/doc/ghostscript/GS9_Color_Management.pdf",
                 {{1}, {3}}});
  out.push_back({"GS9_Color_Management-rewrite",
                 "/usr/share/doc/ghostscript/GS9_Color_Management.pdf", {{1, true}}});
  out.push_back({"shared-mime-info-spec", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
                 {{2}}});
  out.push_back({"libtasn1", "/usr/share/doc/libtasn1-doc/libtasn1.pdf", {{1}}});
  return out;
}

// The probe: a yellow highlight over the top margin, centred at (0.5 W, 0.035 H).
doc::PageRect probeRect(double W, double H) { return {0.35 * W, 0.02 * H, 0.3 * W, 0.03 * H}; }

pdfMarkList marksFor(const pagePlan& p, double W, double H) {
  if (p.paintsNothing) return {testing::inkMark({10, 10, 50, 50}, 0, doc::PenKind::Plain, "red")};
  std::vector<float> zig, wave, pressure;
  for (int i = 0; i <= 12; ++i) {
    zig.push_back(float(W * (0.1 + 0.03 * i)));
    zig.push_back(float(H * (i % 2 ? 0.4 : 0.45)));
    wave.push_back(float(W * (0.2 + 0.04 * i)));
    wave.push_back(float(H * 0.6 + 10 * std::sin(i)));
    pressure.push_back(float(0.3 + 0.05 * i));
  }
  return {testing::highlightMark({probeRect(W, H)}), testing::inkMark(zig, 2, doc::PenKind::Plain, "blue"),
          testing::inkMark(wave, 4, doc::PenKind::Fountain, "red", pressure)};
}

struct exported {
  std::string bytes;
  std::string sidecar;  // what the oracle script needs to know of the marks, as JSON
};

vexo::base::Result<exported> runCase(const exportCase& c, const std::string& input) {
  auto d = TRY(pdffile::Read(input));
  pdfMarksByPage marks;
  std::string pages;
  for (const pagePlan& p : c.pages) {
    auto page = TRY(d->Page(p.page));
    pdffile::Rect b = page.Attrs.MediaBox.value();
    if (auto cb = page.Attrs.CropBox) {
      b = {std::max(b.Llx, cb->Llx), std::max(b.Lly, cb->Lly), std::min(b.Urx, cb->Urx),
           std::min(b.Ury, cb->Ury)};
    }
    const int64_t r = pdfRotation(page.Attrs.Rotate);
    const bool turned = r == 90 || r == 270;
    const double W = turned ? b.Ury - b.Lly : b.Urx - b.Llx;
    const double H = turned ? b.Urx - b.Llx : b.Ury - b.Lly;
    marks[p.page - 1] = marksFor(p, W, H);
    if (p.paintsNothing) continue;
    auto o = renderPDFMarks(marks[p.page - 1], W, H).value();
    const doc::PageRect probe = probeRect(W, H);
    const vexo::ui::Color y = ink::highlightColor("yellow");
    auto over = [&](int v) { return (v * y.A + 255 * (255 - y.A)) / 255.0; };
    pages += fmt::format(
        "{}\"{}\": {{\"overlay\": [{:.4f}, {:.4f}, {:.4f}, {:.4f}], \"pixels\": [{}, {}], "
        "\"size\": [{:.4f}, {:.4f}], \"probe\": [{:.4f}, {:.4f}], \"probe_rgb\": [{:.2f}, {:.2f}, {:.2f}]}}",
        pages.empty() ? "" : ", ", p.page, o.Left, o.Top, o.Width, o.Height, o.Image.Width,
        o.Image.Height, W, H, probe.X + probe.W / 2, probe.Y + probe.H / 2, over(y.R), over(y.G),
        over(y.B));
  }
  auto write = [](std::string_view in, const pdfMarksByPage& m) -> vexo::base::Result<std::string> {
    std::string out;
    TRY(writeAnnotatedPDF([&](std::string_view b) -> vexo::base::Result<> {
      out += b;
      return {};
    }, in, m));
    return out;
  };
  std::string out = TRY(write(input, marks));
  if (c.again) out = TRY(write(out, {{0, marks[0]}}));
  return exported{out, fmt::format("{{\"source\": \"{}\", \"again\": {}, \"pages\": {{{}}}}}",
                                   c.source.string(), c.again ? "true" : "false", pages)};
}

// Writes every export and what the script needs of it when it asks (PDFEXPORT_OUT=<folder>).
TEST(PDFExportOracle, WritesExportsForTheOracle) {
  const char* dir = std::getenv("PDFEXPORT_OUT");
  if (dir == nullptr) return;
  for (const exportCase& c : exportCases()) {
    std::string input = fileBytes(c.source);
    if (input.empty()) continue;
    auto e = runCase(c, input);
    ASSERT_TRUE(e) << c.name << ": " << e.error().Message();
    std::ofstream(fs::path(dir) / (c.name + ".pdf"), std::ios::binary) << e->bytes;
    std::ofstream(fs::path(dir) / (c.name + ".json"), std::ios::binary) << e->sidecar;
    std::ofstream(fs::path(dir) / (c.name + ".sha256"), std::ios::binary) << sha256Hex(input);
  }
}

// Every export is the one the outside programs accepted: qpdf checks it and reads the overlay
// and the wrapped content, pdfimages lists one image with a soft mask per marked page,
// pdfinfo reads the boxes unchanged, and MuPDF and Ghostscript draw unmarked pages as before,
// change marked ones only inside the overlay and show the highlight's colour.
TEST(PDFExportOracle, ExportsAreTheCheckedOnes) {
  auto answers = json::Parse(fileBytes(fixtures("internal/cards") / "pdfexport.json"));
  ASSERT_TRUE(answers.has_value());
  for (const exportCase& c : exportCases()) {
    SCOPED_TRACE(c.name);
    const json::Value* a = answers->Find(c.name);
    ASSERT_NE(a, nullptr) << "no answers: run tools/pdfexport-oracle/make.py";
    std::string input = fileBytes(c.source);
    // A real PDF of another version of its package is not the file the answers came from; the
    // fixtures are always here.
    const bool real = !c.source.string().starts_with(vexo::base::SourcePath("internal"));
    if (real && (input.empty() || sha256Hex(input) != a->Find("source_sha256")->String().value())) continue;
    ASSERT_EQ(sha256Hex(input), a->Find("source_sha256")->String().value());
    auto e = runCase(c, input);
    ASSERT_TRUE(e) << e.error().Message();
    EXPECT_EQ(sha256Hex(e->bytes), a->Find("sha256")->String().value())
        << "the export changed: run tools/pdfexport-oracle/make.py to check it again";
    for (const auto& m : a->Members()) {
      if (m.key == "sha256" || m.key == "source_sha256") continue;
      EXPECT_TRUE(m.value.IsBool() && m.value.Bool().value()) << m.key;
    }
  }
}

}  // namespace
}  // namespace plenith::cards
