/*
 * Checks the library window's model against a scratch folder and a host that writes down what it
 * is asked. The first test draws the model through a tester and feeds it pointer and key events,
 * so the path runs from a tile to a host call with a file path. The palette test runs commands
 * without drawing a frame. The last test needs neither model nor host: it makes documents and
 * reads them back from their written form. A listing is a stored copy, so a step that adds files
 * must call Refresh before it looks for them.
 */
#include "library_standin.h"

#include <gtest/gtest.h>

#include "internal/doc/file.h"
#include "shell_fixture_test.h"
#include "vexo/base/file.h"
#include "vexo/ui/api.h"

namespace plenith {
namespace {

using testing::scratch;

// Plays the shell: the calls the tests assert on go into three lists, and the other operations do
// nothing or report success. Update runs fn at once on the caller's stack, so no queue has to be
// emptied before its effect shows.
struct recordingHost final : LibraryHost {
  void Delete(const std::string& path) override { deleted.push_back(path); }
  vexo::base::Result<> Duplicate(const std::string&) override { return {}; }
  void Export(const std::string&) override {}
  void Settings() override { calls.push_back("settings"); }
  void Import(const std::string& folder, const std::string& kind) override {
    calls.push_back("import " + kind + " into " + folder);
  }
  vexo::base::Result<> Move(const std::string&, const std::string&) override { return {}; }
  vexo::base::Result<> New(const std::string&, const std::string&) override { return {}; }
  vexo::base::Result<> Rename(const std::string&, const std::string&) override { return {}; }
  vexo::base::Result<> RenameFolder(const std::string&, const std::string&) override {
    return {};
  }
  void Open(const std::string& path) override { opened.push_back(path); }
  void Update(std::function<void()> fn) override { fn(); }
  std::vector<std::string> opened, deleted, calls;
};

// The point is fixed while the listing changes, so the file it hits depends on tile order: after
// the Refresh in the test below it is "0". Clicks is 1 for a first press and 2 for the second of a
// double click.
vexo::platform::SurfaceEvent pointer(vexo::platform::SurfaceEventKind kind, int64_t clicks) {
  vexo::platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = 114;  // the middle of the first tile
  ev.Y = 114;
  ev.Clicks = clicks;
  return ev;
}

// Pixels of the theme's danger colour: the error line's text.
int64_t dangerPixels(const vexo::ui::RGBAImage& img) {
  int64_t n = 0;
  for (int64_t y = 0; y < img.H; ++y) {
    for (int64_t x = 0; x < img.W; ++x) {
      auto p = img.At(x, y);
      // The limits on all three channels leave out the paler, blended edges of letters, so callers
      // should compare the count with a threshold, not an exact number.
      if (p[0] > 180 && p[1] < 90 && p[2] < 90) ++n;
    }
  }
  return n;
}

// The tiles are the shown folder's canvases; a double click or Enter on one opens its file
// through the host, Delete asks the host to delete it, and an error shows in the error line
// for 6 s.
TEST(LibraryStandinTest, TilesOpenThroughTheHostAndErrorsFade) {
  scratch s;
  // The extension matches in either letter case and is dropped from the name; another extension or
  // a leading dot keeps a file out, which leaves A and b.
  for (auto name : {"b.vellumor", "A.VELLUMOR", "notes.txt", ".hidden.vellumor"}) {
    ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path(name), "{}"));
  }
  auto host = std::make_shared<recordingHost>();
  auto lib = NewLibrary(s.dir, "", host);
  EXPECT_EQ(lib->Here(), s.dir);
  EXPECT_EQ(lib->Names(), (std::vector<std::string>{"A", "b"}));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("0.vellumor"), "{}"));
  EXPECT_EQ(lib->Names().size(), 2u);
  lib->Refresh();
  EXPECT_EQ(lib->Names(), (std::vector<std::string>{"0", "A", "b"}));

  auto t = vexo::ui::NewTester([&](vexo::ui::Context& c) { lib->View(c); }, 1040, 720);
  t->Frame();
  using K = vexo::platform::SurfaceEventKind;
  t->Send(pointer(K::PointerMove, 0));
  t->Send(pointer(K::PointerDown, 1));
  t->Send(pointer(K::PointerUp, 1));
  // One full click opens nothing; it takes the press with Clicks at 2 that follows.
  EXPECT_TRUE(host->opened.empty());
  t->Send(pointer(K::PointerDown, 2));
  t->Send(pointer(K::PointerUp, 2));
  vexo::platform::SurfaceEvent enter;
  enter.Kind = K::KeyDown;
  enter.Key = enter.PhysicalKey = vexo::platform::Key::Enter;
  t->Send(enter);
  // Two equal entries: one from the double click, one from Enter on the tile the clicks selected.
  EXPECT_EQ(host->opened, std::vector<std::string>(2, s.path("0.vellumor")));
  // Delete on the selected tile asks the host.
  vexo::platform::SurfaceEvent del = enter;
  del.Key = del.PhysicalKey = vexo::platform::Key::Delete;
  t->Send(del);
  EXPECT_EQ(host->deleted, std::vector<std::string>{s.path("0.vellumor")});
  // Folders come after the canvases; the trash is not one of them.
  ASSERT_TRUE(vexo::base::MkdirAll(s.path("Work")));
  ASSERT_TRUE(vexo::base::MkdirAll(s.path(".Trash")));
  lib->Refresh();
  EXPECT_EQ(lib->FolderNames(), std::vector<std::string>{"Work"});

  // The baseline of 0 shows that the tiles and the bar add nothing to the count, so later hits
  // come from the error line.
  EXPECT_EQ(dangerPixels(t->Image()), 0);
  lib->Report(std::nullopt);
  lib->Report(vexo::base::NewError("library: the disk is full"));
  // The 6 s start with the first frame that shows the error, so this frame must come before the
  // clock is advanced: at 5 s the text is still there, and one more second empties the line.
  t->Frame();
  EXPECT_GT(dangerPixels(t->Image()), 20);
  t->Advance(std::chrono::seconds(5));
  EXPECT_GT(dangerPixels(t->Image()), 20);
  t->Advance(std::chrono::seconds(1));
  EXPECT_EQ(dangerPixels(t->Image()), 0);
}

// The library's palette: the host's commands on the folder shown, "New Folder" at the root
// and "Back to Library" in its place inside a folder; nothing without a host.
TEST(LibraryStandinTest, PaletteCommands) {
  scratch s;
  ASSERT_TRUE(vexo::base::MkdirAll(s.path("Trips")));
  auto host = std::make_shared<recordingHost>();
  auto lib = NewLibrary(s.dir, "", host);
  // Asks for the commands anew on each call, because the list depends on the folder shown at that
  // moment.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& cmd : lib->paletteCommands()) out.push_back(cmd.name);
    return out;
  };
  std::vector<std::string> root = {"New Canvas", "New Markdown", "New Notebook", "Import Canvas…",
                                   "Import Markdown…", "Import PDF…", "Settings…", "New Folder"};
  EXPECT_EQ(names(), root);
  vexo::ui::Context none;
  for (const auto& cmd : lib->paletteCommands()) {
    // Both commands work through the host alone, so a default-made context will do. They run in
    // palette order, which is why the import is recorded before the settings.
    if (cmd.name == "Import PDF…" || cmd.name == "Settings…") cmd.run(none);
  }
  EXPECT_EQ(host->calls, (std::vector<std::string>{"import pdf into " + s.dir, "settings"}));
  // Set directly, without a Refresh: the palette reads the folder itself, not the listing, and
  // swaps its last entry.
  lib->folder = "Trips";
  root.back() = "Back to Library";
  EXPECT_EQ(names(), root);
  lib->paletteCommands().back().run(none);
  EXPECT_EQ(lib->folder, "");
  EXPECT_TRUE(NewLibrary(s.dir, "", nullptr)->paletteCommands().empty());
}

TEST(LibraryStandinTest, NewLibraryDocumentByKind) {
  auto empty = NewLibraryDocument("", "Untitled", {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(doc::Equal(*empty, doc::New()));

  struct row {
    std::string data, text;
  };
  // One leading byte order mark (EF BB BF) is dropped and a later one is kept as text. Data that
  // is empty, or nothing but the mark, still gives a card, with empty text.
  for (const auto& r : std::vector<row>{
           {"# Plan", "# Plan"},
           {"\xEF\xBB\xBF# Plan\n\xEF\xBB\xBF", "# Plan\n\xEF\xBB\xBF"},
           {"\xEF\xBB\xBF", ""},
           {"", ""},
       }) {
    SCOPED_TRACE(r.data);
    auto c = NewLibraryDocument("markdown", "notes.md", r.data);
    ASSERT_TRUE(c);
    // What a file keeps of it.
    auto back = doc::Read(doc::Write(*c).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Version, 8);
    EXPECT_EQ(back->Camera.Z, 1);
    ASSERT_EQ(back->Nodes.size(), 1u);
    EXPECT_EQ(back->Nodes[0]->Kind, doc::Kind::Markdown);
    EXPECT_EQ(back->Nodes[0]->Text, r.text);
    EXPECT_GT(back->Nodes[0]->W, 0);
    EXPECT_GT(back->Nodes[0]->H, 0);
    // The primary form must name the card itself; drawCover looks the node up by this ID to choose
    // the Markdown cover.
    EXPECT_EQ(back->Presentation().Node, back->Nodes[0]->ID);
    EXPECT_EQ(back->Presentation().Kind, doc::Kind::Markdown);
  }

  struct refused {
    std::string kind, data, err;
  };
  // A lone E9 at the end begins a UTF-8 sequence that is never completed, so the text is refused
  // under the document's name. Kinds are matched by exact case, so "Markdown" is as unknown as
  // "sticky".
  for (const auto& r : std::vector<refused>{
           {"markdown", "caf\xE9", "notes.md is not UTF-8 Markdown"},
           {"Markdown", "", "unsupported Library document type \"Markdown\""},
           {"sticky", "", "unsupported Library document type \"sticky\""},
       }) {
    SCOPED_TRACE(r.kind);
    auto c = NewLibraryDocument(r.kind, "notes.md", r.data);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().Message(), r.err);
  }
}

}  // namespace
}  // namespace plenith
