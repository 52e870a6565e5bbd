// The annotated export of a PDF card: what the App hands its host, and the card's menu entry.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/cards/pdfasset.h"
#include "internal/pdffile/document.h"
#include "internal/pdffile/testpdf_test.h"
#include "vexo/internal/platform/menu.h"

namespace plenith::app {
namespace {

using Sink = std::function<vexo::base::Result<>(std::string_view)>;
using WriteFn = std::function<vexo::base::Result<>(const Sink&)>;

// A host that keeps what the export asked of it.
struct exportRecorder : testing::fakeHost, pdfExportHost {
  void ExportAnnotatedPDF(const std::string& name, WriteFn write) override {
    names.push_back(name);
    writes.push_back(std::move(write));
  }
  std::vector<std::string> names;
  std::vector<WriteFn> writes;
};

// Gathers what the write passes to its sink, piece by piece, into one string. TRY leaves early
// with the write's error, so partial output is not returned as a success.
vexo::base::Result<std::string> run(const WriteFn& w) {
  std::string out;
  TRY(w([&](std::string_view b) -> vexo::base::Result<> {
    out += b;
    return {};
  }));
  return out;
}

std::shared_ptr<const doc::Mark> mark(const doc::ID& asset, int64_t page) {
  auto m = std::make_shared<doc::Mark>();
  m->ID = doc::NewMarkID();
  m->Asset = asset;
  m->Page = page;
  m->Kind = doc::MarkKind::Highlight;
  m->Color = "yellow";
  m->Rects = doc::List<doc::PageRect>{{20, 20, 60, 12}};
  return m;
}

// One PDF card with its asset, and four marks: pages 0, 2 and 2 of that asset and page 1 of
// another. The doubled page checks that two marks share one entry, the foreign one that marks are
// filtered by asset.
struct fixture {
  std::shared_ptr<doc::Canvas> c = std::make_shared<doc::Canvas>(doc::New());
  doc::ID asset, node;
  fixture() {
    auto a = cards::makePDFAsset("Papers/Tree.pdf", pdffile::testpdf::Fixture("tree.pdf"));
    EXPECT_TRUE(a);
    asset = a->ID;
    c->Assets[asset] = std::make_shared<const doc::Asset>(std::move(*a));
    auto n = testing::card(doc::Kind::PDF, 100, 100, 300, 400);
    n->Set().AssetID = asset;
    node = n->ID;
    c->Nodes.push_back(n);
    c->Marks = {mark(asset, 0), mark(doc::ID("a:other"), 1), mark(asset, 2), mark(asset, 2)};
  }
};

// Counts pages from 1, while a mark's page counts from 0: the mark on page 0 shows up at
// overlaid(d, 1). A page without resources has no overlay.
bool overlaid(pdffile::Document& d, int64_t page) {
  auto p = d.Page(page).value();
  const pdffile::Object* res = p.Own->Get("Resources");
  if (res == nullptr) return false;
  const pdffile::Dict* xo = d.ResolveDict(*d.ResolveDict(*res).value()->Get("XObject")).value();
  return xo && xo->Has("VellumorMarks");
}

// The write function carries the asset's bytes and its marks, not another asset's, and keeps
// working after the canvas changed.
TEST(AnnotatedExport, HandsTheHostTheAssetsMarks) {
  fixture f;
  auto host = std::make_shared<exportRecorder>();
  auto a = New(host, f.c);
  // An unknown asset ends the export before the host is called, so no name is recorded.
  a->exportAnnotatedPDF(*host, doc::ID("a:missing"));
  EXPECT_TRUE(host->names.empty());
  a->exportAnnotatedPDF(*host, f.asset);
  ASSERT_EQ(host->names.size(), 1u);
  EXPECT_EQ(host->names[0], "Papers/Tree.pdf");
  // Removing the card takes its marks out of the document. The write recorded earlier still
  // succeeds because it holds its own shared pointers to the asset and the marks.
  a->Editor().Remove({f.node});
  EXPECT_TRUE(a->Editor().Doc->Marks.empty());
  auto out = run(host->writes[0]);
  ASSERT_TRUE(out) << out.error().Message();
  auto d = pdffile::Read(*out).value();
  EXPECT_TRUE(overlaid(*d, 1));
  EXPECT_FALSE(overlaid(*d, 2));
  EXPECT_TRUE(overlaid(*d, 3));
  a->Close();
}

TEST(AnnotatedExport, ADataTextThatIsNoDataURLFails) {
  fixture f;
  // The asset is held as const, so a changed copy takes its place in the map.
  auto broken = std::make_shared<doc::Asset>(*f.c->Assets[f.asset]);
  broken->Src = "data:application/pdf;base64,@@@";
  f.c->Assets[f.asset] = broken;
  auto host = std::make_shared<exportRecorder>();
  auto a = New(host, f.c);
  a->exportAnnotatedPDF(*host, f.asset);
  // The export still hands over a write for the broken text; decoding happens inside the write, so
  // the error appears only when it runs.
  ASSERT_EQ(host->writes.size(), 1u);
  auto out = run(host->writes[0]);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "pdf: not a PDF document");
  a->Close();
}

// The PDF card's menu offers the export only through a host that can run it.
TEST(AnnotatedExport, MenuEntry) {
  for (bool capable : {false, true}) {
    SCOPED_TRACE(capable);
    fixture f;
    auto rec = std::make_shared<exportRecorder>();
    testing::view v(f.c, 1, 1000, 700, {}, capable ? rec : nullptr);
    v.ed().Select({f.node});
    v.down(250, 300, 1);
    v.up(250, 300, 1);
    ASSERT_NE(v.t->Host().menu, nullptr);
    // Stays 0 when no item carries the label, so a nonzero ID stands for an offered entry.
    int64_t id = 0;
    for (const auto& it : v.t->Host().menu->Items) {
      if (it->Label == "Export Annotated PDF…") id = it->ID;
    }
    EXPECT_EQ(id != 0, capable);
    if (!capable) continue;
    v.t->Host().chosen(id);
    v.t->Frame();
    ASSERT_EQ(rec->names.size(), 1u);
    EXPECT_EQ(rec->names[0], "Papers/Tree.pdf");
  }
}

}  // namespace
}  // namespace plenith::app
