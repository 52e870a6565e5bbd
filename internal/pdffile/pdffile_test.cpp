// The operations the annotated export uses, on the committed fixtures.
#include <gtest/gtest.h>

#include "internal/pdffile/document.h"
#include "internal/pdffile/testpdf_test.h"

namespace plenith::pdffile {
namespace {

// Gives null after recording the failure, so tests check the pointer before they use it.
std::unique_ptr<Document> mustRead(std::string_view bytes) {
  auto d = Read(bytes);
  EXPECT_TRUE(d.has_value()) << d.error().Message();
  return d ? std::move(*d) : nullptr;
}

// tree.pdf: pages 1 and 2 inherit from the root, 2 and 3 from a node with Rotate 90 and a
// CropBox, 4 and 5 from a node with Rotate 450; 3 turns -90 and 5 45 themselves.
TEST(PdffileTest, PagesInheritFromTheirTree) {
  auto doc = mustRead(testpdf::Fixture("tree.pdf"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->PageCount().value(), 5);
  // The expected rotations are the raw values from the file: 450, -90 and 45 are neither
  // normalised nor rounded to quarter turns.
  struct Row {
    int64_t page, rotate;
    Rect media;
    std::optional<Rect> crop;
    std::string font;
  } rows[] = {
      {1, 0, {0, 0, 300, 400}, std::nullopt, "Helvetica"},
      {2, 90, {0, 0, 300, 400}, Rect{10, 10, 290, 390}, "Helvetica"},
      {3, -90, {0, 0, 400, 200}, Rect{10, 10, 290, 390}, "Courier"},
      {4, 450, {50, 50, 250, 350}, Rect{0, 0, 200, 300}, "Helvetica"},
      {5, 45, {0, 0, 300, 400}, std::nullopt, "Helvetica"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.page);
    auto p = doc->Page(r.page);
    ASSERT_TRUE(p.has_value()) << p.error().Message();
    // Boxes and resources come from the nearest node that has them. Page 3 overrides the media box
    // and the font but still inherits its crop box from the node above.
    EXPECT_EQ(p->Attrs.Rotate, r.rotate);
    EXPECT_EQ(p->Attrs.MediaBox, r.media);
    EXPECT_EQ(p->Attrs.CropBox, r.crop);
    ASSERT_TRUE(p->Attrs.Resources.has_value());
    auto fonts = doc->ResolveDict(*p->Attrs.Resources->Get("Font")).value();
    auto f1 = doc->ResolveDict(*fonts->Get("F1")).value();
    EXPECT_EQ(*f1->Get("BaseFont"), NameObject(r.font));
    EXPECT_TRUE(p->Own->Get("Type")->IsName("Page"));
  }
  // Zero and six lie just outside the valid pages 1 to 5.
  for (int64_t n : {0, 6}) {
    auto p = doc->Page(n);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().Message(), fmt::format("pdffile: no page {}: the document has 5 pages", n));
  }
}

TEST(PdffileTest, ResolvesAndClones) {
  auto doc = mustRead(testpdf::Fixture("tree.pdf"));
  ASSERT_TRUE(doc);
  Object direct(int64_t{7});
  // A direct object resolves to its own address, so the result lives no longer than the object
  // passed in.
  EXPECT_EQ(doc->Resolve(direct).value(), &direct);
  // Null and a reference to a missing object both succeed with a null pointer; neither is an
  // error.
  EXPECT_EQ(doc->Resolve(Object()).value(), nullptr);
  EXPECT_EQ(doc->Resolve(Object(Ref{99, 0})).value(), nullptr);  // a reference to nothing
  EXPECT_EQ(*doc->Resolve(Object(Ref{8, 0})).value(), Object(int64_t{61}));  // an indirect /Length
  EXPECT_EQ(doc->ResolveDict(Object()).value(), nullptr);
  // A present object of the wrong type is an error, unlike null in the line before.
  auto notDict = doc->ResolveDict(Object(Ref{8, 0}));
  ASSERT_FALSE(notDict.has_value());
  EXPECT_EQ(notDict.error().Message(), "pdffile: object 8 0 R is not a dictionary");

  // A copied dictionary is a clone: the page tree's shared resources stay as they were.
  auto p = doc->Page(1).value();
  Dict resources = *p.Attrs.Resources;
  resources.Set("XObject", Object(Dict()));
  // The first check shows that the copy has changed, the second that the page's attributes still
  // equal the shared object 3.
  EXPECT_NE(resources, *doc->ResolveDict(Object(Ref{3, 0})).value());
  EXPECT_EQ(*p.Attrs.Resources, *doc->ResolveDict(Object(Ref{3, 0})).value());
}

// New objects take numbers from /Size on, the page's changes are written, and the trailer
// keeps /Root, /Info and /ID.
TEST(PdffileTest, WritesChangesAsACompleteFile) {
  for (const char* name : {"tree.pdf", "objstm.pdf", "aes256.pdf", "rc4-40.pdf", "aes128.pdf"}) {
    SCOPED_TRACE(name);
    std::string in = testpdf::Fixture(name);
    auto doc = mustRead(in);
    ASSERT_TRUE(doc);
    // Takes the number behind the last "/Size " in the file; six is the length of that text. The
    // first new object is expected to get this number and the second the next one.
    int64_t size = [&] {
      auto at = in.rfind("/Size ");
      return std::stoll(in.substr(at + 6));
    }();
    auto page = doc->Page(2).value();
    Object q = doc->AddStream("q\n").value();
    Object overlay = doc->AddStream("0 0 1 rg 1 1 5 5 re f (marks) Tj\n").value();
    EXPECT_EQ(q, Object(Ref{size, 0}));
    EXPECT_EQ(overlay, Object(Ref{size + 1, 0}));
    // The page's old content goes between the two new streams. The old value is copied into the
    // array before Set replaces it, and the result has three elements.
    page.Own->Set("Contents", Object(Array{q, *page.Own->Get("Contents"), overlay}));
    std::string out = doc->Write().value();
    // The first 15 bytes are nine for the version line and six for a comment line: a percent sign,
    // four bytes above 127 and a line feed.
    EXPECT_EQ(out.substr(0, 15), fmt::format("%PDF-{}.{}\n%\xe2\xe3\xcf\xd3\n", doc->Version() / 10, doc->Version() % 10));
    // The marker can be found in the output exactly when the document is not encrypted, which
    // shows that new streams are encrypted on writing and otherwise stored as given.
    EXPECT_EQ(out.find("(marks)") == std::string::npos, doc->Encrypted());
    auto again = mustRead(out);
    ASSERT_TRUE(again);
    // Compares the edited document in memory with the one read back, so the new streams, the
    // changed page and the trailer all have to survive the round trip.
    EXPECT_EQ(again->Objects(), doc->Objects());
    EXPECT_EQ(again->Trailer(), doc->Trailer());
    EXPECT_TRUE(again->Trailer().Has("Root") && again->Trailer().Has("Info") && again->Trailer().Has("ID"));
    EXPECT_EQ(again->Page(2).value().Own->Get("Contents")->As<Array>()->size(), 3u);
    // The stream added in the clear must read back decrypted to the same bytes.
    EXPECT_EQ(again->Get(overlay.As<Ref>()[0])->As<Stream>()->Data, "0 0 1 rg 1 1 5 5 re f (marks) Tj\n");
  }
}

TEST(PdffileTest, WritesTheLargerVersion) {
  // The version written is the file's own, but at least 1.4, so 1.2 is raised and 1.7 stays.
  for (auto [in, want] : {std::pair{"1.2", "%PDF-1.4\n"}, {"1.4", "%PDF-1.4\n"}, {"1.7", "%PDF-1.7\n"}, {"2.0", "%PDF-2.0\n"}}) {
    // A catalog and an empty page tree are enough here, since writing needs no page.
    auto doc = mustRead(testpdf::File({{1, "<</Type/Catalog/Pages 2 0 R>>"}, {2, "<</Type/Pages/Kids[]/Count 0>>"}},
                                      "<<{size}/Root 1 0 R>>", in));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Write().value().substr(0, 9), want) << in;
  }
}

TEST(PdffileTest, APasswordIsAnErrorOfItsOwn) {
  auto doc = Read(testpdf::Fixture("password.pdf"));
  ASSERT_FALSE(doc.has_value());
  // Callers can tell this case by the identity of the error, without comparing messages.
  EXPECT_TRUE(vexo::base::Is(doc.error(), ErrPassword));
  EXPECT_EQ(doc.error().Message(), "pdffile: the document is encrypted with a password");
}

}  // namespace
}  // namespace plenith::pdffile
