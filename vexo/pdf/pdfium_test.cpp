// The PDFium back end against a fake library beside the test program that exports the 27
// functions and answers from a script: the calls and their arguments, the text and link rules,
// the rotation table, the search for the library and its loading.
#include <gtest/gtest.h>

#include <filesystem>

#include "vexo/base/env.h"
#include "vexo/base/fspath.h"
#include "vexo/pdf/internal.h"
#include "vexo/pdf/pdf.h"
#include "vexo/pdf/testdata/fake_pdfium.h"

namespace vexo::pdf {
namespace {

using detail::pdfiumLib;

// Gives the absolute path of a library in the test program's own folder. It must be absolute,
// because bind refuses a bare name. The stem is used as it stands, with no "lib" put before it on
// other systems than Windows.
std::string besideTest(const std::string& stem) {
  auto exe = base::ExecutablePath();
  EXPECT_TRUE(exe);
#ifdef _WIN32
  const char* suffix = ".dll";
#else
  const char* suffix = ".so";
#endif
  return base::PathUTF8(base::FSPath(*exe).parent_path() / (stem + suffix));
}

// The library is bound once for the whole suite, while the script it answers from is reset before
// each test. Tests set fields of fake_, call the back end, then read back from the same struct
// what the calls recorded.
class PDFium : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto lib = pdfiumLib::bind(besideTest("fake_pdfium"));
    ASSERT_TRUE(lib) << lib.error().Message();
    lib_ = lib->release();
    // A second load of the same path gives the instance already in the process, so the state
    // fetched here is the one that the functions bound in lib_ read and write. Both owners are
    // released and not deleted, which keeps the code and the state mapped for every later test.
    auto h = detail::nativeLibrary::load(besideTest("fake_pdfium"));
    ASSERT_TRUE(h);
    auto stateOf = reinterpret_cast<fakePdfium* (*)()>((*h)->symbol("fakePdfiumState"));
    fake_ = stateOf();
    stateLib_ = h->release();
  }

  void SetUp() override {
    // Null when the suite's set-up stopped early. A fatal failure here also keeps the test's body
    // from running, so the bodies use fake_ unchecked.
    ASSERT_TRUE(fake_);
    *fake_ = fakePdfium{};
  }

  // Opens a document through the fake, with the opener replaced only until this function returns.
  // Whatever the fake must answer at opening, such as the page count, has to be set before the
  // call. A failure is recorded and gives null, so callers assert on the result before using it.
  std::shared_ptr<Document> open() {
    detail::pdfiumLib* lib = lib_;
    scopedOpener o([lib](std::string_view d) { return detail::openPDFiumWith(*lib, d); });
    auto d = Open("%PDF-1.7");
    EXPECT_TRUE(d) << d.error().Message();
    return d ? *d : nullptr;
  }

  // Static because GoogleTest makes a new fixture object for each test, while the library and its
  // state are shared by them all.
  static inline pdfiumLib* lib_ = nullptr;
  static inline detail::nativeLibrary* stateLib_ = nullptr;
  static inline fakePdfium* fake_ = nullptr;
};

TEST_F(PDFium, OpeningFailures) {
  scopedOpener o([](std::string_view d) { return detail::openPDFiumWith(*lib_, d); });
  fake_->loadFails = 1;
  EXPECT_TRUE(Open("%PDF-1.7").error().SameAs(ErrNotPDF));
  *fake_ = {};
  fake_->pageCount = 3;
  // Here the document itself loads and the failure comes later, at a page's size, so the handle
  // has to be closed on the way out: hence one close below. A negative page count takes the same
  // path.
  fake_->sizeFails = 1;
  EXPECT_TRUE(Open("%PDF-1.7").error().SameAs(ErrNotPDF));
  EXPECT_EQ(fake_->docCloses, 1);
  *fake_ = {};
  fake_->pageCount = -3;
  EXPECT_TRUE(Open("%PDF-1.7").error().SameAs(ErrNotPDF));
  EXPECT_EQ(fake_->docCloses, 1);
}

TEST_F(PDFium, RendersStraightIntoTheImageAtItsPlaceOnThePage) {
  fake_->width = 100;
  fake_->height = 50;
  auto d = open();
  ASSERT_TRUE(d);
  // The page of 100 x 50 is 200 x 100 pixels at scale 2. The rectangle holds minimum and maximum
  // corners, so it covers 60 - 10 = 50 by 40 - 20 = 20 pixels, and a row takes 50 * 4 = 200 bytes.
  auto img = d->Render(0, 2, {10, 20, 60, 40});
  ASSERT_TRUE(img) << img.error().Message();
  EXPECT_EQ(fake_->bitmapW, 50);
  EXPECT_EQ(fake_->bitmapH, 20);
  EXPECT_EQ(fake_->bitmapFormat, 4);
  EXPECT_EQ(fake_->bitmapStride, 200);
  EXPECT_EQ(fake_->fillColor, 0xFFFFFFFFu);
  // The whole page is drawn at its full size but shifted by minus the rectangle's corner, so that
  // page pixel (10, 20) lands on pixel (0, 0) of the bitmap.
  EXPECT_EQ(fake_->startX, -10);
  EXPECT_EQ(fake_->startY, -20);
  EXPECT_EQ(fake_->sizeX, 200);
  EXPECT_EQ(fake_->sizeY, 100);
  EXPECT_EQ(fake_->rotate, 0);
  EXPECT_EQ(fake_->flags, 0x11);
  ASSERT_EQ(img->Width, 50);
  // The fake writes each pixel's place on the page: the image begins at (10, 20).
  EXPECT_EQ(img->Pix[0], 10);
  EXPECT_EQ(img->Pix[1], 20);
  // The last pixel, row 19 and column 49, lies at x = 10 + 49 = 59 on the page. A wrong stride or
  // shift would show here even if the first pixel were right.
  EXPECT_EQ(img->Pix[img->Stride * 19 + 49 * 4], 59);
  EXPECT_EQ(fake_->pageLoads, fake_->pageCloses);
  // With no bitmap the render fails, yet the page loaded for it must still be closed.
  fake_->bitmapNull = 1;
  EXPECT_TRUE(d->Render(0, 1, {}).error().SameAs(ErrNotPDF));
  EXPECT_EQ(fake_->pageLoads, fake_->pageCloses);
}

// Corners are in page space, where y grows upwards, and come as left, bottom, right, top; the
// struct declares top before right, so the fields are named.
fakeChar ch(uint32_t unit, float l = 10, float b = 20, float r = 16, float t = 30) {
  return {.unit = unit, .left = l, .top = t, .right = r, .bottom = b};
}

TEST_F(PDFium, TextRules) {
  // Measured from the top of the page: y is 792 - 30 = 762, the width 16 - 10 = 6 and the height
  // 30 - 20 = 10.
  const Rect box{10, 762, 6, 10};  // of ch's default corners on an unturned 612 x 792 page
  struct row {
    const char* name;
    std::vector<fakeChar> chars;
    std::u32string want;
    // One entry for each rune of want, not for each scripted character; false expects the empty
    // Rect.
    std::vector<bool> boxed;
  };
  // This one and noBox keep ch's ordinary corners, so an empty box in the result can only come
  // from the flag.
  fakeChar generated = ch(' ');
  generated.generated = 1;
  fakeChar noBox = ch('n');
  noBox.boxOK = 0;
  fakeChar flat = ch('f', 10, 20, 10, 30);
  // In the pair, 0xD83D gives 0x3D and 0xDE00 gives 0x200, so the rune is 0x10000 + 0x3D * 0x400 +
  // 0x200 = 0x1F600. Its second half has other corners, which shows that the rune takes the first
  // half's box.
  const row rows[] = {
      {"CR LF is one line feed", {ch('a'), ch(13), ch(10), ch('b')}, U"a\nb", {1, 0, 1}},
      {"a lone CR is a line feed", {ch('a'), ch(13), ch('b')}, U"a\nb", {1, 0, 1}},
      {"a CR last", {ch('a'), ch(13)}, U"a\n", {1, 0}},
      {"a surrogate pair is one rune", {ch(0xD83D), ch(0xDE00, 0, 0, 1, 1)}, U"\U0001F600", {1}},
      {"a lone high surrogate", {ch(0xD83D), ch('a')}, U"\uFFFDa", {1, 1}},
      {"a lone low surrogate", {ch(0xDE00)}, U"\uFFFD", {1}},
      {"a high surrogate last", {ch('a'), ch(0xDBFF)}, U"a\uFFFD", {1, 1}},
      {"zero and past U+10FFFF", {ch(0), ch(0x110000)}, U"\uFFFD\uFFFD", {1, 1}},
      {"generated characters have no box", {ch('a'), generated, ch('b')}, U"a b", {1, 0, 1}},
      {"unreadable and empty boxes", {noBox, flat}, U"nf", {0, 0}},
  };
  auto d = open();
  ASSERT_TRUE(d);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // One document serves all the rows: the characters are rewritten after it was opened, and Text
    // must read them afresh on each call.
    fake_->charCount = static_cast<int>(r.chars.size());
    std::copy(r.chars.begin(), r.chars.end(), fake_->chars);
    auto t = d->Text(0);
    ASSERT_TRUE(t);
    EXPECT_EQ(std::u32string(t->Runes.begin(), t->Runes.end()), r.want);
    ASSERT_EQ(t->Boxes.size(), r.boxed.size());
    for (size_t i = 0; i < r.boxed.size(); i++)
      EXPECT_EQ(t->Boxes[i], r.boxed[i] ? box : Rect{}) << i;
  }
  // A negative count means a page without text, not an error, and so does a null text page even
  // when characters are scripted.
  fake_->charCount = -4;
  auto t = d->Text(0);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Runes.empty() && t->Boxes.empty());
  fake_->charCount = 2;
  fake_->textNull = 1;
  t = d->Text(0);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Runes.empty() && t->Boxes.empty());
  EXPECT_EQ(fake_->pageLoads, fake_->pageCloses);
}

TEST_F(PDFium, BoxesTurnWithThePage) {
  struct row {
    int turns;
    float boxLeft, boxBottom;
    Rect want;
  };
  // A character from (10, 20) to (30, 50) of a 612 x 792 box.
  const row rows[] = {
      {0, 0, 0, {10, 742, 20, 30}},   {1, 0, 0, {20, 10, 30, 20}},
      {2, 0, 0, {582, 20, 20, 30}},   {3, 0, 0, {742, 582, 30, 20}},
      {-1, 0, 0, {742, 582, 30, 20}}, {5, 0, 0, {20, 10, 30, 20}},
      // The box's own corner is the origin.
      {0, 100, 200, {10, 742, 20, 30}},
  };
  // Unturned, y is 792 - 50 = 742. One turn makes the distance from the bottom, 20, the new x and
  // swaps width and height. Two turns give x = 612 - 30 = 582; three give x = 792 - 50 = 742 and y
  // = 582. Turns count modulo 4, so -1 equals 3 and 5 equals 1.
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.turns << " " << r.boxLeft);
    fake_->rotation = r.turns;
    fake_->boxLeft = r.boxLeft;
    fake_->boxBottom = r.boxBottom;
    fake_->boxRight = r.boxLeft + 612;
    fake_->boxTop = r.boxBottom + 792;
    fake_->charCount = 1;
    // The character and the link move with the box's corner, so the expected rectangle stays the
    // same wherever the box begins. Both cover the same area, and text and links must map it
    // alike.
    fake_->chars[0] = ch('x', r.boxLeft + 10, r.boxBottom + 20, r.boxLeft + 30, r.boxBottom + 50);
    fake_->linkCount = 1;
    fake_->links[0] = {.hasAction = 1, .actionType = 3, .uriLength = 2, .uri = "u",
                       .left = r.boxLeft + 10, .top = r.boxBottom + 50,
                       .right = r.boxLeft + 30, .bottom = r.boxBottom + 20};
    auto d = open();
    ASSERT_TRUE(d);
    auto t = d->Text(0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Boxes[0], r.want);
    auto l = d->Links(0);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->size(), 1u);
    EXPECT_EQ((*l)[0].Rect, r.want);
  }
}

TEST_F(PDFium, LinkRules) {
  const std::string u65535(65535, 'u'), u65536(65536, 'v');
  struct row {
    const char* name;
    fakeLinkAnnot link;
    bool listed;
    std::string url;
    int64_t page;
  };
  // Keeps only a pointer into the string, which must therefore live until Links has been called.
  // The length counts the terminating zero, so "x" has length 2.
  auto uri = [](const std::string& s, unsigned long len) {
    return fakeLinkAnnot{.hasAction = 1, .actionType = 3, .uriLength = len, .uri = s.c_str(),
                         .top = 10, .right = 10};
  };
  const std::string x = std::string("x") + '\0', zeros = std::string("ab") + '\0' + '\0';
  const std::string nul(1, '\0');
  auto withRect = [](fakeLinkAnnot a) {
    a.right = 10;
    a.top = 10;
    return a;
  };
  // The document has 4 pages, so destination 3 is the last and 4 is past the end. The launch and
  // other-file rows carry a valid destination, so that only the kind of action can drop them.
  // Destination 0 without an action shows that the first page is not taken for none.
  const row rows[] = {
      {"go to a page", withRect({.hasAction = 1, .actionType = 1, .destPage = 3}), true, "", 3},
      {"go to nowhere", withRect({.hasAction = 1, .actionType = 1, .destPage = -1}), false, "", -1},
      {"go to past the end", withRect({.hasAction = 1, .actionType = 1, .destPage = 4}), false, "",
       -1},
      {"a web link", uri(x, 2), true, "x", -1},
      {"trailing zeros dropped", uri(zeros, 4), true, "ab", -1},
      {"a URI of the terminator only", uri(nul, 1), false, "", -1},
      {"a URI of 65,535 bytes", uri(u65535 + '\0', 65536), true, u65535, -1},
      {"a URI of 65,536 bytes", uri(u65536 + '\0', 65537), false, "", -1},
      {"launch", withRect({.hasAction = 1, .actionType = 2, .destPage = 1}), false, "", -1},
      {"another file", withRect({.hasAction = 1, .actionType = 4, .destPage = 1}), false, "", -1},
      {"no action, a destination", withRect({.destPage = 0}), true, "", 0},
      {"no action, no destination", withRect({}), false, "", -1},
      {"no rectangle", {.hasAction = 1, .actionType = 1, .destPage = 2, .rectOK = 0}, false, "", -1},
  };
  fake_->pageCount = 4;
  auto d = open();
  ASSERT_TRUE(d);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Held by the row's strings, which outlive the call.
    const std::string keep65535 = u65535 + '\0', keep65536 = u65536 + '\0';
    fakeLinkAnnot a = r.link;
    // The two long addresses were built as temporaries that ended with the table's initialiser.
    // The length tells which row this is, and the copy is pointed at a string that lives through
    // the call.
    if (a.uriLength == 65536) a.uri = keep65535.c_str();
    if (a.uriLength == 65537) a.uri = keep65536.c_str();
    fake_->linkCount = 1;
    fake_->links[0] = a;
    auto l = d->Links(0);
    ASSERT_TRUE(l);
    // A link that leads nowhere is left out altogether, not listed with page -1.
    ASSERT_EQ(l->size(), r.listed ? 1u : 0u);
    if (!r.listed) continue;
    EXPECT_EQ((*l)[0].URL, r.url);
    EXPECT_EQ((*l)[0].Page, r.page);
    EXPECT_EQ((*l)[0].Rect, (Rect{0, 782, 10, 10}));
  }
  EXPECT_EQ(fake_->pageLoads, fake_->pageCloses);
}

TEST(PDFiumLoading, AMissingFunctionLeavesNoLibraryLoaded) {
  const std::string path = besideTest("fake_pdfium_incomplete");
  // Makes sure the file is there, so that the failure below comes from the function it lacks and
  // not from a wrong path.
  ASSERT_TRUE(detail::regularFile(path));
  auto lib = pdfiumLib::bind(path);
  ASSERT_FALSE(lib);
  EXPECT_TRUE(lib.error().SameAs(ErrNoEngine));
  EXPECT_FALSE(detail::libraryLoaded(path));
  // Nor a name that is not absolute, which the system would look up in its own places.
  EXPECT_TRUE(pdfiumLib::bind("fake_pdfium_incomplete").error().SameAs(ErrNoEngine));
}

TEST(PDFiumLoading, TheSearch) {
#ifdef _WIN32
  const std::string root = "C:\\", sep = "\\";
#else
  const std::string root = "/", sep = "/";
#endif
  const std::string exeDir = root + "prog", cache = root + "cache";
  const std::string digest(64, 'a');
  // The record names windows-amd64 on every system, so the search gives the same answers wherever
  // the test runs.
  const std::string record =
      R"({"libraries":[{"name":"pdfium","files":{"windows-amd64":{"sha256":")" + digest +
      R"("}}}]})";
  const std::string inExe = exeDir + sep + "pdfium.dll";
  const std::string inCache =
      cache + sep + "vexo" + sep + "natives" + sep + digest + sep + "pdfium.dll";
  struct row {
    const char* name;
    std::optional<std::string> env;
    std::vector<std::string> files;
    std::string record;
    std::string want;
  };
  // The first row's library is not among its files, which shows that an absolute VEXO_PDFIUM is
  // returned without asking isFile. An empty want means that nothing was found. In the last row
  // both spellings of the working directory's copy exist, and neither may be chosen.
  const row rows[] = {
      {"an absolute VEXO_PDFIUM, unchecked", root + "x" + sep + "p.dll", {inExe}, record,
       root + "x" + sep + "p.dll"},
      {"a relative VEXO_PDFIUM is not taken", "pdfium.dll", {inExe}, record, inExe},
      {"an empty VEXO_PDFIUM", "", {inExe}, record, inExe},
      {"beside the program first", std::nullopt, {inExe, inCache}, record, inExe},
      {"then the cache folder named by the digest", std::nullopt, {inCache}, record, inCache},
      {"no digest, no cache folder", std::nullopt, {inCache}, R"({"libraries":[]})", ""},
      {"never the working directory", std::nullopt,
       {base::PathUTF8(std::filesystem::current_path() / "resources" / "pdfium.dll"),
        "resources" + sep + "pdfium.dll"},
       record, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    detail::pdfiumPlaces p;
    p.env = r.env;
    p.executable = exeDir + sep + "vellumor.exe";
    p.cacheDir = cache;
    p.record = r.record;
    // Stands in for the disk: only the row's files exist, and they are compared as exact strings,
    // so the search must build its paths with the system's separator.
    p.isFile = [&](const std::string& f) {
      return std::find(r.files.begin(), r.files.end(), f) != r.files.end();
    };
    EXPECT_EQ(base::FSPath(detail::pdfiumPath(p)), base::FSPath(r.want));
  }
}

TEST(PDFiumLoading, TheRecordsDigest) {
  EXPECT_EQ(detail::recordDigest("not json"), "");
  EXPECT_EQ(detail::recordDigest(R"({"libraries":[]})"), "");
  EXPECT_EQ(detail::recordDigest(R"({"libraries":[{"files":{"windows-386":{"sha256":"ab"}}}]})"),
            "");
  EXPECT_EQ(detail::recordDigest(R"({"libraries":[{"files":{"windows-amd64":{"sha256":""}}}]})"),
            "");
  // A later library without a digest must not wipe out the one already found.
  EXPECT_EQ(detail::recordDigest(
                R"({"libraries":[{"files":{"windows-amd64":{"sha256":"0f"}}},{"files":{}}]})"),
            "0f");
  // The record the program carries parses.
  EXPECT_TRUE(detail::recordDigest(detail::kNativeLibraries).empty());
}

// Run by itself with VEXO_PDFIUM naming the fake, or from a folder where the fake lies beside the
// program as pdfium.dll: the process finds and binds it once and initialises it once however
// many documents open.
TEST(PDFiumProcess, LoadedAndInitialisedOnce) {
  std::optional<std::string> path = base::LookupEnv("VEXO_PDFIUM");
  // Only tells this test which file to look into afterwards; the opener below makes its own
  // search.
  if (base::LookupEnv("VEXO_PDFIUM_BESIDE"))
    path = base::PathUTF8(base::FSPath(*base::ExecutablePath()).parent_path() / "pdfium.dll");
  if (!path || path->find("pdfium") == std::string::npos)
    GTEST_SKIP() << "runs as its own test, with the fake library named or beside the program";
  scopedOpener o(detail::openPDFium);
  auto a = Open("%PDF-1.4");
  auto b = Open("%PDF-1.4");
  ASSERT_TRUE(a && b);
  // Loaded after the documents were opened, and from the path the opener should have used, so the
  // counters are those of the instance that served them: one initialisation, two document loads.
  auto h = detail::nativeLibrary::load(*path);
  ASSERT_TRUE(h);
  auto* state = reinterpret_cast<fakePdfium* (*)()>((*h)->symbol("fakePdfiumState"))();
  EXPECT_EQ(state->inits, 1);
  EXPECT_EQ(state->loads, 2);
}

}  // namespace
}  // namespace vexo::pdf
