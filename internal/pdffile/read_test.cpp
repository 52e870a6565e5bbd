// Reading what files hold in all the ways they may hold it, damaged and hostile files among them.
#include <gtest/gtest.h>

#include "internal/pdffile/document.h"
#include "internal/pdffile/internal.h"
#include "internal/pdffile/testpdf_test.h"

namespace plenith::pdffile {
namespace {

using testpdf::File;

TEST(PdffileReadTest, ParsesEveryKindOfObject) {
  auto doc = Read(testpdf::OnePage(
      "/A[true false null -12 +3 4. -.5 0.25]/S(a\\(b\\)\\n\\101\\\r\nc\r\nd)/H<48 6 >"
      "/N/A#20B/D<</X 5 0 R/Y>>/R 4 0 R%comment\n"));
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  const Dict& p = *(*doc)->Page(1).value().Own;
  EXPECT_EQ(*p.Get("A"), Object(Array{Object(true), Object(false), Object(), Object(int64_t{-12}),
                                      Object(int64_t{3}), Object(4.0), Object(-0.5), Object(0.25)}));
  EXPECT_EQ(*p.Get("S"), Object(String{"a(b)\nAc\nd"}));
  EXPECT_EQ(*p.Get("H"), Object(String{"H`"}));
  EXPECT_EQ(*p.Get("N"), NameObject("A B"));
  EXPECT_EQ(*p.Get("D")->As<Dict>()->Get("X"), Object(Ref{5, 0}));
  EXPECT_TRUE(p.Get("D")->As<Dict>()->Get("Y")->IsNull());
  EXPECT_EQ(*p.Get("R"), Object(Ref{4, 0}));

  // And back: every value reads as it was written.
  auto again = Read((*doc)->Write().value());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*(*again)->Page(1).value().Own, p);
  for (double v : {1e-7, 123456789012345678.0, -0.0, 0.1, 1e300}) {
    auto n = detail::NumberOf(detail::FormatReal(v));
    ASSERT_TRUE(n && n->Is<double>()) << detail::FormatReal(v);
    EXPECT_EQ(*n->As<double>(), v) << detail::FormatReal(v);
  }
}

// Streams: /Length direct, by reference, wrong, missing, or a reference to the stream itself.
TEST(PdffileReadTest, FindsEveryStreamsEnd) {
  std::string data = "BT (endstrea) Tj ET";
  struct Row {
    const char* name;
    std::string head;
  } rows[] = {{"direct", fmt::format("<</Length {}>>", data.size())},
              {"reference", "<</Length 5 0 R>>"},
              {"wrong", "<</Length 3>>"},
              {"too long", "<</Length 999999>>"},
              {"missing", "<<>>"},
              {"itself", "<</Length 4 0 R>>"},
              {"loop", "<</Length 6 0 R>>"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto doc = Read(File({{1, "<</Type/Catalog/Pages 2 0 R>>"},
                          {2, "<</Type/Pages/Kids[3 0 R]/Count 1/MediaBox[0 0 10 10]>>"},
                          {3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>"},
                          {4, r.head + "\nstream\r\n" + data + "\r\nendstream"},
                          {5, fmt::format("{}", data.size())},
                          {6, "<</Length 4 0 R>>\nstream\nx\nendstream"}},
                         "<<{size}/Root 1 0 R>>"));
    ASSERT_TRUE(doc.has_value()) << doc.error().Message();
    const Stream* s = (*doc)->Get(Ref{4, 0})->As<Stream>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Data, data);
    EXPECT_EQ(*s->Head.Get("Length"), Object(int64_t(data.size())));
  }
}

// What qpdf cannot make: a damaged file with neither a table nor a trailer, whose catalog is
// found among its objects, and an update that adds an object stream by an xref stream.
TEST(PdffileReadTest, RebuildsADamagedFile) {
  std::string whole = testpdf::OnePage();
  std::string cut = whole.substr(0, whole.find("xref"));
  auto doc = Read(cut);
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  EXPECT_TRUE((*doc)->Rebuilt());
  EXPECT_EQ(*(*doc)->Trailer().Get("Root"), Object(Ref{1, 0}));
  EXPECT_EQ((*doc)->PageCount().value(), 1);

  // An object written twice: the later one counts, as in an update.
  auto twice = Read(cut + "3 0 obj <</Type/Page/Parent 2 0 R/Rotate 90>> endobj\n");
  ASSERT_TRUE(twice.has_value());
  EXPECT_EQ((*twice)->Page(1).value().Attrs.Rotate, 90);

  auto hybrid = Read(testpdf::Fixture("hybrid.pdf"));
  ASSERT_TRUE(hybrid.has_value());
  EXPECT_FALSE((*hybrid)->Rebuilt());
  auto info = (*hybrid)->ResolveDict(*(*hybrid)->Trailer().Get("Info")).value();
  EXPECT_EQ(*info->Get("Title"), Object(String{"Updated through an object stream"}));
  for (const char* name : {"broken-offsets.pdf", "no-xref.pdf"}) {
    auto d = Read(testpdf::Fixture(name));
    ASSERT_TRUE(d.has_value()) << name;
    EXPECT_TRUE((*d)->Rebuilt()) << name;
    EXPECT_EQ((*d)->PageCount().value(), 5) << name;
  }
}

std::string xrefStreamFile(std::string_view w, std::string_view index, std::string_view size) {
  std::string head = testpdf::OnePage();
  head = head.substr(0, head.find("xref"));
  std::string rows(3, '\0');
  size_t at = head.size();
  std::string obj = fmt::format("9 0 obj\n{}\nendobj\n",
                                testpdf::Stream(fmt::format("/Type/XRef/Root 1 0 R/W{}/Index{}/Size {}", w, index, size), rows));
  return head + obj + fmt::format("startxref\n{}\n%%EOF\n", at);
}

// Bounds of hostile files: each one reads within its bounds (by a scan when its cross-reference
// data is unusable) or fails with an error.
TEST(PdffileReadTest, HostileFilesAreBounded) {
  std::string deep = std::string(5000, '[') + std::string(5000, ']');
  auto nested = Read(testpdf::OnePage("/Deep " + deep));
  ASSERT_TRUE(nested.has_value());
  EXPECT_TRUE((*nested)->Get(Ref{3, 0})->IsNull());  // the object that nests too deep is null

  // Page trees that loop through /Kids and back through /Parent.
  auto loop = Read(File({{1, "<</Type/Catalog/Pages 2 0 R>>"},
                         {2, "<</Type/Pages/Kids[3 0 R 2 0 R 4 0 R]/Count 9/MediaBox[0 0 1 1]/Parent 4 0 R>>"},
                         {3, "<</Type/Page/Parent 2 0 R>>"},
                         {4, "<</Type/Pages/Kids[2 0 R 3 0 R]/Parent 2 0 R>>"}},
                        "<<{size}/Root 1 0 R>>"));
  ASSERT_TRUE(loop.has_value());
  EXPECT_EQ((*loop)->PageCount().value(), 1);

  // Sections whose /Prev lead back to themselves.
  std::string one = testpdf::OnePage();
  size_t at = one.find("xref");
  std::string prevLoop = one.substr(0, one.find("trailer")) +
                         fmt::format("trailer\n<</Size 4/Root 1 0 R/Prev {}>>\nstartxref\n{}\n%%EOF\n", at, at);
  auto prev = Read(prevLoop);
  ASSERT_TRUE(prev.has_value());
  EXPECT_FALSE((*prev)->Rebuilt());

  // Fields too wide, ranges past the largest number, a /Size past it: read by a scan.
  for (auto [w, index, size] : {std::tuple{"[1 9 1]", "[0 1]", "1"}, {"[1 2 1]", "[9223372036854775000 10]", "1"},
                                {"[1 2 1]", "[0 1]", "99999999999999"}, {"[0 0 0]", "[0 1]", "1"}}) {
    auto d = Read(xrefStreamFile(w, index, size));
    ASSERT_TRUE(d.has_value()) << w << index << size;
    EXPECT_TRUE((*d)->Rebuilt()) << w << index << size;
    EXPECT_EQ((*d)->AddStream("").value(), Object(Ref{4, 0}));
  }
  // A /Length that refers to itself, to a reference of itself and to the stream: the stream
  // ends where "endstream" is.
  for (const char* length : {"4 0 R", "5 0 R", "3 0 R"}) {
    auto d = Read(File({{1, "<</Type/Catalog/Pages 2 0 R>>"}, {2, "<</Type/Pages/Kids[]>>"},
                        {3, "<</Length 4 0 R>>\nstream\nabc\nendstream"},
                        {4, length}, {5, "4 0 R"}},
                       "<<{size}/Root 1 0 R>>"));
    ASSERT_TRUE(d.has_value()) << length;
    const Object* s = (*d)->Get(Ref{3, 0});
    ASSERT_TRUE(s && s->Is<Stream>()) << length;
    EXPECT_EQ(s->As<Stream>()->Data, "abc") << length;
  }
  auto bigSize = Read(File({{1, "<</Type/Catalog/Pages 2 0 R>>"}, {2, "<</Type/Pages/Kids[]>>"}},
                           "<</Size 9223372036854775807/Root 1 0 R>>"));
  ASSERT_TRUE(bigSize.has_value());
  EXPECT_EQ((*bigSize)->AddStream("").value(), Object(Ref{3, 0}));
}

TEST(PdffileReadTest, LimitsHold) {
  // An object stream that inflates past a stream's bound, and two that pass the whole bound.
  std::string zeros = testpdf::Deflated(std::string(600'000, ' '));
  std::map<int64_t, std::string> objs{{1, "<</Type/Catalog/Pages 2 0 R>>"}, {2, "<</Type/Pages/Kids[]>>"},
                                      {5, testpdf::Stream("/Type/ObjStm/N 0/First 0/Filter/FlateDecode", zeros)},
                                      {6, testpdf::Stream("/Type/ObjStm/N 0/First 0/Filter/FlateDecode", zeros)}};
  std::string file = File(objs, "<<{size}/Root 1 0 R>>");
  ASSERT_TRUE(Read(file).has_value());
  struct Row {
    Limits limits;
    std::string message;
  } rows[] = {
      {{.MaxStreamBytes = 500'000}, "pdffile: a stream inflates to more than 500000 bytes"},
      {{.MaxInflatedBytes = 1'000'000}, "pdffile: a stream inflates to more than 400000 bytes"},
      {{.MaxObjects = 3}, "pdffile: more than 3 objects"},
  };
  for (const Row& r : rows) {
    auto d = Read(file, r.limits);
    ASSERT_FALSE(d.has_value()) << r.message;
    EXPECT_EQ(d.error().Message(), r.message);
  }
  auto notPDF = Read("GIF89a");
  ASSERT_FALSE(notPDF.has_value());
  EXPECT_EQ(notPDF.error().Message(), "pdffile: not a PDF file");
  auto noCatalog = Read("%PDF-1.4\n1 0 obj <<>> endobj\n");
  ASSERT_FALSE(noCatalog.has_value());
  EXPECT_EQ(noCatalog.error().Message(), "pdffile: the document has no catalog");
}

}  // namespace
}  // namespace plenith::pdffile
