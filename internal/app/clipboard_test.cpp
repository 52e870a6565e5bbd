// The card clipboard: what a copy writes, what a paste brings into this or another document,
// and that a clip from elsewhere cannot spoil a document.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "internal/app/view_fixture_test.h"
#include "internal/doc/file.h"
#include "vexo/base/base64.h"
#include "vexo/internal/image/image.h"
#include "vexo/transfer/data.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::undoSteps;
using testing::view;
using vexo::transfer::Format;

const Format blocks{std::string(ClipFormat)};
const Format png{"image/png"};

vexo::transfer::Data clipboard(view& v) {
  return v.app->services.ReadClipboardData(v.app->services.ClipboardFormats());
}

std::string read(view& v, const Format& f) {
  auto r = clipboard(v).Read(f);
  return r ? *r : std::string("<none>");
}

// Hands what one window copied to another, as the system clipboard would.
void carry(view& from, view& to) { to.app->services.WriteClipboardData(clipboard(from)); }

#ifndef _WIN32
// jq's answer to a filter over the text, one compact line. jq, the outside reader, runs in the
// native build only.
std::string jq(const std::string& filter, const std::string& text) {
  auto path = std::filesystem::temp_directory_path() / "plenith-clip-jq.json";
  std::ofstream(path) << text;
  std::string cmd = "jq -c '" + filter + "' " + path.string();
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  std::filesystem::remove(path);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
#endif

std::shared_ptr<const doc::Asset> asset(const std::string& id, const std::string& bytes,
                                        const std::string& mime = "image/png") {
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::ID(id);
  a->Mime = mime;
  a->W = 2;
  a->H = 1;
  a->Src = "data:" + mime + ";base64," + vexo::base::Base64Encode(bytes);
  if (mime == doc::PDFMime) a->Pages = doc::List<doc::PageSize>(std::vector<doc::PageSize>{{600, 800}});
  return a;
}

std::shared_ptr<doc::Node> with(std::shared_ptr<doc::Node> n, const std::string& assetID) {
  n->Set().AssetID = doc::ID(assetID);
  return n;
}

// Every ID the document holds, with repeats.
std::vector<std::string> allIDs(const doc::Canvas& c) {
  std::vector<std::string> out;
  for (const auto& n : c.Nodes) {
    out.emplace_back(n->ID.str());
    for (const auto& sh : n->Sheets()) {
      for (const auto& st : sh->Ink) out.emplace_back(st->ID.str());
    }
  }
  for (const auto& [id, a] : c.Assets) out.emplace_back(a->ID.str());
  for (const auto& m : c.Marks) out.emplace_back(m->ID.str());
  for (const auto& e : c.Connections) out.emplace_back(e->ID.str());
  return out;
}

// The document as the autosave writes it reads back.
void writesAndReadsBack(const doc::Canvas& c) {
  auto bytes = doc::Write(c);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().Message();
  auto back = doc::Read(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(back->Nodes.size(), c.Nodes.size());
}

// A frame copies its members with it; its title stays out of the text. The card format keeps
// the file's member order and omission rules, shortest floats and 32-bit lists, and reads
// back with names in any letter case.
TEST(ClipboardTest, CopyWritesTheFormats) {
  auto frame = card(doc::Kind::Frame, 0, 0, 600, 400, "Plans");
  auto sticky = card(doc::Kind::Sticky, 40, 40, 200, 0.1, "  buy milk \n", "pink");
  auto ink = card(doc::Kind::Ink, 300, 60, 50, 50);
  ink->Set().Points = doc::List<float>(std::vector<float>{0.1f, 0.2f, 30, 40});
  ink->Set().Width = 2.5;
  auto outside = card(doc::Kind::Markdown, 900, 0, 300, 100, "# elsewhere");
  view v(canvasOf({frame, sticky, ink, outside}));
  v.ed().Select({frame->ID});
  ASSERT_TRUE(v.app->Copy());
  EXPECT_EQ(clipboard(v).Formats(), (std::vector<Format>{blocks, Format::Text}));
  EXPECT_EQ(read(v, Format::Text), "buy milk");
  std::string clip = read(v, blocks);
#ifndef _WIN32
  EXPECT_EQ(jq("[.nodes[].kind]", clip), R"(["frame","sticky","ink"])");
  EXPECT_EQ(jq(".nodes[1] | keys_unsorted", clip),
            R"(["id","kind","x","y","w","h","text","color"])");
  EXPECT_EQ(jq("keys_unsorted", clip), R"(["nodes"])");
#endif
  EXPECT_NE(clip.find(R"("h":0.1,)"), std::string::npos) << clip;
  EXPECT_NE(clip.find(R"("points":[0.1,0.2,30,40])"), std::string::npos) << clip;
  EXPECT_EQ(clip.find('\n'), std::string::npos);

  std::string shouting = clip;
  for (std::string_view name : {"\"nodes\"", "\"kind\"", "\"text\""}) {
    std::string upper(name);
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (size_t at; (at = shouting.find(name)) != std::string::npos;) shouting.replace(at, name.size(), upper);
  }
  view other(canvasOf({}));
  ASSERT_TRUE(other.app->pasteBlocks(shouting));
  ASSERT_EQ(other.ed().Doc->Nodes.size(), 3u);
  EXPECT_EQ(other.ed().Doc->Nodes[1]->Text, sticky->Text);

  // Nothing selected writes nothing.
  v.ed().SelectNone();
  EXPECT_FALSE(v.app->Copy());
  EXPECT_FALSE(clipboard(v).Formats().empty());
}

// One PNG picture goes out as a picture too, for programs that only paste pictures; its
// card goes out without text, and a picture pasted back becomes a picture card.
TEST(ClipboardTest, OnePictureAlsoWritesPNG) {
  vexo::image::RGBA img{.Width = 2, .Height = 1, .Pix = std::vector<uint8_t>(8, 200)};
  std::string bytes = vexo::image::EncodePNG(img).value();
  view v(canvasOf({with(card(doc::Kind::Picture, 0, 0, 100, 50), "a:00000000000000aa")}));
  v.ed().Doc->Assets[doc::ID("a:00000000000000aa")] = asset("a:00000000000000aa", bytes);
  v.ed().SelectAll();
  ASSERT_TRUE(v.app->Copy());
  EXPECT_EQ(clipboard(v).Formats(), (std::vector<Format>{blocks, png}));
  EXPECT_EQ(read(v, png), bytes);

  view other(canvasOf({}));
  other.app->services.WriteClipboardData(
      vexo::transfer::New({vexo::transfer::NewItem({vexo::transfer::Bytes(png, bytes)})}));
  other.app->Paste();
  ASSERT_EQ(other.ed().Doc->Nodes.size(), 1u);
  const doc::Node& n = *other.ed().Doc->Nodes[0];
  EXPECT_EQ(n.Kind, doc::Kind::Picture);
  EXPECT_EQ(n.X, other.app->viewCentre().X);
  const doc::Asset* a = other.ed().Doc->Asset(n.AssetID());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->W, 2);
  EXPECT_EQ(a->Name, "clipboard.png");
  other.app->services.WriteClipboardData(
      vexo::transfer::New({vexo::transfer::NewItem({vexo::transfer::Bytes(png, "not a picture")})}));
  other.app->Paste();
  EXPECT_EQ(other.ed().Doc->Nodes.size(), 1u);
}

// Copy in one window, paste in another document, as table rows: assets are added, shared or
// re-identified, marks and connections come along only where they belong.
TEST(ClipboardTest, RoundTripsBetweenDocuments) {
  const std::string pic = "a:0000000000000001", pdf = "a:0000000000000002";
  auto source = [&] {
    auto a = card(doc::Kind::Markdown, 0, 0, 300, 100, "see ![x](asset:" + pic + ")");
    auto b = with(card(doc::Kind::Picture, 400, 0, 100, 50), pic);
    auto p = with(card(doc::Kind::PDF, 0, 300, 200, 0), pdf);
    auto c = canvasOf({a, b, p});
    c->Assets[doc::ID(pic)] = asset(pic, "\x89PNG picture");
    c->Assets[doc::ID(pdf)] = asset(pdf, "%PDF", doc::PDFMime);
    auto m = std::make_shared<doc::Mark>();
    m->ID = doc::NewMarkID();
    m->Asset = doc::ID(pdf);
    m->Kind = doc::MarkKind::Highlight;
    m->Color = "yellow";
    c->Marks.push_back(m);
    auto e = std::make_shared<doc::Connection>();
    e->ID = doc::NewConnectionID();
    e->From.Node = a->ID;
    e->To.Node = b->ID;
    e->Arrows = doc::ArrowsEnd;
    c->Connections.push_back(e);
    auto far = std::make_shared<doc::Connection>(*e);
    far->ID = doc::NewConnectionID();
    far->To.Node = p->ID;
    c->Connections.push_back(far);
    return c;
  };
  struct row {
    std::string name;
    std::function<std::shared_ptr<doc::Canvas>()> target;
    bool allCards;               // copy every card, else the first two only
    size_t assets, marks, links; // in the target after the paste
    bool renamedPicture;         // the picture came in under a new ID
  } rows[] = {
      {"into an empty document", [] { return canvasOf({}); }, true, 2, 1, 2, false},
      {"into a copy of itself", source, true, 2, 1, 4, false},
      {"two cards", [] { return canvasOf({}); }, false, 1, 0, 1, false},
      {"over a different asset of the same ID",
       [&] {
         auto c = canvasOf({});
         c->Assets[doc::ID(pic)] = asset(pic, "\x89PNG another picture");
         return c;
       },
       false, 2, 0, 1, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    view from(source());
    if (r.allCards) {
      from.ed().SelectAll();
    } else {
      from.ed().Select({from.ed().Doc->Nodes[0]->ID, from.ed().Doc->Nodes[1]->ID});
    }
    ASSERT_TRUE(from.app->Copy());
    view to(r.target());
    size_t before = to.ed().Doc->Nodes.size();
    carry(from, to);
    to.app->Paste();
    const doc::Canvas& c = *to.ed().Doc;
    EXPECT_EQ(c.Nodes.size() - before, r.allCards ? 3u : 2u);
    EXPECT_EQ(c.Assets.size(), r.assets);
    EXPECT_EQ(c.Marks.size(), r.marks);
    EXPECT_EQ(c.Connections.size(), r.links);
    EXPECT_EQ(to.ed().Sel.size(), c.Nodes.size() - before);
    const doc::Node& md = *to.ed().Node(to.ed().Sel[0]);
    const doc::Node& picture = *to.ed().Node(to.ed().Sel[1]);
    EXPECT_EQ(picture.AssetID() == doc::ID(pic), !r.renamedPicture);
    EXPECT_EQ(md.Text, "see ![x](asset:" + std::string(picture.AssetID().str()) + ")");
    EXPECT_NE(c.Asset(picture.AssetID()), nullptr);
    EXPECT_EQ(undoSteps(to.ed()), 1);
    EXPECT_EQ(to.ed().Doc->Nodes.size(), before);
    EXPECT_EQ(to.ed().Doc->Assets.size(), r.target()->Assets.size());
  }
}

// Repeated pastes step 24 units away while the copied cards are in view; a copy starts the
// run again; once the cards are gone the group lands at the view's centre.
TEST(ClipboardTest, RepeatedPastesStepAway) {
  auto a = card(doc::Kind::Sticky, 100, 100, 200, 200);
  view v(canvasOf({a}));
  v.ed().Select({a->ID});
  ASSERT_TRUE(v.app->Copy());
  std::vector<double> xs;
  for (int i = 0; i < 3; ++i) {
    v.app->Paste();
    xs.push_back(v.ed().Node(v.ed().Sel[0])->X);
  }
  EXPECT_EQ(xs, (std::vector<double>{124, 148, 172}));
  EXPECT_EQ(v.app->pasted.count, 3);
  v.ed().Select({a->ID});
  ASSERT_TRUE(v.app->Copy());
  EXPECT_EQ(v.app->pasted.count, 0);
  v.app->Paste();
  EXPECT_EQ(v.ed().Node(v.ed().Sel[0])->X, 124);

  // The copied card is gone: centred in the view (1000 × 700 at zoom 1, camera at 0), then
  // 24 further for the next.
  v.ed().Remove({a->ID});
  v.app->Paste();
  const doc::Node& n = *v.ed().Node(v.ed().Sel[0]);
  EXPECT_EQ(n.X, 500 - 100 + 24);
  EXPECT_EQ(n.Y, 350 - 100 + 24);
}

// A clip that does not read, or holds a number that cannot be stored, changes nothing: no
// card, no undo step, no report to the window, no step in the paste run. A card of a kind
// this program does not know is left out, so the document still reads back.
TEST(ClipboardTest, RefusedClipChangesNothing) {
  auto a = card(doc::Kind::Sticky, 0, 0, 200, 200, "keep");
  view v(canvasOf({a}));
  int changes = v.host->changes;
  for (std::string clip : {std::string("{\"nodes\": [{\"kind\": \"sticky\""),
                           std::string(R"({"nodes": [{"kind": "hologram"}]})"),
                           std::string(R"({"nodes": [{"kind": "sticky", "x": 1e308}, {"kind": "sticky", "x": -1e308}]})"),
                           // A picture whose data is not a picture, nor decodes.
                           std::string(R"({"nodes": [{"kind": "picture", "asset": "a:000000000000000a"}], "assets": [
                               {"id": "a:000000000000000a", "mime": "image/png", "src": "data:image/png;base64,AAAA"}]})"),
                           std::string(R"({"nodes": [{"kind": "picture", "asset": "a:000000000000000a"}], "assets": [
                               {"id": "a:000000000000000a", "mime": "image/png", "src": "data:image/png;base64,!"}]})")}) {
    SCOPED_TRACE(clip);
    v.app->services.WriteClipboardData(vexo::transfer::New(
        {vexo::transfer::NewItem({vexo::transfer::Bytes(blocks, clip),
                                  vexo::transfer::Bytes(Format::Text, "fallback")})}));
    v.app->Paste();
    EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
    EXPECT_FALSE(v.ed().CanUndo());
    EXPECT_EQ(v.host->changes, changes);
    EXPECT_EQ(v.app->pasted.count, 0);
  }
  EXPECT_TRUE(v.app->pasteBlocks(R"({"nodes": [{"kind": "hologram"}, {"kind": "sticky", "text": "new"}]})"));
  ASSERT_EQ(v.ed().Doc->Nodes.size(), 2u);
  writesAndReadsBack(*v.ed().Doc);
}

// Two pastes of a notebook leave no ID twice in the document, strokes included.
TEST(ClipboardTest, DoublePasteRepeatsNoID) {
  auto nb = card(doc::Kind::Notebook, 0, 0, 400, 0);
  auto sheet = std::make_shared<doc::Sheet>();
  sheet->Ruling = "lined";
  auto st = std::make_shared<doc::Stroke>();
  st->ID = doc::NewStrokeID();
  st->Width = 2;
  st->Points = doc::List<float>(std::vector<float>{0, 0, 10, 10});
  sheet->Ink = doc::List<std::shared_ptr<const doc::Stroke>>(
      std::vector<std::shared_ptr<const doc::Stroke>>{st});
  nb->Set().Sheets = doc::List<std::shared_ptr<const doc::Sheet>>(
      std::vector<std::shared_ptr<const doc::Sheet>>{sheet});
  nb->Set().Paper = "a4";
  view v(canvasOf({nb}));
  v.ed().SelectAll();
  ASSERT_TRUE(v.app->Copy());
  v.app->Paste();
  v.app->Paste();
  std::vector<std::string> ids = allIDs(*v.ed().Doc);
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  writesAndReadsBack(*v.ed().Doc);
}

// Plain text becomes one Markdown card at the view's centre without its trailing line feeds;
// blank text pastes nothing; the commands follow the names, and leave an edited card's text
// to its field.
TEST(ClipboardTest, TextAndCommands) {
  view v(canvasOf({}));
  v.app->services.WriteClipboard("  note\n\n\n");
  EXPECT_TRUE(v.command("pasteAndMatchStyle"));
  ASSERT_EQ(v.ed().Doc->Nodes.size(), 1u);
  const doc::Node& n = *v.ed().Doc->Nodes[0];
  EXPECT_EQ(n.Kind, doc::Kind::Markdown);
  EXPECT_EQ(n.Text, "  note");
  EXPECT_EQ(n.X, v.app->viewCentre().X - 180);
  EXPECT_EQ(n.Y, v.app->viewCentre().Y - 60);
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{n.ID});

  v.app->services.WriteClipboard(" \n\t ");
  v.app->Paste();
  EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);

  EXPECT_TRUE(v.command("copy"));
  EXPECT_TRUE(v.command("cut"));
  EXPECT_TRUE(v.ed().Doc->Nodes.empty());
  EXPECT_FALSE(v.command("selectAll"));
  v.app->Paste();
  ASSERT_EQ(v.ed().Doc->Nodes.size(), 1u);
  v.ed().StartEditing(v.ed().Doc->Nodes[0]->ID);
  EXPECT_FALSE(v.command("paste"));
  EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
}

// Text from other programs ends its lines with CR LF (the Windows clipboard) or CR alone: the
// card holds LF only, and the trailing line ends go whatever their form.
TEST(ClipboardTest, PastedTextEndsItsLinesWithLF) {
  for (auto [clip, want] : std::vector<std::pair<std::string, std::string>>{
           {"first line\r\nsecond line\r\n", "first line\nsecond line"},
           {"a\rb\r\r", "a\nb"},
           {"a\r\n\r\nb\nc\rd", "a\n\nb\nc\nd"},
       }) {
    view v(canvasOf({}));
    v.app->services.WriteClipboard(clip);
    v.app->Paste();
    ASSERT_EQ(v.ed().Doc->Nodes.size(), 1u);
    EXPECT_EQ(v.ed().Doc->Nodes[0]->Text, want);
  }
}

}  // namespace
}  // namespace plenith::app
