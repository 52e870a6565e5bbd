// The card format of the clipboard: what a clip from any program may bring into a document.
#include <gtest/gtest.h>

#include <set>

#include "internal/doc/file.h"
#include "vexo/base/base64.h"

namespace plenith::doc {
namespace {

std::string png() { return "data:image/png;base64," + vexo::base::Base64Encode("\x89PNG..."); }

// Clips refused whole: nothing of them may enter a document.
TEST(ClipTest, RefusedWhole) {
  struct row {
    std::string name, clip;
  } rows[] = {
      {"not JSON", "{\"nodes\": ["},
      {"not an object", "[1, 2]"},
      {"a mistyped member", R"({"nodes": [{"kind": "sticky", "x": "left"}]})"},
      {"no nodes", R"({"nodes": null})"},
      {"only cards of unknown kinds", R"({"nodes": [{"kind": "hologram", "x": 1}, null]})"},
      {"an ink card without a stroke", R"({"nodes": [{"kind": "ink", "points": [1, 2]}]})"},
      {"a number past a double", R"({"nodes": [{"kind": "sticky", "x": 1e999}]})"},
      {"a point past a float", R"({"nodes": [{"kind": "ink", "points": [0, 0, 1e39, 1]}]})"},
  };
  for (const row& r : rows) EXPECT_FALSE(ReadClip(r.clip).has_value()) << r.name;
  EXPECT_FALSE(ReadClip(std::string(MaxClipBytes + 1, ' ')).has_value());
}

// What a canvas file could not hold is dropped; the rest is read with names in any letter
// case and normalised as the canvas reader would.
TEST(ClipTest, KeepsWhatAFileCouldHold) {
  std::string bad64 = "data:image/png;base64,!!!";
  std::string clip = R"({"NODES": [null,
      {"id": "n:0000000000000001", "kind": "sticky", "X": 5, "y": 6, "w": 0, "space": "a:x"},
      {"id": "n:0000000000000002", "Kind": "hologram"},
      {"id": "n:0000000000000003", "kind": "picture", "asset": "a:000000000000000a"}],
    "assets": [
      {"id": "a:000000000000000a", "mime": "image/png", "w": 2, "h": 2, "src": ")" + png() + R"("},
      {"id": "a:000000000000000a", "mime": "image/png", "src": ")" + png() + R"("},
      {"id": "a:000000000000000b", "mime": "image/jpeg", "src": ")" + png() + R"("},
      {"id": "a:000000000000000c", "mime": "image/png", "src": ")" + bad64 + R"("},
      {"id": "../../x", "mime": "image/png", "src": ")" + png() + R"("},
      {"id": "a:000000000000000d", "mime": "application/pdf", "src": "data:application/pdf;base64,JVBERg==",
       "pages": [{"w": 600, "h": 800}]},
      null],
    "marks": [
      {"id": "m:1", "asset": "a:000000000000000d", "page": 0, "kind": "highlight", "color": "yellow"},
      {"id": "m:2", "asset": "a:000000000000000d", "page": 3, "kind": "highlight"},
      {"id": "m:3", "asset": "a:000000000000000b", "page": 0, "kind": "highlight"}],
    "connections": [{"id": "e:1", "from": {"node": "n:0000000000000001"},
                     "to": {"node": "n:0000000000000003"}, "arrows": "end"},
                    {"id": "e:2", "from": {"node": "n:1"}, "to": {"node": "n:1"}}],
    "unknown": {"deep": [1, 2, 3]}})";
  auto c = ReadClip(clip);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  ASSERT_EQ(c->Nodes.size(), 2u);
  EXPECT_EQ(c->Nodes[0]->Kind, Kind::Sticky);
  EXPECT_EQ(c->Nodes[0]->X, 5);
  EXPECT_EQ(c->Nodes[0]->Space(), ID());
  EXPECT_EQ(c->Nodes[0]->W, DefaultWidth(Kind::Sticky));
  EXPECT_EQ(c->Nodes[0]->Color(), "yellow");
  std::vector<std::string> assets;
  for (const auto& a : c->Assets) assets.emplace_back(a->ID.str());
  EXPECT_EQ(assets, (std::vector<std::string>{"a:000000000000000a", "a:000000000000000d"}));
  EXPECT_EQ(c->Assets[0]->W, 2);  // the first of two with one ID
  ASSERT_EQ(c->Marks.size(), 1u);
  EXPECT_EQ(c->Marks[0]->ID, ID("m:1"));
  ASSERT_EQ(c->Connections.size(), 1u);
}

// A picture or PDF card whose asset the clip brings but that is refused goes with it: alone,
// the clip is refused whole; beside another card, that card comes.
TEST(ClipTest, CardsOfRefusedAssetsGoWithThem) {
  const std::string gif = vexo::base::Base64Encode("GIF89a...");
  struct row {
    std::string name, kind, mime, src;
  } rows[] = {
      {"data that does not decode", "picture", "image/png", "data:image/png;base64,!!!"},
      {"bytes of another type", "picture", "image/png", "data:image/png;base64," + gif},
      {"a data URL of another type", "picture", "image/png", "data:image/gif;base64," + gif},
      {"no data URL", "picture", "image/gif", "https://e.com/x.gif"},
      {"a PDF that is not one", "pdf", "application/pdf", "data:application/pdf;base64," + gif},
      {"an ID not of ours", "picture", "image/gif", "data:image/gif;base64," + gif},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string id = r.name == "an ID not of ours" ? "a:1" : "a:000000000000000a";
    const std::string picture = R"({"kind": ")" + r.kind + R"(", "asset": ")" + id + R"("})";
    const std::string assets = R"("assets": [{"id": ")" + id + R"(", "mime": ")" + r.mime +
                               R"(", "src": ")" + r.src + R"(", "pages": [{"w": 1, "h": 1}]}])";
    EXPECT_FALSE(ReadClip(R"({"nodes": [)" + picture + "], " + assets + "}").has_value());
    auto c = ReadClip(R"({"nodes": [)" + picture + R"(, {"kind": "sticky"}], )" + assets + "}");
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    ASSERT_EQ(c->Nodes.size(), 1u);
    EXPECT_EQ(c->Nodes[0]->Kind, Kind::Sticky);
    EXPECT_TRUE(c->Assets.empty());
  }
  // Its own bytes, of its own type: the card comes with its asset.
  auto c = ReadClip(R"({"nodes": [{"kind": "picture", "asset": "a:000000000000000a"}], "assets": [
      {"id": "a:000000000000000a", "mime": "image/gif", "src": "data:image/gif;base64,)" + gif + R"("}]})");
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  EXPECT_EQ(c->Nodes.size(), 1u);
  EXPECT_EQ(c->Assets.size(), 1u);
}

// A pasted notebook is a new one: none of its strokes keeps the ID it was copied with, nor do
// the strokes other cards carry, and two reads of one clip share none.
TEST(ClipTest, NotebookStrokesGetFreshIDs) {
  std::string clip = R"({"nodes": [{"kind": "notebook", "sheets": [
      {"ink": [{"id": "s:1", "width": 2, "points": [0, 0, 1, 1]},
               {"id": "s:1", "width": 2, "points": [2, 2, 3, 3]}]},
      {"ink": [{"width": 2, "points": [0, 0, 1, 1]}]}]},
      {"kind": "markdown", "sheets": [null, {"ink": [{"id": "s:1", "points": [0, 0, 1, 1]}, null]}]}]})";
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    auto c = ReadClip(clip);
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    for (const auto& n : c->Nodes) {
      for (const auto& sh : n->Sheets()) {
        if (!sh) continue;
        for (const auto& st : sh->Ink) {
          if (!st) continue;
          EXPECT_TRUE(st->ID.str().starts_with("s:")) << st->ID.str();
          EXPECT_TRUE(seen.emplace(st->ID.str()).second) << std::string(st->ID.str());
        }
      }
    }
  }
  EXPECT_EQ(seen.size(), 8u);
}

// Written compactly and read back whole; no card writes "nodes" as null.
TEST(ClipTest, WritesAndReadsBack) {
  Clip empty;
  EXPECT_EQ(WriteClip(empty).value(), R"({"nodes":null})");
  auto n = std::make_shared<Node>();
  n->ID = NewID();
  n->Kind = Kind::Ink;
  n->Set().Points = List<float>(std::vector<float>{0.1f, 0.2f, 10, 20});
  n->Set().Width = 3;
  FitInk(*n);
  Clip c;
  c.Nodes = {n};
  auto bytes = WriteClip(c);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->find('\n'), std::string::npos);
  auto back = ReadClip(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(WriteClip(*back).value(), *bytes);
  n->X = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(WriteClip(c).has_value());
}

}  // namespace
}  // namespace plenith::doc
