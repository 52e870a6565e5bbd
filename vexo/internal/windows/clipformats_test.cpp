/*
 * Checks the conversions between MIME-typed transfer data and the Windows clipboard and drag
 * representations on plain byte strings, with no real clipboard, window or OLE call. A fake name
 * registry takes the place of the system's format table, so ids are predictable and a registration
 * can be made to fail. Small helpers build headers and byte strings by hand, which ties the
 * expected layouts to literal bytes. The tests follow the data through text, HTML, file lists, the
 * choice and order of formats, writing, reading back, and bitmaps, mostly as tables of cases.
 */
#include "vexo/internal/windows/clipformats.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "vexo/base/source_path.h"

namespace vexo::windows::detail {
namespace {

// A registry of names as the system keeps one: ids from 0xC000 in order of registration, with
// "HTML Format" and "PNG" registered first.
struct FakeRegistry {
  // The lambdas below capture copies of these shared pointers, so a copied registry or FormatNames
  // still works on the same table. The std::less<> comparator lets find take a string_view without
  // building a string.
  std::shared_ptr<std::map<std::string, uint16_t, std::less<>>> ids =
      std::make_shared<std::map<std::string, uint16_t, std::less<>>>();
  // A test can add names here after construction and the next Register call sees them, because the
  // vector is shared with the lambda.
  std::shared_ptr<std::vector<std::string>> refused = std::make_shared<std::vector<std::string>>();
  FormatNames names;
  FakeRegistry() {
    names.Register = [ids = ids, refused = refused](std::string_view name) -> uint16_t {
      // Refusal is checked before the lookup, so a name that already has an id is refused as well.
      // Zero is the failure value, as with the system call.
      for (const std::string& r : *refused)
        if (r == name) return 0;
      if (auto it = ids->find(name); it != ids->end()) return it->second;
      // The id comes from the table's size before the insertion: 0xC000 for "HTML Format", 0xC001
      // for "PNG", and 0xC002 for the first name a test adds. Nothing is erased from the table, so
      // ids stay unique.
      uint16_t id = static_cast<uint16_t>(0xC000 + ids->size());
      (*ids)[std::string(name)] = id;
      return id;
    };
    // Searches by value, since the map is keyed by name. An id that was not registered, such as
    // the predefined 2, gives an empty name.
    names.Name = [ids = ids](uint16_t id) -> std::string {
      for (auto& [n, i] : *ids)
        if (i == id) return n;
      return {};
    };
    // These go through the lambda set above, so Register has to be assigned first.
    names.HTML = names.Register("HTML Format");
    names.PNG = names.Register("PNG");
  }
  // Registers the name on first use and returns the same id afterwards, so tests call it both to
  // prepare input and to state what they expect.
  uint16_t id(std::string_view name) { return names.Register(name); }
};

// Takes ints so that values above 0x7F need no cast at the call, and keeps embedded zeros, which a
// string built from a plain literal would lose.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// Binary mode keeps CR LF pairs and 0x1A bytes as they are on Windows. A file that cannot be
// opened yields an empty string, so callers must check for that.
std::string readFile(const std::string& rel) {
  std::ifstream in(base::SourcePath(rel), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ----- Text -----

TEST(ClipFormats, UTF16Text) {
  // Units are little-endian and one NUL unit closes the text. An embedded NUL is left out, so the
  // "b" after it survives for readers that stop at the first NUL. U+1F600 becomes the pair D83D
  // DE00, written 3D D8 00 DE, and the invalid byte FF becomes U+FFFD.
  struct Case {
    std::string text, want;
  } cases[] = {
      {"abc", bytes({0x61, 0, 0x62, 0, 0x63, 0, 0, 0})},
      {"", bytes({0, 0})},
      {std::string("a\0b", 3), bytes({0x61, 0, 0x62, 0, 0, 0})},
      {"\xF0\x9F\x98\x80", bytes({0x3D, 0xD8, 0x00, 0xDE, 0, 0})},
      {"\xFF", bytes({0xFD, 0xFF, 0, 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16Bytes(c.text), c.want) << c.text;
}

TEST(ClipFormats, OLEText) {
  // The reader accepts what other programs may hand over: the terminator is optional, text after
  // the first NUL is dropped, half a unit at the end is ignored, and an unpaired surrogate turns
  // into U+FFFD (EF BF BD) without disturbing the character that follows.
  struct Case {
    std::string bytes, want;
  } cases[] = {
      {bytes({0x61, 0, 0x62, 0, 0, 0}), "ab"},
      {bytes({0x61, 0, 0x62, 0}), "ab"},                      // no final NUL
      {bytes({0x61, 0, 0, 0, 0x62, 0}), "a"},                  // up to the first NUL
      {bytes({0x61, 0, 0x62}), "a"},                           // an odd last byte
      {bytes({0x00, 0xD8, 0x61, 0}), "\xEF\xBF\xBD" "a"},      // lone high surrogate
      {bytes({0x00, 0xDC}), "\xEF\xBF\xBD"},                   // lone low surrogate
      {bytes({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},   // a pair
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(oleText(c.bytes), c.want);
}

// ----- CF_HTML -----

TEST(ClipFormats, HTMLDataOffsets) {
  std::string empty = htmlData("");
  // 105 bytes of header, 32 up to the end of the start marker, 32 from the end marker on, and one
  // NUL make 170. The numbers are padded to ten digits, so the header's length does not depend on
  // the offsets written in it.
  EXPECT_EQ(empty.size(), 170u);
  EXPECT_EQ(empty.substr(0, 105),
            "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000169\r\n"
            "StartFragment:0000000137\r\nEndFragment:0000000137\r\n");
  EXPECT_EQ(empty.back(), '\0');
  EXPECT_EQ(empty.substr(105, 64),
            "<html><body><!--StartFragment--><!--EndFragment--></body></html>");

  // Each é is two bytes in UTF-8, so this fragment has 10 characters but 12 bytes. The offsets
  // count bytes: EndFragment must be 149 and EndHTML 181.
  std::string frag = "<b>\xC3\xA9t\xC3\xA9</b>";
  std::string d = htmlData(frag);
  int64_t n = static_cast<int64_t>(frag.size());
  EXPECT_EQ(htmlOffset(d, "StartHTML:"), 105);
  EXPECT_EQ(htmlOffset(d, "EndHTML:"), 169 + n);
  EXPECT_EQ(htmlOffset(d, "StartFragment:"), 137);
  EXPECT_EQ(htmlOffset(d, "EndFragment:"), 137 + n);
  // The closing NUL sits at EndHTML itself and so lies outside the range the header describes.
  EXPECT_EQ(d.substr(169 + n), std::string(1, '\0'));
  EXPECT_EQ(htmlFragment(d).value(), frag);
}

TEST(ClipFormats, HTMLHeaders) {
  // An offset that is absent, malformed or too large for 64 bits reads as -1. Blanks before the
  // digits are skipped, and CR or LF alone ends a line, but a number with no line end after it
  // does not count. Equal offsets are valid and give an empty fragment.
  struct Case {
    std::string data;
    int64_t start, end;
    bool valid;
  } cases[] = {
      {"StartFragment:2\r\nEndFragment:4\r\n", 2, 4, true},
      {"StartFragment:  3 \nEndFragment:\t3\r", 3, 3, true},
      {"StartFragment:2\r\nEndFragment:4", 2, -1, false},  // EndFragment last, no line end
      {"EndFragment:4\r\n", -1, 4, false},
      {"StartFragment:x\r\nEndFragment:4\r\n", -1, 4, false},
      {"StartFragment:5\r\nEndFragment:4\r\n", 5, 4, false},     // start after end
      {"StartFragment:2\r\nEndFragment:99\r\n", 2, 99, false},   // end beyond the data
      {"StartFragment:-1\r\nEndFragment:4\r\n", -1, 4, false},
      {"StartFragment:99999999999999999999\r\nEndFragment:4\r\n", -1, 4, false},
  };
  for (const Case& c : cases) {
    // Offsets and the fragment are checked apart because a number can parse and still be useless:
    // 5 to 4 and 2 to 99 both read back correctly, yet htmlFragment must reject the range.
    EXPECT_EQ(htmlOffset(c.data, "StartFragment:"), c.start) << c.data;
    EXPECT_EQ(htmlOffset(c.data, "EndFragment:"), c.end) << c.data;
    auto f = htmlFragment(c.data);
    EXPECT_EQ(f.has_value(), c.valid) << c.data;
    if (!f) {
      EXPECT_TRUE(base::Is(f.error(), ErrInvalidHTML()));
    }
  }
}

// ----- DROPFILES -----

std::string dropFilesHeader(bool wide) {
  // The 20-byte DROPFILES header, little-endian: the list's offset in bytes 0 to 3 (20, right
  // after the header), then the drop point and its flag as zeros, and at byte 16 the flag for wide
  // names.
  return bytes({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, wide ? 1 : 0, 0, 0, 0});
}

TEST(ClipFormats, DropFiles) {
  std::vector<std::string> paths = {"C:\\a.txt", "D:\\\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.png"};
  std::string d = dropFiles(paths);
  EXPECT_EQ(d.substr(0, 20), dropFilesHeader(true));
  // "C:\a.txt" is 8 units plus its NUL, 9 units or 18 bytes, starting where the header's offset
  // points.
  EXPECT_EQ(d.substr(20, 18), utf16Bytes("C:\\a.txt"));
  // Two NUL units: one ends the last path, the other is the empty name that ends the list.
  EXPECT_EQ(d.substr(d.size() - 4), bytes({0, 0, 0, 0}));
  EXPECT_EQ(dropFilesPaths(d), paths);

  // In the first case the length 10 stops after the NUL of the second name, leaving out the one
  // that ends the list. No converter for narrow names is passed, and E9 must still read as é. The
  // last two offsets, 100 in 21 bytes of data and 4 inside the header, must give an empty list and
  // not a read outside the names.
  struct Case {
    std::string name, bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"ansi", dropFilesHeader(false) + std::string("C:\\x\0D:\\\xE9\0\0", 10),
       {"C:\\x", "D:\\\xC3\xA9"}},
      {"ansi without the final NULs", dropFilesHeader(false) + "C:\\x", {"C:\\x"}},
      {"wide without the final NULs", dropFilesHeader(true) + bytes({'C', 0, ':', 0}), {"C:"}},
      {"an empty name ends the list", dropFilesHeader(true) + bytes({'a', 0, 0, 0, 0, 0, 'b', 0, 0, 0}), {"a"}},
      {"an empty list", dropFilesHeader(true) + bytes({0, 0}), {}},
      {"short header", dropFilesHeader(true).substr(0, 19), {}},
      {"list beyond the data", bytes({100, 0, 0, 0}) + dropFilesHeader(true).substr(4) + "x", {}},
      {"list inside the header", bytes({4, 0, 0, 0}) + dropFilesHeader(true).substr(4) + "x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dropFilesPaths(c.bytes), c.want) << c.name;
}

TEST(ClipFormats, HDROPReadsFileURLs) {
  std::vector<std::string> paths = {"C:\\a b.txt", "D:\\c.png"};
  // Backslashes turn into slashes, the space is escaped as %20, and CR LF stands between the URLs
  // but not after the last.
  std::string want = "file:///C:/a%20b.txt\r\nfile:///D:/c.png";
  EXPECT_EQ(hdropRead(dropFiles(paths), transfer::Format::FileList).value(), want);
  EXPECT_EQ(hdropRead(dropFiles(paths), transfer::Format::URIList).value(), want);
}

// ----- Names, listing and precedence -----

TEST(ClipFormats, ReadingTable) {
  // The flag passed to oleFormat separates the two sources. Only the bitmap ids differ: they read
  // as image/png from the clipboard and as nothing in a drop. A registered name with no special
  // meaning, like the blocks format, is its own type.
  FakeRegistry r;
  uint16_t rtf = r.id("Rich Text Format"), url = r.id("UniformResourceLocatorW"),
           own = r.id("application/x-plenith-blocks+json");
  struct Case {
    uint16_t id;
    std::string drop, clipboard;
  } cases[] = {
      {cfUnicodeText, "text/plain", "text/plain"},
      {cfHDrop, "application/x-vexo-file-list", "application/x-vexo-file-list"},
      {r.names.HTML, "text/html", "text/html"},
      {r.names.PNG, "image/png", "image/png"},
      {rtf, "text/rtf", "text/rtf"},
      {url, "text/uri-list", "text/uri-list"},
      {own, "application/x-plenith-blocks+json", "application/x-plenith-blocks+json"},
      {cfDIB, "", "image/png"},
      {cfDIBV5, "", "image/png"},
      {2, "", ""},  // CF_BITMAP
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oleFormat(c.id, r.names, false), c.drop) << c.id;
    EXPECT_EQ(oleFormat(c.id, r.names, true), c.clipboard) << c.id;
  }
  // Names used for the transfer's own bookkeeping or by OLE itself. The length companion is tested
  // with a type appended, as it is registered per type.
  for (std::string_view name : {"application/x-vexo-drag-session", "DataObject",
                                "Ole Private Data", "Vexo.Transfer.Length:text/plain"})
    EXPECT_TRUE(privateClipboardFormat(name)) << name;
  EXPECT_FALSE(privateClipboardFormat("text/plain"));
}

TEST(ClipFormats, ClipboardListing) {
  FakeRegistry r;
  uint16_t exactPNG = r.id("image/png"), url = r.id("UniformResourceLocatorW"),
           companion = r.id("Vexo.Transfer.Length:text/plain"), session = r.id("application/x-vexo-drag-session"),
           dataObject = r.id("DataObject"), broken = r.id("a\nb");
  using Names = std::vector<std::string>;
  // ids is the order in which the clipboard enumerates its formats, names the types expected in
  // listing order, and want the id each type must be read from.
  struct Case {
    std::string name;
    std::vector<uint16_t> ids;
    Names names;
    std::map<std::string, uint16_t> want;
  } cases[] = {
      {"a DIB then PNG: image/png once, from PNG",
       {cfDIB, r.names.PNG}, {"image/png"}, {{"image/png", r.names.PNG}}},
      {"PNG then a DIB", {r.names.PNG, cfDIB}, {"image/png"}, {{"image/png", r.names.PNG}}},
      {"the exact name wins over PNG and DIB",
       {cfDIB, exactPNG, r.names.PNG}, {"image/png"}, {{"image/png", exactPNG}}},
      {"the exact name takes over from PNG",
       {r.names.PNG, exactPNG, cfDIBV5}, {"image/png"}, {{"image/png", exactPNG}}},
      {"a file list adds the URI list after it",
       {cfUnicodeText, cfHDrop, url},
       {"text/plain", "application/x-vexo-file-list", "text/uri-list"},
       {{"text/plain", cfUnicodeText}, {"application/x-vexo-file-list", cfHDrop}, {"text/uri-list", cfHDrop}}},
      {"a URL before the file list keeps the URI list",
       {url, cfHDrop},
       {"text/uri-list", "application/x-vexo-file-list"},
       {{"text/uri-list", url}, {"application/x-vexo-file-list", cfHDrop}}},
      {"reserved and unusable names are not listed",
       {companion, session, dataObject, broken, 2, cfUnicodeText},
       {"text/plain"}, {{"text/plain", cfUnicodeText}}},
  };
  for (const Case& c : cases) {
    FormatListing l = clipboardListing(c.ids, r.names);
    EXPECT_EQ(l.Names, c.names) << c.name;
    // Copied into an ordered map so the comparison and any failure output do not depend on how the
    // listing stores its ids.
    std::map<std::string, uint16_t> got(l.IDs.begin(), l.IDs.end());
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(ClipFormats, DropOfferLastSeenWins) {
  FakeRegistry r;
  uint16_t url = r.id("UniformResourceLocatorW"), exactPNG = r.id("image/png");
  FormatListing l;
  // image/png goes from the exact name to PNG, and the DIB is ignored because this is a drop. The
  // URI list goes from the file list to the URL and back. Names keep the place where each type was
  // first seen; there is no precedence here, unlike clipboardListing.
  for (uint16_t id : {exactPNG, cfHDrop, url, r.names.PNG, cfDIB, cfHDrop}) offerFormat(l, id, r.names);
  EXPECT_EQ(l.Names, (std::vector<std::string>{"image/png", "application/x-vexo-file-list", "text/uri-list"}));
  EXPECT_EQ(l.IDs["image/png"], r.names.PNG);
  EXPECT_EQ(l.IDs["text/uri-list"], cfHDrop);  // the file list seen again takes it back
}

// ----- Writing -----

TEST(ClipFormats, OfferedFormats) {
  FakeRegistry r;
  auto text = transfer::TextData("abc");
  // The order matters to readers that take the first format they know: the exact type comes first,
  // then its length companion, then the form other programs read.
  auto offered = offeredFormats(text, "", true, r.names).value();
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].ID, r.id("text/plain"));
  EXPECT_EQ(produce(text, offered[0], "").value(), "abc");
  EXPECT_EQ(offered[1].ID, r.id("Vexo.Transfer.Length:text/plain"));
  // The length 3 as a 64-bit little-endian number. A global block may be larger than what was
  // stored in it, so the reader needs the true length to cut off the padding.
  EXPECT_EQ(produce(text, offered[1], "").value(), bytes({3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(offered[2].ID, cfUnicodeText);
  EXPECT_EQ(produce(text, offered[2], "").value(), bytes({0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  // Other programs get Windows lines; the program's own format keeps the text as it is.
  auto lines = transfer::TextData("a\nb\r\nc\n\n");
  auto linesOffered = offeredFormats(lines, "", true, r.names).value();
  EXPECT_EQ(produce(lines, linesOffered[0], "").value(), "a\nb\r\nc\n\n");
  EXPECT_EQ(produce(lines, linesOffered[2], "").value(), utf16Bytes("a\r\nb\r\nc\r\n\r\n"));
  // Only a bare LF gains a CR. The existing CR LF is not doubled, and the lone CR at the end
  // stays.
  EXPECT_EQ(windowsLineEnds("\n\r\n\r"), "\r\n\r\n\r");

  // A drag: no companions, no DIB, the session last.
  transfer::Data mixed = transfer::New({transfer::NewItem(
      {transfer::Bytes(transfer::Format("image/png"), "not a png"),
       transfer::Bytes(transfer::Format("text/html"), "<i>x</i>"),
       transfer::Bytes(transfer::Format("text/uri-list"), "# c\r\nhttps://a.example/\r\nhttps://b.example/"),
       transfer::Bytes(transfer::Format("application/x-plenith-blocks+json"), "{}")})});
  auto drag = offeredFormats(mixed, "tok", false, r.names).value();
  std::vector<std::pair<uint16_t, Produce>> kinds;
  // Comparing id and kind together fixes both the order and the conversion. Each exact type comes
  // directly before its Windows form.
  for (auto& o : drag) kinds.push_back({o.ID, o.Kind});
  EXPECT_EQ(kinds, (std::vector<std::pair<uint16_t, Produce>>{
                       {r.id("image/png"), Produce::Raw},
                       {r.names.PNG, Produce::PNG},
                       {r.id("text/html"), Produce::Raw},
                       {r.names.HTML, Produce::HTML},
                       {r.id("text/uri-list"), Produce::Raw},
                       {r.id("UniformResourceLocatorW"), Produce::URL},
                       {r.id("application/x-plenith-blocks+json"), Produce::Raw},
                       {r.id("application/x-vexo-drag-session"), Produce::Session}}));
  EXPECT_EQ(produce(mixed, drag[3], "tok").value(), htmlData("<i>x</i>"));
  // The URL format holds a single address, so the comment line is skipped and the second link is
  // left to the raw URI list.
  EXPECT_EQ(produce(mixed, drag[5], "tok").value(), utf16Bytes("https://a.example/"));
  EXPECT_EQ(produce(mixed, drag[7], "tok").value(), "tok");

  // On the clipboard a PNG that does not decode fails as a DIB only.
  auto clip = offeredFormats(mixed, "", true, r.names).value();
  auto dib = std::find_if(clip.begin(), clip.end(), [](auto& o) { return o.ID == cfDIB; });
  ASSERT_NE(dib, clip.end());
  // Decoding happens in produce and not when the formats are offered, so a bad image costs only
  // this conversion while the raw bytes still go out unchanged.
  EXPECT_FALSE(produce(mixed, *dib, "").has_value());
  EXPECT_EQ(produce(mixed, clip[0], "").value(), "not a png");

  // The name has an id by now, but the registry checks refusals first. One failed registration
  // fails the whole clipboard offer. The same data still works as a drag, which registers no
  // companion.
  r.refused->push_back("Vexo.Transfer.Length:text/plain");
  auto refused = offeredFormats(text, "", true, r.names);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "vexo: cannot register clipboard format");
  EXPECT_TRUE(offeredFormats(text, "", false, r.names).has_value());
}

TEST(ClipFormats, FilesAndURLsWhenAbsent) {
  FakeRegistry r;
  transfer::Data files = transfer::FileData({"C:\\a.txt"}).value();
  auto offered = offeredFormats(files, "", false, r.names).value();
  auto hdrop = std::find_if(offered.begin(), offered.end(), [](auto& o) { return o.ID == cfHDrop; });
  ASSERT_NE(hdrop, offered.end());
  EXPECT_EQ(dropFilesPaths(produce(files, *hdrop, "").value()), std::vector<std::string>{"C:\\a.txt"});

  transfer::Data comments = transfer::New({transfer::NewItem(
      {transfer::Bytes(transfer::Format::URIList, "# only a comment\r\n")})});
  // Built by hand to call the URL conversion directly. With nothing but a comment in the list
  // there is no first URL, and the result must be ErrUnavailable and not an empty string.
  Offered url{r.id("UniformResourceLocatorW"), Produce::URL, transfer::Format::URIList};
  auto u = produce(comments, url, "");
  ASSERT_FALSE(u.has_value());
  EXPECT_TRUE(base::Is(u.error(), transfer::ErrUnavailable()));
}

// ----- Reading -----

TEST(ClipFormats, ReadConversionAndCompanion) {
  FakeRegistry r;
  uint16_t url = r.id("UniformResourceLocatorW"), own = r.id("text/x-own");
  EXPECT_EQ(readConversion(cfUnicodeText, utf16Bytes("h\xC3\xA9"), r.names, true).value(), "h\xC3\xA9");
  EXPECT_EQ(readConversion(url, utf16Bytes("https://x.example/"), r.names, false).value(),
            "https://x.example/");
  EXPECT_EQ(readConversion(r.names.HTML, htmlData("<p>"), r.names, false).value(), "<p>");
  auto bad = readConversion(r.names.HTML, "garbage", r.names, false);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(base::Is(bad.error(), ErrInvalidHTML()));
  // A custom format comes back byte for byte, trailing zeros included, since they may be data.
  // Only a length companion can tell padding from content.
  EXPECT_EQ(readConversion(own, std::string("ab\0\0", 4), r.names, true).value(), std::string("ab\0\0", 4));
  auto dib = readConversion(cfDIB, "not a bitmap", r.names, true);
  ASSERT_FALSE(dib.has_value());
  EXPECT_TRUE(base::Is(dib.error(), ErrBitmap()));

  // The companion may shorten "abcd" but not extend it. With 0x80 in the top byte the number is
  // above 2^63; compared as signed it would be negative and would pass as a shorter length.
  struct Case {
    std::string companion;
    std::string want;
  } cases[] = {
      {bytes({2, 0, 0, 0, 0, 0, 0, 0}), "ab"},
      {bytes({9, 0, 0, 0, 0, 0, 0, 0}), "abcd"},            // never lengthens
      {bytes({2, 0, 0, 0, 0, 0, 0, 0x80}), "abcd"},         // compared unsigned
      {bytes({2, 0, 0, 0, 0, 0, 0}), "abcd"},               // too short to count
      {"", "abcd"},
  };
  for (const Case& c : cases) EXPECT_EQ(cutToCompanion("abcd", c.companion), c.want);
}

// ----- Bitmaps -----

// A BITMAPINFOHEADER: size, width, height, planes 1, bits, compression, the rest zero.
std::string dibHeader(uint32_t size, int32_t w, int32_t h, int bits, uint32_t compression) {
  // size is both the string's length and the value in the header's first field, so the tests below
  // patch that field when they need the two to disagree.
  std::string s(size, '\0');
  auto put = [&](size_t at, uint32_t v) {
    // Little-endian, byte by byte, independent of the host. Negative sizes arrive as two's
    // complement, so a height of -1 is stored as FF FF FF FF.
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  put(0, size);
  put(4, static_cast<uint32_t>(w));
  put(8, static_cast<uint32_t>(h));
  s[12] = 1;
  s[14] = static_cast<char>(bits);
  put(16, compression);
  return s;
}

TEST(ClipFormats, DIBMatchesImageMagick) {
  const char* names[] = {"v3-24", "v3-32", "v5-24", "v5-32-masks"};
  for (const char* name : names) {
    // The same picture is stored in both row orders, so decoding must end with the top row first
    // either way.
    for (const char* order : {"bottom-up", "top-down"}) {
      std::string stem = fmt::format("vexo/internal/windows/testdata/dib/{}-{}", name, order);
      std::string dib = readFile(stem + ".dib"), rgba = readFile(stem + ".rgba");
      // Stops here when the test data is missing, as readFile reports that only through an empty
      // string.
      ASSERT_FALSE(dib.empty()) << stem;
      auto img = dibToImage(dib);
      ASSERT_TRUE(img.has_value()) << stem;
      EXPECT_EQ(std::string(img->Pix.begin(), img->Pix.end()), rgba) << stem;
      EXPECT_FALSE(img->Premultiplied);
    }
  }
}

TEST(ClipFormats, DIBChecks) {
  // 2 × 2 at 24 bits: rows of 6 bytes of pixels and 2 of alignment, bottom row first.
  std::string rows = bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
  auto img = dibToImage(dibHeader(40, 2, 2, 24, 0) + rows);
  ASSERT_TRUE(img.has_value());
  // The second stored row, 7 to 12, is the top one. Its first pixel 7, 8, 9 is blue, green, red
  // and becomes 9, 8, 7 with alpha 255. The two alignment bytes of each row must not shift the
  // next.
  EXPECT_EQ(img->Pix, (std::vector<uint8_t>{9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}));

  // Bit fields under a 40-byte header: the three masks come first, the alpha byte is ignored.
  auto masked = dibToImage(dibHeader(40, 1, -1, 32, 3) + std::string(12, '\x7f') + bytes({1, 2, 3, 4}));
  ASSERT_TRUE(masked.has_value());
  // The masks are filled with 0x7F, yet the channels still come from the fixed blue, green, red
  // places: 1, 2, 3 becomes 3, 2, 1. The 4 does not become the alpha.
  EXPECT_EQ(masked->Pix, (std::vector<uint8_t>{3, 2, 1, 255}));

  // INT_MIN has no positive counterpart in 32 bits, so it must be refused before the sign is
  // dropped. 4096 × 4097 × 4 is 67,125,248 bytes, just above 64 MiB (67,108,864). The bit-field
  // case needs 12 bytes of masks before its 4 bytes of pixels.
  struct Case {
    std::string name, dib;
  } refused[] = {
      {"16 bits", dibHeader(40, 2, 2, 16, 0) + rows},
      {"width 0", dibHeader(40, 0, 2, 24, 0) + rows},
      {"negative width", dibHeader(40, -2, 2, 24, 0) + rows},
      {"height 0", dibHeader(40, 2, 0, 24, 0) + rows},
      {"height INT_MIN", dibHeader(40, 1, INT_MIN, 32, 0) + std::string(64, '\0')},
      {"run-length", dibHeader(40, 2, 2, 24, 1) + rows},
      {"one row short", dibHeader(40, 2, 2, 24, 0) + rows.substr(0, 15)},
      {"header under 40", dibHeader(40, 2, 2, 24, 0).replace(0, 1, 1, '\x20') + rows},
      {"header beyond the data", dibHeader(40, 2, 2, 24, 0).replace(0, 4, bytes({0, 0, 0, 0x80})) + rows},
      {"over 64 MiB", dibHeader(40, 4096, 4097, 32, 0) + rows},
      {"wider than 2^24", dibHeader(40, (1 << 24) + 1, 1, 24, 0) + rows},
      {"bit fields without room for the masks", dibHeader(40, 1, 1, 32, 3) + bytes({1, 2, 3, 4})},
      {"shorter than a header", dibHeader(40, 2, 2, 24, 0).substr(0, 39)},
  };
  for (const Case& c : refused) EXPECT_FALSE(dibToImage(c.dib).has_value()) << c.name;
}

TEST(ClipFormats, ImageToDIBRoundTrip) {
  image::RGBA img{2, 1, {10, 20, 30, 128, 40, 50, 60, 255}, false};
  std::string dib = imageToDIB(img);
  // The height is written as -1, which marks the rows as top-down, so they can be stored in image
  // order.
  EXPECT_EQ(dib.substr(0, 20), dibHeader(40, 2, -1, 32, 0).substr(0, 20));
  EXPECT_EQ(dib.substr(20, 4), bytes({8, 0, 0, 0}));  // biSizeImage
  // Red and blue swap places and the alpha byte is still written, although a reader of this header
  // ignores it.
  EXPECT_EQ(dib.substr(40), bytes({30, 20, 10, 128, 60, 50, 40, 255}));
  // A 40-byte header carries no alpha, so the alpha reads back as opaque.
  auto back = dibToImage(dib);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Pix, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));

  image::RGBA pre{1, 1, {64, 32, 0, 128}, true};
  // Premultiplied colours are divided by the alpha first: 64 × 255 / 128 is 127.5 and rounds to
  // 128, and 32 gives 63.75 and rounds to 64. Stored as blue, green, red, alpha, that is 0, 64,
  // 128, 128.
  EXPECT_EQ(imageToDIB(pre).substr(40), bytes({0, 64, 128, 128}));
}

}  // namespace
}  // namespace vexo::windows::detail
