/*
 * Checks reading and writing of canvas files mostly by round trip: JSON text goes through Read
 * into a Canvas, its fields are compared, then Write turns it back into bytes that must match a
 * reference or survive a second read unchanged. The helpers mustRead and mustWrite carry that path
 * and report a failure without ending the test. The order tests build one document with its
 * members in several orders and compare the written bytes, since records that point at each other
 * may come in either order. The later tests cover the quick look at a file's head, the refusal of
 * numbers that are not finite, streams, snapshots and tag splitting. The golden files under
 * testdata are shared by several tests, so a change to the full one reaches beyond GoldenFiles.
 */
#include "internal/doc/file.h"
#include "vexo/base/source_path.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace plenith::doc {
namespace {

namespace fs = std::filesystem;

fs::path testdata() { return vexo::base::SourcePath("internal/doc/testdata"); }

// Opened in binary so that line ends reach the byte comparisons untouched. A file that cannot be
// opened gives an empty string instead of an error, so an absent expected file shows up as a
// difference from "".
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A failed read is recorded and an empty canvas takes its place, so the caller runs on. Tests
// therefore assert a list's size before they index into it.
Canvas mustRead(std::string_view text) {
  auto c = Read(text);
  EXPECT_TRUE(c) << c.error().Message();
  return c ? std::move(*c) : New();
}

// A failed write is recorded and gives "", which no successful write of a canvas equals.
std::string mustWrite(const Canvas& c) {
  auto w = Write(c);
  EXPECT_TRUE(w) << w.error().Message();
  return w ? *w : "";
}

// Hand-made files that exercise every record, omission rule and read rule, against the exact
// bytes they must be written as. VELLUMOR_UPDATE_GOLDEN=1 rewrites the expected files.
TEST(File, GoldenFiles) {
  // Counts the inputs found, because a loop over a directory without matches would otherwise pass
  // without checking anything.
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(testdata())) {
    std::string name = entry.path().filename().string();
    const std::string suffix = ".in.vellumor";
    // The length is tested first: for a name shorter than the suffix the subtraction would wrap
    // around and substr would throw. "full.in.vellumor" has 16 characters and the suffix 12, so
    // the base is "full" and the expected file "full.want.vellumor".
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) continue;
    ++seen;
    std::string base = name.substr(0, name.size() - suffix.size());
    fs::path wantPath = testdata() / (base + ".want.vellumor");
    Canvas c = mustRead(readFile(entry.path()));
    std::string got = mustWrite(c);
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the file is read again below. In an updating run the first comparison thus holds by
    // construction, and only the round trip still tests something.
    if (std::getenv("VELLUMOR_UPDATE_GOLDEN") != nullptr) {
      std::ofstream(wantPath, std::ios::binary) << got;
    }
    EXPECT_EQ(got, readFile(wantPath)) << base;

    // Written bytes read back to an equal document and are written again unchanged.
    Canvas again = mustRead(got);
    EXPECT_TRUE(Equal(c, again)) << base;
    EXPECT_EQ(mustWrite(again), got) << base;
  }
  EXPECT_GE(seen, 2);
}

// Each expected text is only the start of the message. A fault inside a record is prefixed with
// its path, such as "nodes[0]: source:", while a fault of the document as a whole has no path.
TEST(File, ReadFailures) {
  struct Case {
    std::string name, input, want;
  };
  // Some limits at work: 1e39 passes the largest float32, about 3.4e38, and 1e400 the largest
  // float64. In the wide stroke both x values fit a float32, but their distance of 6e38 does not.
  // An ink card needs two points, so even the 2 values of a single complete point are refused. A
  // space must name a PDF, so an existing picture asset does not count.
  const std::vector<Case> cases = {
      {"empty", "", "plenith: json:"},
      {"not json", "hello", "plenith: json:"},
      {"truncated", R"({"version": 8, "nodes": [{"id": "n:1", "ki)", "plenith: json:"},
      {"not an object", "[8]", "plenith: json: cannot read an array into an object"},
      {"version 7", R"({"version": 7})", "plenith: unsupported document version 7 (expected 8)"},
      {"no version", R"({"nodes": []})", "plenith: unsupported document version 0 (expected 8)"},
      {"fractional version", R"({"version": 8.0})", "plenith: json:"},
      {"string for x", R"({"version": 8, "nodes": [{"kind": "text", "x": "1"}]})",
       "plenith: nodes[0]: json: cannot read a string into"},
      {"fraction for page", R"({"version": 8, "nodes": [{"kind": "pdf", "page": 1.5}]})",
       "plenith: nodes[0]: json:"},
      {"object for nodes", R"({"version": 8, "nodes": {}})", "plenith: json: cannot read an object"},
      {"string in points", R"({"version": 8, "nodes": [{"kind": "ink", "points": [1, "2"]}]})",
       "plenith: nodes[0]: json: cannot read a string"},
      {"float32 overflow", R"({"version": 8, "nodes": [{"kind": "ink", "points": [1, 2, 3, 1e39]}]})",
       "plenith: nodes[0]:"},
      {"float64 overflow", R"({"version": 8, "camera": {"X": 1e400}})", "plenith: json:"},
      {"deep source error", R"({"version": 8, "nodes": [{"kind": "text", "source": {"page": "1"}}]})",
       "plenith: nodes[0]: source: json:"},
      {"asset of wrong type", R"({"version": 8, "assets": {"a:1": []}})",
       "plenith: json: cannot read an array into an object field \"assets[a:1]\""},
      {"null node", R"({"version": 8, "nodes": [null]})", "plenith: empty block"},
      {"space without PDF",
       R"({"version": 8, "nodes": [{"kind": "text", "space": "a:1"}], "assets": {"a:1": {"mime": "image/png", "src": "x"}}})",
       "plenith: block belongs to a missing PDF canvas"},
      {"unknown kind", R"({"version": 8, "nodes": [{"kind": "Sticky"}]})",
       "plenith: unknown block kind \"Sticky\""},
      {"empty kind", R"({"version": 8, "nodes": [{"id": "n:1"}]})", "plenith: unknown block kind \"\""},
      {"ink with 3 values", R"({"version": 8, "nodes": [{"kind": "ink", "points": [0, 0, 10]}]})",
       "plenith: a stroke is points in pairs, this has 3"},
      {"ink with 2 values", R"({"version": 8, "nodes": [{"kind": "ink", "points": [0, 0]}]})",
       "plenith: a stroke is points in pairs, this has 2"},
      {"ink without points", R"({"version": 8, "nodes": [{"kind": "ink"}]})",
       "plenith: a stroke is points in pairs, this has 0"},
      {"ink too wide to write",
       R"({"version": 8, "nodes": [{"kind": "ink", "points": [-3e38, 0, 3e38, 0]}]})",
       "plenith: nodes[0].w is not a finite number"},
      {"too deep", std::string(5000, '[') + std::string(5000, ']'), "plenith: json:"},
  };
  // The assertion stops the whole test at the first input that is accepted, since there is no
  // error to look at then.
  for (const Case& tc : cases) {
    auto c = Read(tc.input);
    ASSERT_FALSE(c) << tc.name;
    EXPECT_EQ(c.error().Message().substr(0, tc.want.size()), tc.want)
        << tc.name << ": " << c.error().Message();
  }
}

// Without a camera the zoom is 1, not 0. The written form shows which members stay when empty: the
// camera and "nodes" are written, while the primary form, assets, marks and connections are left
// out.
TEST(File, MinimalDocument) {
  Canvas c = mustRead(R"({"version": 8})");
  EXPECT_EQ(c.Camera.Z, 1);
  EXPECT_TRUE(c.Assets.empty());
  EXPECT_TRUE(c.Primary.IsZero());
  EXPECT_EQ(mustWrite(c),
            "{\n  \"version\": 8,\n  \"camera\": {\n    \"X\": 0,\n    \"Y\": 0,\n    \"Z\": 1\n"
            "  },\n  \"nodes\": []\n}\n");
  // A new canvas and one read from the smallest document must give the same bytes, so the defaults
  // of New and those of the reader have to change together.
  EXPECT_EQ(mustWrite(New()), mustWrite(c));
}

// Records without an ID get one whose prefix tells the kind of record: "n:" for cards, "s:" for
// strokes, "m:" for marks and "e:" for connections. An asset takes its ID from its key in "assets"
// instead.
TEST(File, ReadRulesThatMakeIDs) {
  Canvas c = mustRead(R"({"version": 8,
    "nodes": [
      {"kind": "text"}, {"kind": "text"}, {"kind": "notebook", "sheets": [{"ink": [{"points": [1, 2]}]}]}],
    "assets": {"a:1": {"mime": "application/pdf", "src": "x", "pages": [{"w": 1, "h": 1}]}},
    "marks": [{"asset": "a:1", "kind": "highlight"}],
    "connections": [{"from": {"node": "n:x"}, "to": {"node": "n:y"}}]})");
  ASSERT_EQ(c.Nodes.size(), 3u);
  EXPECT_EQ(c.Nodes[0]->ID.str().substr(0, 2), "n:");
  EXPECT_NE(c.Nodes[0]->ID, c.Nodes[1]->ID);
  // The notebook stroke has a single point and still stays; the minimum of two points applies to
  // ink cards only.
  EXPECT_EQ(c.Nodes[2]->Sheets()[0]->Ink[0]->ID.str().substr(0, 2), "s:");
  ASSERT_EQ(c.Marks.size(), 1u);
  EXPECT_EQ(c.Marks[0]->ID.str().substr(0, 2), "m:");
  EXPECT_EQ(c.Asset(ID("a:1"))->ID.str(), "a:1");
  EXPECT_TRUE(c.Connections.empty()) << "a connection between missing nodes is dropped";

  // Here both ends exist, so the connection stays and shows its defaults: an arrow at the end and
  // the label halfway along.
  Canvas e = mustRead(R"({"version": 8, "nodes": [{"id": "n:1", "kind": "text"}, {"id": "n:2", "kind": "text"}],
    "connections": [{"from": {"node": "n:1"}, "to": {"node": "n:2"}}]})");
  ASSERT_EQ(e.Connections.size(), 1u);
  EXPECT_EQ(e.Connections[0]->ID.str().substr(0, 2), "e:");
  EXPECT_EQ(e.Connections[0]->Arrows, "end");
  EXPECT_EQ(e.Connections[0]->LabelPosition, 0.5);
  // Generated IDs are written, so a second read keeps them.
  std::string once = mustWrite(e);
  EXPECT_EQ(mustWrite(mustRead(once)), once);
}

// Whether a connection's ends exist is known only once the nodes are read: connections listed
// before them, or listed twice, read as they do after them, every field kept.
TEST(File, ConnectionsReadTheSameBeforeAndAfterTheNodes) {
  // Of the eight entries in the list below, only the first "e:1" and "e:4" survive. The others are
  // null, join a card to itself, end at the ink card, name an absent or empty node, or repeat the
  // ID "e:1".
  const std::string nodes = R"("nodes": [{"id": "n:1", "kind": "text"}, {"id": "n:2", "kind": "text"},
      {"id": "n:i", "kind": "ink", "points": [0, 0, 5, 5]}])";
  // The label is longer than a block of held connections.
  const std::string conns = fmt::format(R"("connections": [
      {{"id": "e:1", "from": {{"node": "n:1", "side": "top"}}, "to": {{"node": "n:2", "side": "middle"}},
        "arrows": "both", "color": "red", "dashed": true, "label": "{}", "labelPosition": 0.25}},
      null, {{"id": "e:self", "from": {{"node": "n:1"}}, "to": {{"node": "n:1"}}}},
      {{"id": "e:2", "from": {{"node": "n:1"}}, "to": {{"node": "n:i"}}}},
      {{"id": "e:3", "from": {{"node": "n:2"}}, "to": {{"node": "n:gone"}}}},
      {{"id": "e:1", "from": {{"node": "n:2"}}, "to": {{"node": "n:1"}}}},
      {{"id": "e:5", "from": {{"node": ""}}, "to": {{"node": "n:1"}}}},
      {{"id": "e:4", "from": {{"node": "n:2", "side": "Left"}}, "to": {{"node": "n:1", "side": "left"}},
        "arrows": "start", "label": "é", "labelPosition": 7}}])",
                                        std::string(70000, 'w'));
  // A valid connection that must vanish whenever another list follows it: a repeated member
  // replaces the earlier one and is not merged with it.
  const std::string junk = R"("connections": [{"id": "e:9", "from": {"node": "n:1"}, "to": {"node": "n:2"}}])";
  // With only "n:1" present, neither surviving connection has both its ends. Placed before the
  // full list it must not cause them to be dropped; placed after it, it must.
  const std::string oneNode = R"("nodes": [{"id": "n:1", "kind": "text"}])";
  // Joins members in exactly the order given, so that each case below is nothing but an order of
  // the same parts.
  auto doc = [](std::initializer_list<std::string_view> parts) {
    std::string out = R"({"version": 8)";
    for (std::string_view p : parts) out += fmt::format(", {}", p);
    return out + "}";
  };
  // The reference is the plain order, nodes first. The fields are then checked on a canvas read
  // back from the written bytes, so a field lost by either reading or writing shows here.
  const std::string want = mustWrite(mustRead(doc({nodes, conns})));
  Canvas c = mustRead(want);
  ASSERT_EQ(c.Connections.size(), 2u);
  const Connection& first = *c.Connections[0];
  EXPECT_EQ(first.ID.str(), "e:1");
  EXPECT_EQ(first.From.Side, Side::Top);
  // The side "middle" is not a known one and reads as automatic instead of failing the document.
  EXPECT_EQ(first.To.Side, Side::Auto);
  EXPECT_EQ(first.Arrows, "both");
  EXPECT_EQ(first.Color, "red");
  EXPECT_TRUE(first.Dashed);
  EXPECT_EQ(first.Label.size(), 70000u);
  EXPECT_EQ(first.LabelPosition, 0.25);
  EXPECT_EQ(c.Connections[1]->ID.str(), "e:4");
  EXPECT_EQ(c.Connections[1]->Label, "é");
  EXPECT_EQ(c.Connections[1]->To.Side, Side::Left);

  // The orders put the list before the nodes, after them, on both sides of them, and around lists
  // that are replaced later. What counts is the last list of each kind in the document.
  for (const std::string& d : {doc({conns, nodes}), doc({junk, nodes, conns}), doc({junk, conns, nodes}),
                               doc({nodes, junk, conns}), doc({conns, nodes, conns}),
                               doc({oneNode, conns, nodes}), doc({oneNode, conns, junk, nodes, conns})}) {
    // Only the first 120 characters go into a failure message, since the label alone has 70,000.
    EXPECT_EQ(mustWrite(mustRead(d)), want) << d.substr(0, 120);
  }
  // The last list is empty, so connections that were waiting for the nodes must be forgotten, not
  // added once the nodes arrive.
  EXPECT_TRUE(mustRead(doc({conns, nodes, R"("connections": [])"})).Connections.empty())
      << "a later list replaces one held until the nodes";
  EXPECT_TRUE(mustRead(doc({nodes, conns, oneNode})).Connections.empty())
      << "later nodes replace those the connections were read after";

  // From a stream, the list read again lies far behind the window.
  const std::string name = R"("name": ")" + std::string(600000, 'n') + "\"";
  // The 600,000-byte name separates the connections from the nodes that decide about them, so the
  // stream has to be read again far back from where it stands.
  const std::string far = doc({conns, name, nodes});
  std::istringstream in(far);
  auto streamed = Read(in);
  ASSERT_TRUE(streamed) << streamed.error().Message();
  // The reference was written without a name, so the padding is taken out before the bytes are
  // compared.
  streamed->Name.clear();
  EXPECT_EQ(mustWrite(*streamed), want);
}

// Whether a mark stays is known only once its asset is read: marks listed before the assets,
// or before assets listed again, read as they do after them, every field kept.
TEST(File, MarksReadTheSameBeforeAndAfterTheirAssets) {
  // Pages count from 0, so "a:1" accepts pages 0 and 1 and "a:2" only page 0. That is why
  // "m:past", on page 1 of "a:2", is dropped below.
  const std::string assets = R"("assets": {"a:1": {"mime": "application/pdf", "src": "x",
      "pages": [{"w": 9, "h": 9}, {"w": 9, "h": 9}]}, "a:2": {"src": "y", "pages": [{"w": 1, "h": 1}]}})";
  // The only asset that "m:gone" can belong to. Which marks survive therefore tells which of the
  // two asset lists they were judged by.
  const std::string otherAssets = R"("assets": {"a:3": {"src": "z", "pages": [{}, {}, {}]}})";
  // Against the first assets two marks stay: "m:1" and the one without an ID. An odd number of
  // point values drops a mark, as "m:odd" shows, where the same fault in an ink card refuses the
  // whole document.
  const std::string marks = R"("marks": [
      {"id": "m:1", "asset": "a:1", "page": 1, "kind": "highlight", "color": "blue",
       "rects": [{"x": 1, "y": 2, "w": 3, "h": 4}], "text": "hi"},
      null, {"id": "m:gone", "asset": "a:3"}, {"id": "m:past", "asset": "a:2", "page": 1},
      {"id": "m:before", "asset": "a:1", "page": -1}, {"id": "m:odd", "asset": "a:1", "kind": "ink", "points": [1, 2, 3]},
      {"asset": "a:2", "kind": "ink", "color": "red", "points": [1, 2, 3, 4], "width": 2.5, "pen": "pencil",
       "pressure": [0.5, 1], "inkCuts": [{"from": [1, 1], "to": [2, 2], "radius": [3, 3]}]}])";
  auto doc = [](std::initializer_list<std::string_view> parts) {
    std::string out = R"({"version": 8)";
    for (std::string_view p : parts) out += fmt::format(", {}", p);
    return out + "}";
  };
  Canvas c = mustRead(doc({assets, marks}));
  ASSERT_EQ(c.Marks.size(), 2u);
  EXPECT_EQ(c.Marks[0]->ID.str(), "m:1");
  EXPECT_EQ(c.Marks[0]->Text(), "hi");
  EXPECT_EQ(c.Marks[1]->ID.str().substr(0, 2), "m:");
  EXPECT_EQ(c.Marks[1]->InkCuts().size(), 1u);
  // The made ID differs from read to read: compare with it put in.
  const std::string made(c.Marks[1]->ID.str());
  // Writes a canvas with the second mark's ID replaced by the one made in the first read, so that
  // documents read apart can be compared byte for byte. The search goes on behind each
  // replacement, so it ends even for the first canvas, whose ID is already the one put in.
  auto written = [&](const Canvas& read) {
    EXPECT_EQ(read.Marks.size(), 2u);
    std::string w = mustWrite(read);
    // The expectation above does not leave the lambda, so the size is tested again before the
    // second mark is touched.
    if (read.Marks.size() == 2) {
      std::string id(read.Marks[1]->ID.str());
      for (size_t at = w.find(id); at != std::string::npos; at = w.find(id, at + made.size())) {
        w.replace(at, id.size(), made);
      }
    }
    return w;
  };
  const std::string want = written(c);
  // The last case ends in a null "assets", which leaves the assets already read in place and so
  // drops no marks.
  for (const std::string& d : {doc({marks, assets}), doc({otherAssets, marks, assets}),
                               doc({marks, otherAssets, assets}), doc({marks, assets, marks}),
                               doc({assets, marks, R"("assets": null)"})}) {
    EXPECT_EQ(written(mustRead(d)), want) << d.substr(0, 120);
  }
  const std::string name = R"("name": ")" + std::string(600000, 'n') + "\"";
  std::istringstream far(doc({marks, name, assets}));
  auto streamed = Read(far);
  ASSERT_TRUE(streamed) << streamed.error().Message();
  streamed->Name.clear();
  EXPECT_EQ(written(*streamed), want) << "from a stream, the list read again lies far behind the window";

  // The opposite outcome: "m:1" was valid against the assets before it but loses them, while
  // "m:gone", on page 0 by default, gains its asset.
  Canvas later = mustRead(doc({assets, marks, otherAssets}));
  ASSERT_EQ(later.Marks.size(), 1u) << "later assets replace those the marks were read after";
  EXPECT_EQ(later.Marks[0]->ID.str(), "m:gone");
}

// Identifiers of any length read and write back as they were, whether held inline or shared,
// and reading gives the rarer fields' block only to cards that set one of them.
TEST(File, IdentifiersOfAnyLengthAndRareFields) {
  // IDs of 62 and 23 characters, and one of 24 for the connection once its "x" is added. The
  // shorter ones lack the usual prefix, which shows that a given ID is kept as it is and not
  // checked for one.
  const std::string longID = "n:" + std::string(60, 'q');
  const std::string edge = std::string(23, 'e');
  Canvas c = mustRead(fmt::format(R"({{"version": 8,
    "nodes": [{{"id": "{0}", "kind": "text", "text": "a"}}, {{"id": "{1}", "kind": "text"}},
              {{"id": "n:0123456789abcdef", "kind": "sticky"}}, {{"kind": "pdf", "page": 0}},
              {{"id": "n:i", "kind": "ink", "points": [0, 0, 10, 10], "color": "red"}}],
    "connections": [{{"id": "{1}x", "from": {{"node": "{0}"}}, "to": {{"node": "{1}"}}}}]}})",
                                  longID, edge));
  ASSERT_EQ(c.Nodes.size(), 5u);
  EXPECT_EQ(c.Nodes[0]->ID.str(), longID);
  EXPECT_EQ(c.Nodes[1]->ID.str(), edge);
  ASSERT_EQ(c.Connections.size(), 1u);
  EXPECT_EQ(c.Connections[0]->ID.str(), edge + "x");
  // The connection's ends are parsed apart from the cards' own IDs, so this compares two
  // separately read IDs by their text.
  EXPECT_EQ(c.Connections[0]->From.Node, c.Nodes[0]->ID);
  EXPECT_EQ(c.Connections[0]->To.Node, c.Nodes[1]->ID);
  // In card order: two plain texts, a sticky, a PDF card and an ink card. The PDF card's page 0
  // equals the default and takes no block; the sticky has one although its JSON sets nothing but
  // ID and kind.
  const bool extras[] = {false, false, true, false, true};
  for (size_t i = 0; i < c.Nodes.size(); ++i) EXPECT_EQ(c.Nodes[i]->HasExtras(), extras[i]) << i;
  // The sticky names no colour and still reads as yellow.
  EXPECT_EQ(c.Nodes[2]->Color(), "yellow");
  EXPECT_EQ(c.Nodes[4]->Color(), "red");

  std::string once = mustWrite(c);
  Canvas back = mustRead(once);
  EXPECT_TRUE(Equal(c, back));
  EXPECT_EQ(mustWrite(back), once);
}

// Every field of a mark reads and writes back as it was; the rarer ones take their block only
// in marks that set one, and a copy of a mark holds its own.
TEST(File, MarksKeepEveryFieldAndTheirRareOnesApart) {
  // The first mark spells out a width of 0 and an empty text, the second sets one rarer field and
  // the third sets them nearly all, so both sides of the rule for the block are covered.
  Canvas c = mustRead(R"({"version": 8,
    "assets": {"a:1": {"mime": "application/pdf", "src": "x", "pages": [{"w": 9, "h": 9}, {"w": 9, "h": 9}]}},
    "marks": [{"id": "m:plain", "asset": "a:1", "page": 1, "kind": "highlight", "color": "blue",
               "rects": [{"x": 1, "y": 2, "w": 3, "h": 4}], "width": 0, "text": ""},
              {"id": "m:words", "asset": "a:1", "kind": "highlight", "color": "yellow", "text": "hi"},
              {"id": "m:ink", "asset": "a:1", "kind": "ink", "color": "red", "points": [1, 2, 3, 4],
               "width": 2.5, "pen": "pencil", "pressure": [0.5, 1],
               "inkCuts": [{"from": [1, 1], "to": [2, 2], "radius": [3, 3]}]}]})");
  ASSERT_EQ(c.Marks.size(), 3u);
  const Mark& plain = *c.Marks[0];
  EXPECT_EQ(plain.Page, 1);
  EXPECT_EQ(plain.Color, "blue");
  ASSERT_EQ(plain.Rects.size(), 1u);
  EXPECT_EQ(plain.Rects[0].H, 4);
  EXPECT_FALSE(plain.HasExtras()) << "zero values of the rarer fields take no block";
  EXPECT_EQ(c.Marks[1]->Text(), "hi");
  const Mark& ink = *c.Marks[2];
  EXPECT_EQ(ink.Points().Copy(), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(ink.Width(), 2.5);
  EXPECT_EQ(ink.Pen(), PenKind::Pencil);
  EXPECT_EQ(ink.Pressure().Copy(), (std::vector<float>{0.5, 1}));
  ASSERT_EQ(ink.InkCuts().size(), 1u);
  EXPECT_EQ(ink.InkCuts()[0].Radius[1], 3);

  std::string once = mustWrite(c);
  Canvas back = mustRead(once);
  EXPECT_TRUE(Equal(c, back));
  EXPECT_EQ(mustWrite(back), once);

  // The copy is changed through Set() while the original stays in the canvas. If the two shared
  // their rarer fields, every holder of the original mark would see the new width.
  Mark copy = ink;
  copy.Set().Width = 3;
  EXPECT_EQ(ink.Width(), 2.5) << "a copy has extras of its own";
  // Only the snapshot's list gets the changed mark. The comparison then fails only if the list is
  // not shared with the canvas and Equal looks into the rarer fields, here a width of 3 against
  // 2.5.
  Canvas changed = back.Snapshot();
  changed.Marks[2] = std::make_shared<const Mark>(std::move(copy));
  EXPECT_FALSE(Equal(back, changed));
}

// A sample beyond what can be drawn (the renderer refuses a whole shape with one) is dropped
// with its pressure, wherever the stroke lies; the others stay. An ink card keeps two samples.
TEST(File, UndrawableSamplesAreDropped) {
  // A sample is dropped as a whole even when only one of its coordinates is too large: (1e30, 5)
  // and (3, 1e20) both go. The limit is 16777216 in either direction, and that value itself stays.
  Canvas c = mustRead(R"({"version": 8,
    "assets": {"a:1": {"mime": "application/pdf", "src": "x", "pages": [{"w": 9, "h": 9}]}},
    "nodes": [
      {"id": "n:ink", "kind": "ink", "width": 2, "points": [0, 0, 1e30, 5, 10, 20], "pressure": [0.1, 0.2, 0.3]},
      {"id": "n:dot", "kind": "ink", "width": 2, "points": [4, 4, -3e38, 0]},
      {"id": "n:book", "kind": "notebook",
       "sheets": [{"ink": [{"id": "s:1", "points": [1, 2, 3, 1e20, 5, 6], "pressure": [0.5]},
                           {"id": "s:2", "points": [0, 0, 16777216, -16777216]}]}]}],
    "marks": [{"id": "m:ink", "asset": "a:1", "kind": "ink", "points": [1e25, 1, 7, 8]}]})");
  ASSERT_EQ(c.Nodes.size(), 3u);
  // Ink cards are fitted to their points: 1 unit of padding on each side for this width.
  const Node& ink = *c.Nodes[0];
  // Fitting moves the points, so their distances are compared and not their positions: from (0, 0)
  // to (10, 20) once the middle sample is gone. Its pressure 0.2 goes with it.
  ASSERT_EQ(ink.Points().size(), 4u);
  EXPECT_EQ(ink.Points()[2] - ink.Points()[0], 10);
  EXPECT_EQ(ink.Points()[3] - ink.Points()[1], 20);
  EXPECT_EQ(ink.Pressure().Copy(), (std::vector<float>{0.1f, 0.3f}));
  // The card must be fitted after the drop: the remaining points span 10 units, while the dropped
  // sample would have made the card about 1e30 wide.
  EXPECT_LT(ink.W, 20);
  // One drawable sample is left here, fewer than an ink card may have, so it is doubled: both
  // samples are the same point.
  const Node& dot = *c.Nodes[1];
  ASSERT_EQ(dot.Points().size(), 4u);
  EXPECT_EQ(dot.Points()[0], dot.Points()[2]);
  EXPECT_EQ(dot.Points()[1], dot.Points()[3]);
  const Stroke& st = *c.Nodes[2]->Sheets()[0]->Ink[0];
  EXPECT_EQ(st.Points.Copy(), (std::vector<float>{1, 2, 5, 6}));
  // The pressure list is shorter than the stroke. The dropped sample, at index 1, has no entry in
  // it, so the single value for the first sample stays.
  EXPECT_EQ(st.Pressure.Copy(), (std::vector<float>{0.5}));
  EXPECT_EQ(c.Nodes[2]->Sheets()[0]->Ink[1]->Points.size(), 4u) << "the limit itself is drawable";
  ASSERT_EQ(c.Marks.size(), 1u);
  // A mark may keep a single sample; nothing is doubled here.
  EXPECT_EQ(c.Marks[0]->Points().Copy(), (std::vector<float>{7, 8}));
  std::string once = mustWrite(c);
  EXPECT_EQ(mustWrite(mustRead(once)), once);
}

// Exact case has no priority over order: "X": 5 followed by "x": 6 gives 6, and "x": 1 followed by
// "X": 2 gives 2.
TEST(File, KeysMatchWithoutCaseAndLaterMembersWin) {
  Canvas c = mustRead(R"({"VERSION": 8, "Camera": {"x": 1, "X": 2, "z": 3},
    "nodes": [{"ID": "n:1", "Kind": "text", "X": 5, "x": 6, "text": "a", "text": null}]})");
  EXPECT_EQ(c.Camera.X, 2);
  EXPECT_EQ(c.Camera.Z, 3);
  EXPECT_EQ(c.Nodes[0]->X, 6);
  EXPECT_EQ(c.Nodes[0]->Text, "a") << "null leaves the field as it is";
}

// Looking at the head is much stricter than Read: "version" must come first in exactly this
// spelling, with "primary" right after it. In doubt the result is the zero value, never an error.
TEST(File, ReadPresentation) {
  // Ends right after the "camera" key, so that the cases can add a broken or overlong rest.
  // Whatever follows the primary form must not matter.
  const std::string pdfHead =
      R"({"version": 8, "primary": {"node": "n:1", "kind": "pdf", "pages": 3, "firstPage": {"w": 612, "h": 792}}, "camera": )";
  struct Case {
    std::string name, input;
    bool found;
  };
  // A frame is no primary form, so its kind gives the zero value. In the case beyond the head, the
  // 5,000 bytes of padding push the end of the primary object past the 4,096 bytes looked at.
  const std::vector<Case> cases = {
      {"pdf head", pdfHead + "[broken", true},
      {"markdown", R"({"version":8,"primary":{"node":"n:1","kind":"markdown"}})", true},
      {"notebook", R"({"version":8,"primary":{"node":"n:1","kind":"notebook","pages":2}})", true},
      {"frame", R"({"version":8,"primary":{"node":"n:1","kind":"frame"}})", false},
      {"no node", R"({"version":8,"primary":{"kind":"pdf"}})", false},
      {"camera first", R"({"camera":{},"version":8,"primary":{"node":"n:1","kind":"pdf"}})", false},
      {"capital V", R"({"Version":8,"primary":{"node":"n:1","kind":"pdf"}})", false},
      {"version 7", R"({"version":7,"primary":{"node":"n:1","kind":"pdf"}})", false},
      {"version 8.0", R"({"version":8.0,"primary":{"node":"n:1","kind":"pdf"}})", false},
      {"no primary", R"({"version":8,"camera":{}})", false},
      {"cut short", R"({"version":8,"primary":{"node":"n:1","kind":"pd)", false},
      {"beyond the head", R"({"version":8,"primary":{"node":"n:1","kind":"pdf","x":")" +
                              std::string(5000, 'x') + R"("}})", false},
      {"mistyped", R"({"version":8,"primary":{"node":"n:1","kind":"pdf","pages":"3"}})", false},
      {"empty", "", false},
      {"garbage", "\xff\xfe{", false},
  };
  for (const Case& tc : cases) {
    Presentation p = ReadPresentation(tc.input);
    EXPECT_EQ(!p.IsZero(), tc.found) << tc.name;
  }
  Presentation p = ReadPresentation(pdfHead);
  EXPECT_EQ(p.Node.str(), "n:1");
  EXPECT_EQ(p.Kind, Kind::PDF);
  EXPECT_EQ(p.Pages, 3);
  EXPECT_EQ(p.FirstPage.H, 792);
  std::istringstream stream(pdfHead + std::string(10000, ' '));
  EXPECT_EQ(ReadPresentation(stream).Pages, 3);

  // A written document with a primary form can be sniffed.
  std::string written = mustWrite(mustRead(readFile(testdata() / "full.in.vellumor")));
  // Ties the two sides together: this fails if Write stops putting the version and the primary
  // form first.
  EXPECT_EQ(ReadPresentation(written).Kind, Kind::PDF);
}

// Version and page count are set wrong on purpose. Write must put 8 and the true 2 pages into its
// output without storing either in the canvas.
TEST(File, WriteLeavesTheCanvasAlone) {
  Canvas c = mustRead(readFile(testdata() / "full.in.vellumor"));
  c.Version = 3;
  c.Primary = {ID("n:pdf0000000000001"), Kind::PDF, 0, {}};
  Canvas before = c.Snapshot();
  std::string out = mustWrite(c);
  EXPECT_EQ(c.Version, 3);
  EXPECT_EQ(c.Primary.Pages, 0);
  EXPECT_TRUE(Equal(c, before));
  EXPECT_NE(out.find("\"version\": 8,"), std::string::npos);
  EXPECT_NE(out.find("\"pages\": 2,"), std::string::npos) << "the primary form is computed";

  c.Remove(ID("n:pdf0000000000001"));
  // Set again after the removal, so that the canvas names the deleted node whatever Remove did to
  // this field.
  c.Primary = {ID("n:pdf0000000000001"), Kind::PDF, 2, {}};
  EXPECT_EQ(mustWrite(c).find("\"primary\""), std::string::npos)
      << "a primary form naming a deleted node is not written";
}

// The message gives the path of the offending number in the file's own spelling. For points the
// index counts values and not samples: "points[1]" is the y of the first sample.
TEST(File, WriteRefusesNumbersThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::function<void(Canvas&)> change;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"camera", [&](Canvas& c) { c.Camera.X = std::nan(""); }, "camera.X"},
      {"node", [&](Canvas& c) { c.Nodes[0]->W = inf; }, "nodes[0].w"},
      {"points", [&](Canvas& c) { c.Nodes[0]->Set().Points = {1, static_cast<float>(-inf)}; },
       "nodes[0].points[1]"},
  };
  // Each case starts from a fresh canvas with one text card, so that a bad number from one case
  // cannot cause the error of the next.
  for (const Case& tc : cases) {
    Canvas c = New();
    auto n = std::make_shared<Node>();
    n->ID = ID("n:1");
    n->Kind = Kind::Text;
    c.Nodes.push_back(n);
    tc.change(c);
    auto w = Write(c);
    ASSERT_FALSE(w) << tc.name;
    EXPECT_EQ(w.error().Message(), "plenith: " + tc.want + " is not a finite number");
    std::ostringstream out;
    EXPECT_FALSE(Write(out, c)) << tc.name;
    EXPECT_EQ(out.str(), "") << "nothing is written when the document cannot be";
  }
}

// The second object has a version that would be refused, so success shows that nothing after the
// first value is interpreted.
TEST(File, StreamsAndTrailingBytes) {
  std::istringstream in(R"({"version": 8, "name": "x"} {"version": 7})");
  auto c = Read(in);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->Name, "x");
  std::ostringstream out;
  ASSERT_TRUE(Write(out, *c));
  EXPECT_EQ(out.str(), mustWrite(*c));

  // A file, and a stream that was read from already: what is left is the document.
  std::ifstream file(testdata() / "full.in.vellumor", std::ios::binary);
  auto fromFile = Read(file);
  ASSERT_TRUE(fromFile) << fromFile.error().Message();
  EXPECT_EQ(mustWrite(*fromFile), readFile(testdata() / "full.want.vellumor"));
  // "skip me" is 7 characters long, exactly what ignore takes away. The reader has to start at the
  // stream's current position; going back to its beginning would meet text that is not JSON.
  std::istringstream rest("skip me" + std::string(R"({"version": 8, "name": "rest"})"));
  rest.ignore(7);
  auto fromRest = Read(rest);
  ASSERT_TRUE(fromRest) << fromRest.error().Message();
  EXPECT_EQ(fromRest->Name, "rest");
}

// Operations build new lists and records instead of changing shared ones, so a snapshot taken
// before them (as handed to a saving thread) still writes the same bytes afterwards.
TEST(File, OperationsLeaveSnapshotsAlone) {
  // The snapshot is taken before any change and its bytes are kept. Each operation below works on
  // the canvas alone, so a single record changed in place while still shared would alter the final
  // bytes.
  Canvas c = mustRead(readFile(testdata() / "full.in.vellumor"));
  const Canvas s = c.Snapshot();
  const std::string before = mustWrite(s);

  // The pointer is written through directly, so the record it gives must belong to this canvas
  // alone by then. The same holds for the notebook card below.
  Node* ink = c.Node(ID("n:ink0000000000001"));
  ink->X += 3;
  ink->Set().Points = {0, 0, 50, 50};
  FitInk(*ink);
  Node* nb = c.Node(ID("n:nb00000000000001"));
  nb->SetNotebookStyle({"dots", 9});
  // Copies an existing ink card under a new ID and gives the copy its own cuts through Set(),
  // which must not reach the card it was copied from.
  auto fresh = std::make_shared<Node>(*c.Node(ID("n:ink0000000000002")));
  fresh->ID = NewID();
  fresh->Set().InkCuts = {InkCut{{1, 1}, {2, 2}, {1, 1}}};
  c.Add(fresh);
  c.Remove(ID("n:text000000000001"));
  c.Connections[0]->From.Side = Side("bogus");
  c.NormalizeConnections();
  c.FramesFirst();
  c.Camera.Z = 3;

  EXPECT_EQ(mustWrite(s), before);
  // Shows that the operations did change the canvas; without it the comparison above would also
  // hold if they had done nothing.
  EXPECT_FALSE(Equal(c, s));
}

// The first spelling of a repeated tag wins, so "IDEA,idea,Idea" gives "IDEA". Text is trimmed
// again after the "#" is removed, so "# spaced " gives "spaced", and only one "#" goes, so
// "##double" keeps its second. The ideographic space U+3000 is trimmed as well, and a lone "#"
// leaves nothing and is dropped.
TEST(File, SourceTags) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"#Idea,idea, x,  ,Plan", {"Idea", "x", "Plan"}},
      {"a\uFF0Cb\nc", {"a", "b", "c"}},
      {"# spaced , ##double, \u3000wide\u3000", {"spaced", "#double", "wide"}},
      {"", {}},
      {",,,#,", {}},
      {"IDEA,idea,Idea", {"IDEA"}},
  };
  for (const Case& tc : cases) EXPECT_EQ(SourceTags(tc.text), tc.want) << tc.text;
}

}  // namespace
}  // namespace plenith::doc
