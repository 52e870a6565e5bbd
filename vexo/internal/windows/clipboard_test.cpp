// The data object, and the clipboard against the system's under Wine, with a second program
// (cliphelper) on the same desktop.
#include <ole2.h>

#include <fstream>
#include <sstream>

#include "vexo/base/clock.h"
#include "vexo/base/scope.h"
#include "vexo/internal/windows/otherprogram_test.h"

namespace vexo::windows::detail {
namespace {

// A 2 × 2 picture as PNG.
std::string testPNG() {
  // Red and green above blue and a near-black, all opaque. The four pixels differ, so swapped rows
  // or channels show up when Pix is compared.
  image::RGBA img{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}, false};
  return image::EncodePNG(img).value();
}

// The tests share one process and one system clipboard, so object counts are compared with the
// baselines and each test ends with Close.
class ClipboardTest : public OtherProgramTest {
 protected:
  void SetUp() override {
    OtherProgramTest::SetUp();
    // A test before may rightly have left its copy on the clipboard (a menu's Copy does): counts
    // are taken from what is alive now.
    baseline = liveOleObjects();
    dataBaseline = liveDataObjects().size();
  }
  void TearDown() override {
    // What a test left on the clipboard must not reach the next one's counts.
    clip().Close();
    OtherProgramTest::TearDown();
  }

  platform::Clipboard& clip() { return backend->Clipboard(); }

  // Counts data objects and enumerators alike; dataBaseline below counts data objects only.
  int64_t baseline = 0;
  size_t dataBaseline = 0;
};

// ----- The data object -----

FORMATETC request(uint16_t id, DWORD tymed) {
  // An lindex of -1 asks for the whole content, and the null target device for no particular one.
  return FORMATETC{id, nullptr, DVASPECT_CONTENT, -1, tymed};
}

// Consumes the medium: it is released here, so a second look needs another GetData. A block that
// cannot be read gives "?", which no expectation here matches.
std::string mediumBytes(STGMEDIUM& m) {
  std::string out;
  if (m.tymed == TYMED_HGLOBAL) {
    out = globalBytes(m.hGlobal, "test").value_or("?");
  } else if (m.tymed == TYMED_ISTREAM) {
    LARGE_INTEGER zero{};
    // The data object hands out streams positioned at their end, so reading without this would
    // give nothing.
    m.pstm->Seek(zero, STREAM_SEEK_SET, nullptr);
    out = readStream(m.pstm);
  }
  ReleaseStgMedium(&m);
  return out;
}

TEST_F(ClipboardTest, DataObjectAnswersOnlyItsInterfaces) {
  DataObject* o = newTransferData(transfer::TextData("abc"), "", false).value();
  EXPECT_EQ(liveOleObjects(), baseline + 1);
  for (const GUID& iid : {IID_IUnknown, IID_IDataObject}) {
    void* p = nullptr;
    EXPECT_EQ(o->QueryInterface(iid, &p), S_OK);
    EXPECT_EQ(p, static_cast<IDataObject*>(o));
    // QueryInterface added a reference; giving it back leaves the one from newTransferData.
    EXPECT_EQ(o->Release(), 1u);
  }
  for (const GUID& iid : {IID_IDropSource, IID_IDropTarget, IID_IEnumFORMATETC, IID_IStream}) {
    // Starts out non-null, so the check below sees that a refusal really clears it, as COM
    // demands.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(o->QueryInterface(iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }

  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(o->EnumFormatEtc(DATADIR_SET, &e), E_NOTIMPL);
  EXPECT_EQ(e, nullptr);
  ASSERT_EQ(o->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  void* p = nullptr;
  EXPECT_EQ(e->QueryInterface(IID_IEnumFORMATETC, &p), S_OK);
  EXPECT_EQ(e->Release(), 1u);
  EXPECT_EQ(e->QueryInterface(IID_IDataObject, &p), E_NOINTERFACE);
  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  // The data object, its enumerator and the clone.
  EXPECT_EQ(liveOleObjects(), baseline + 3);
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(e->Release(), 0u);

  bool released = false;
  // Set by hand here, where WriteData would do it; the last Release must run it and take the
  // object off the live list.
  o->onRelease = [&] { released = true; };
  EXPECT_EQ(liveDataObjects().size(), dataBaseline + 1);
  EXPECT_EQ(o->Release(), 0u);
  EXPECT_TRUE(released);
  EXPECT_EQ(liveDataObjects().size(), dataBaseline);
  EXPECT_EQ(liveOleObjects(), baseline);
}

TEST_F(ClipboardTest, DataObjectMedia) {
  FormatNames& names = systemFormatNames();
  // Both entries are edge cases: a text without characters, and bytes named PNG that cannot be
  // decoded.
  transfer::Data data = transfer::New({transfer::NewItem(
      {transfer::Bytes(transfer::Format::Text, ""),
       transfer::Bytes(transfer::Format("image/png"), "not a png")})});
  DataObject* o = newTransferData(data, "", true).value();
  uint16_t text = names.Register("text/plain");

  // A consumer that allows a stream gets one, its position at the end.
  FORMATETC both = request(cfUnicodeText, TYMED_HGLOBAL | TYMED_ISTREAM);
  STGMEDIUM m{};
  ASSERT_EQ(o->GetData(&both, &m), S_OK);
  ASSERT_EQ(m.tymed, static_cast<DWORD>(TYMED_ISTREAM));
  // Read from where the stream stands, at its end. mediumBytes then seeks back and finds the two
  // zero bytes that end an empty UTF-16 text.
  EXPECT_EQ(readStream(m.pstm), "");
  EXPECT_EQ(mediumBytes(m), std::string(2, '\0'));

  // Empty data as global memory: still one byte.
  FORMATETC global = request(text, TYMED_HGLOBAL);
  ASSERT_EQ(o->GetData(&global, &m), S_OK);
  EXPECT_EQ(GlobalSize(m.hGlobal), 1u);
  ReleaseStgMedium(&m);

  // Three ways to miss: the wrong aspect, a medium that is not offered and a format that is not
  // there. GetData and QueryGetData must agree on each.
  FORMATETC wrongAspect = global;
  wrongAspect.dwAspect = DVASPECT_ICON;
  FORMATETC file = request(text, TYMED_FILE);
  FORMATETC absent = request(cfHDrop, TYMED_HGLOBAL);
  for (FORMATETC* f : {&wrongAspect, &file, &absent}) {
    EXPECT_EQ(o->GetData(f, &m), DV_E_FORMATETC);
    EXPECT_EQ(o->QueryGetData(f), DV_E_FORMATETC);
  }

  // A failing producer: E_FAIL, its error kept, the other formats still served.
  FORMATETC dib = request(cfDIB, TYMED_HGLOBAL);
  // The bitmap has to be made from the PNG, which does not decode. The PNG bytes themselves need
  // no conversion and are served below.
  EXPECT_EQ(o->GetData(&dib, &m), E_FAIL);
  ASSERT_TRUE(o->err.has_value());
  FORMATETC png = request(names.PNG, TYMED_HGLOBAL);
  ASSERT_EQ(o->GetData(&png, &m), S_OK);
  EXPECT_EQ(mediumBytes(m), "not a png");

  // SetData of a format not yet offered: listed as global memory only.
  uint16_t own = names.Register("application/x-vexo-test-extra");
  FORMATETC extra = request(own, TYMED_HGLOBAL);
  STGMEDIUM given{};
  given.tymed = TYMED_HGLOBAL;
  given.hGlobal = dataGlobal("xyz");
  // TRUE hands the medium over to the object, so the test does not release it.
  ASSERT_EQ(o->SetData(&extra, &given, TRUE), S_OK);
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(o->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  std::vector<FORMATETC> records(64);
  ULONG fetched = 0;
  // More records are asked for than exist, hence S_FALSE, with fetched giving the real number.
  EXPECT_EQ(e->Next(64, records.data(), &fetched), S_FALSE);
  e->Release();
  ASSERT_EQ(fetched, o->formats.size());
  // The format added by SetData comes last, after those of the producers.
  EXPECT_EQ(records[fetched - 1].cfFormat, own);
  EXPECT_EQ(records[fetched - 1].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  EXPECT_EQ(records[0].tymed, static_cast<DWORD>(TYMED_HGLOBAL | TYMED_ISTREAM));
  // A stored block is not turned into a stream, unlike the produced formats.
  FORMATETC extraStream = request(own, TYMED_ISTREAM);
  EXPECT_EQ(o->GetData(&extraStream, &m), DV_E_FORMATETC);

  // Producers emptied: only the stored medium is served.
  o->dropProviders();
  EXPECT_EQ(o->GetData(&png, &m), DV_E_FORMATETC);
  EXPECT_EQ(o->QueryGetData(&png), DV_E_FORMATETC);
  EXPECT_EQ(o->QueryGetData(&extra), S_OK);
  ASSERT_EQ(o->GetData(&extra, &m), S_OK);
  EXPECT_EQ(mediumBytes(m), "xyz");
  EXPECT_EQ(o->Release(), 0u);
  EXPECT_EQ(liveOleObjects(), baseline);
}

TEST_F(ClipboardTest, EnumeratorNextAndSkip) {
  DataObject* o = newTransferData(transfer::TextData("a"), "", false).value();
  // Plain text yields two formats.
  ASSERT_EQ(o->formats.size(), 2u);
  o->formats.push_back(cfHDrop);  // three records
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(o->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC r[5];
  // A value no call here would return, so a count left unwritten shows.
  ULONG n = 9;
  EXPECT_EQ(e->Next(5, r, &n), S_FALSE);
  EXPECT_EQ(n, 3u);
  // At the end nothing is left: the count must be written as 0.
  EXPECT_EQ(e->Next(1, r, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(e->Reset(), S_OK);
  // Two of three are skipped, which leaves one; the next Skip(2) runs past the end and says so.
  EXPECT_EQ(e->Skip(2), S_OK);
  EXPECT_EQ(e->Skip(2), S_FALSE);
  e->Reset();
  // COM allows a null count when a single record is asked for.
  EXPECT_EQ(e->Next(1, r, nullptr), S_OK);
  EXPECT_EQ(r[0].cfFormat, o->formats[0]);
  e->Release();
  o->Release();
  EXPECT_EQ(liveOleObjects(), baseline);
}

// ----- The clipboard against another program -----

TEST_F(ClipboardTest, CopyHereReadThere) {
  std::string png = testPNG();
  transfer::Data data = transfer::New({transfer::NewItem(
      {transfer::Bytes(transfer::Format::Text, "h\xC3\xA9llo"),
       transfer::Bytes(transfer::Format("text/html"), "<b>x</b>"),
       transfer::Bytes(transfer::Format("image/png"), png)})});
  ASSERT_TRUE(clip().WriteData(data, nullptr));
  // The numbers are the system's format ids: 13 is CF_UNICODETEXT, 8 is CF_DIB, and 15 further
  // down is CF_HDROP.
  auto got = helperGet({"13", "HTML Format", "PNG", "8", "text/plain", "Vexo.Transfer.Length:text/plain"});
  ASSERT_TRUE(got["13"]);
  EXPECT_EQ(oleText(*got["13"]), "h\xC3\xA9llo");
  ASSERT_TRUE(got["HTML Format"]);
  EXPECT_EQ(htmlFragment(*got["HTML Format"]).value_or("?"), "<b>x</b>");
  ASSERT_TRUE(got["PNG"]);
  // Only the start is compared, since a global block may be longer than the data put in it.
  EXPECT_EQ(got["PNG"]->substr(0, png.size()), png);
  ASSERT_TRUE(got["8"]);
  auto img = dibToImage(*got["8"]);
  ASSERT_TRUE(img);
  // The bitmap was derived from the PNG, so both must give the same pixels.
  EXPECT_EQ(img->Pix, image::DecodePNG(png).value().Pix);
  ASSERT_TRUE(got["text/plain"]);
  ASSERT_TRUE(got["Vexo.Transfer.Length:text/plain"]);
  // The block under the MIME name may have extra bytes at its end as well; its companion holds the
  // length to cut it to.
  EXPECT_EQ(cutToCompanion(*got["text/plain"], *got["Vexo.Transfer.Length:text/plain"]),
            "h\xC3\xA9llo");

  ASSERT_TRUE(clip().WriteData(transfer::FileData({"C:\\a.txt", "C:\\b c.png"}).value(), nullptr));
  auto files = helperGet({"15"});
  ASSERT_TRUE(files["15"]);
  EXPECT_EQ(dropFilesPaths(*files["15"]), (std::vector<std::string>{"C:\\a.txt", "C:\\b c.png"}));
}

TEST_F(ClipboardTest, CopyThereReadHere) {
  std::string png = testPNG();
  image::RGBA img = image::DecodePNG(png).value();
  std::vector<std::string> paths = {"C:\\x.txt", "D:\\y z.png"};
  // The length companion is eight bytes, lowest first, here 3 against a block of six. The explicit
  // size of 8 keeps the zero bytes in the string.
  ASSERT_EQ(helper({"put", "13", hexOf(utf16Bytes("th\xC3\xA9re")), "HTML Format",
                    hexOf(htmlData("<i>y</i>")), "8", hexOf(imageToDIB(img)), "15",
                    hexOf(dropFiles(paths)), "application/x-vexo-test", hexOf("raw"),
                    "text/x-cut", hexOf("abcdef"), "Vexo.Transfer.Length:text/x-cut",
                    hexOf(std::string("\3\0\0\0\0\0\0\0", 8))}),
            0);
  EXPECT_EQ(clip().ReadText(), "th\xC3\xA9re");
  EXPECT_EQ(clip().ReadHTML(), "<i>y</i>");
  // Without "PNG" the picture comes from the bitmap.
  EXPECT_EQ(image::DecodePNG(clip().ReadImage()).value().Pix, img.Pix);
  auto formats = clip().AvailableFormats();
  // The one file block accounts for two of these, the file list and the URI list.
  for (std::string_view f : {"text/plain", "text/html", "image/png", "application/x-vexo-file-list",
                             "text/uri-list", "application/x-vexo-test"})
    EXPECT_NE(std::find(formats.begin(), formats.end(), f), formats.end()) << f;

  // The URI list is asked for twice on purpose: the repeat is passed over.
  auto data = clip().ReadData({transfer::Format::URIList, transfer::Format("application/x-vexo-test"),
                               transfer::Format::URIList});
  ASSERT_TRUE(data) << data.error().Message();
  EXPECT_EQ(data->Items().size(), 1u);
  // Backslashes become slashes, the space becomes %20, and CR LF stands between the entries but
  // not after the last.
  EXPECT_EQ(data->Read(transfer::Format::URIList).value(), "file:///C:/x.txt\r\nfile:///D:/y%20z.png");
  EXPECT_EQ(data->Read(transfer::Format("application/x-vexo-test")).value(), "raw");
  // A global block can be longer than what was written: the companion says how long.
  EXPECT_EQ(clip().ReadData({transfer::Format("text/x-cut")}).value().Read(transfer::Format("text/x-cut")).value(),
            "abc");
  auto missing = clip().ReadData({transfer::Format("application/x-absent")});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), transfer::ErrUnavailable()));

  // "PNG" wins over the bitmap.
  ASSERT_EQ(helper({"put", "8", hexOf(imageToDIB(img)), "PNG", hexOf(png)}), 0);
  EXPECT_EQ(clip().ReadImage(), png);
}

TEST_F(ClipboardTest, OwnDataIsReadWithoutTheSystem) {
  int released = 0;
  // Both items hold text, yet the list of formats below names it once.
  transfer::Data two = transfer::New(
      {transfer::NewItem({transfer::Bytes(transfer::Format::Text, "one"),
                          transfer::Bytes(transfer::Format("application/x-plenith-blocks+json"), "{}")}),
       transfer::NewItem({transfer::Bytes(transfer::Format::Text, "two")})});
  ASSERT_TRUE(clip().WriteData(two, [&] { ++released; }));
  // Another program keeps the clipboard open: the program's own data needs no system.
  HANDLE holder = holdClipboard(3000);
  EXPECT_EQ(clip().AvailableFormats(),
            (std::vector<std::string>{"text/plain", "application/x-plenith-blocks+json"}));
  auto read = clip().ReadData({});
  ASSERT_TRUE(read);
  // The program's own data keeps its two items. Read back through the system it would be one, as
  // with the other program's text at the end of the test.
  EXPECT_EQ(read->Items().size(), 2u);
  EXPECT_EQ(finish(holder), 0);
  // Reading its own data, even in full, does not give it up.
  EXPECT_EQ(released, 0);

  // Another program copies: the data leaves, its callback runs once, the system answers.
  ASSERT_EQ(helper({"put", "13", hexOf(utf16Bytes("theirs"))}), 0);
  // The loss of the clipboard reaches this process through window messages, so both conditions are
  // pumped for and not checked once.
  EXPECT_TRUE(pump([&] { return clip().Formats() == std::vector<transfer::Format>{transfer::Format::Text}; }));
  EXPECT_TRUE(pump([&] { return released == 1; }));
  auto theirs = clip().ReadData({});
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->Items().size(), 1u);
  EXPECT_EQ(theirs->Read(transfer::Format::Text).value(), "theirs");
}

TEST_F(ClipboardTest, WritesRefuseReservedNamesAndReportFailures) {
  ASSERT_TRUE(clip().WriteText("kept"));
  // Names that belong to OLE or to the program's own bookkeeping.
  for (std::string_view name : {"application/x-vexo-drag-session", "DataObject", "Ole Private Data",
                                "Vexo.Transfer.Length:x"}) {
    auto r = clip().WriteData(
        transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format(std::string(name)), "x")})}),
        nullptr);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().Message(), "vexo: clipboard cannot contain native ownership metadata");
  }
  auto notPNG = clip().WriteImage("not a png");
  EXPECT_FALSE(notPNG);
  // Neither the four refused names nor the broken picture has touched what was there before.
  EXPECT_EQ(clip().ReadText(), "kept");

  ASSERT_TRUE(clip().WriteHTML("<p>a</p>"));
  EXPECT_EQ(clip().ReadHTML(), "<p>a</p>");
  EXPECT_EQ(clip().ReadText(), "<p>a</p>");

  bool ran = false;
  // Writing nothing empties the clipboard and runs the callback within the call.
  ASSERT_TRUE(clip().WriteData(transfer::Data(), [&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(clip().Formats().empty());
  // Clearing a clipboard that is already empty is no error.
  ASSERT_TRUE(clip().Clear());
}

TEST_F(ClipboardTest, BusyClipboardRetriesForASecond) {
  ASSERT_TRUE(clip().WriteText("before"));
  // Held past the second: the write fails with the system's error and changes nothing.
  HANDLE holder = holdClipboard(4000);
  auto start = std::chrono::steady_clock::now();
  auto r = clip().WriteText("during");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  // The code is CLIPBRD_E_CANT_OPEN, the one result for which writes are retried.
  EXPECT_EQ(r.error().Message(), "vexo: OleSetClipboard failed (HRESULT 0x800401d0)");
  // The lower bound shows that the write kept trying. The upper one lies below the 4 seconds of
  // the hold, so the write gave up by itself.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(3));
  auto busy = clip().ReadData({transfer::Format::Text});
  ASSERT_TRUE(busy);  // still its own data
  // Ends the hold early: the system closes the clipboard of a process that ends.
  TerminateProcess(holder, 0);
  finish(holder);
  // ReadText asks the system, not the program's record, so this shows that the failed write left
  // the first text in place.
  EXPECT_EQ(clip().ReadText(), "before");

  // Let go within the second: the write goes through.
  holder = holdClipboard(300);
  EXPECT_TRUE(clip().WriteText("after"));
  EXPECT_EQ(finish(holder), 0);
  EXPECT_EQ(clip().ReadText(), "after");

  // Someone else's data and a busy clipboard: reading says so.
  ASSERT_EQ(helper({"put", "13", hexOf(utf16Bytes("theirs"))}), 0);
  holder = holdClipboard(4000);
  // The same call as above, but the data is no longer this program's, so the clipboard has to be
  // opened and that fails.
  auto read = clip().ReadData({});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().Message(), "vexo: the clipboard is busy");
  // ReadText cannot report an error; a busy clipboard reads as an empty text.
  EXPECT_EQ(clip().ReadText(), "");
  TerminateProcess(holder, 0);
  finish(holder);
}

TEST_F(ClipboardTest, FlushOutlivesTheWriter) {
  int released = 0;
  ASSERT_TRUE(clip().WriteData(transfer::TextData("flushed"), [&] { ++released; }));
  ASSERT_TRUE(clip().Flush());
  // The system now has its own copy, so the callback runs at the flush and not when the next
  // program copies.
  EXPECT_EQ(released, 1);
  clip().Close();  // no longer the owner: the data stays
  EXPECT_TRUE(liveDataObjects().empty());
  auto got = helperGet({"13"});
  ASSERT_TRUE(got["13"]);
  EXPECT_EQ(oleText(*got["13"]), "flushed");

  // Unflushed data is withdrawn at Close.
  ASSERT_TRUE(clip().WriteText("withdrawn"));
  clip().Close();
  EXPECT_TRUE(liveDataObjects().empty());
  // Nothing was flushed this time, so the other program finds no text once Close has run.
  EXPECT_FALSE(helperGet({"13"})["13"]);
  EXPECT_EQ(liveOleObjects(), baseline);

  // Another program's flushed data outlives it.
  ASSERT_EQ(helper({"putflush", "13", hexOf(utf16Bytes("gone")), "text/x-own", hexOf("own")}), 0);
  // The helper has ended by now; the text and the format under a name of its own are both still
  // readable.
  EXPECT_EQ(clip().ReadText(), "gone");
  EXPECT_EQ(clip().ReadData({transfer::Format("text/x-own")}).value().Read(transfer::Format("text/x-own")).value(),
            "own");
}

// Wine hands the clipboard to the X server's and back.
TEST_F(ClipboardTest, XClipboardThroughWine) {
  // The process id keeps runs at the same time from sharing a file.
  std::string out = "/tmp/vexo-xclip-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(clip().WriteText("from wine \xC3\xA9"));
  ASSERT_EQ(hostShell("xclip -o -selection clipboard > " + out), 0);
  // Wine shows the host's root directory as drive Z:.
  EXPECT_EQ(slurp("Z:" + out), "from wine \xC3\xA9");
  // xclip serves the selection until another program takes it: in the foreground of a job of
  // its own, whose process is ended here, so none outlives the test.
  std::string pid = out + ".pid";
  ASSERT_EQ(hostShell("rm -f " + out + "; printf 'from x' | xclip -quiet -i -selection clipboard "
                      ">/dev/null 2>&1 & echo $! > " + pid),
            0);
  // Runs on leaving the test, also when the expectation below fails.
  base::ScopeExit end([&] { (void)hostShell("kill $(cat " + pid + "); rm -f " + pid); });
  // xclip was started in the background and may not have taken the selection yet, so the text is
  // polled for.
  EXPECT_TRUE(pump([&] { return clip().ReadText() == "from x"; }));
}

}  // namespace
}  // namespace vexo::windows::detail

