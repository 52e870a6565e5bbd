/*
 * Checks adding, paging, removing and duplicating cards, and the marks on assets. The tests act
 * through the editor and then look at the nodes, the selection, the document's assets, marks and
 * connections. The fixture's report counter shows which calls committed a change: successful steps
 * raise it, while refused or empty ones leave it. Several tests build on the state left by their
 * earlier lines, so the order within a test matters.
 */
#include <gtest/gtest.h>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using doc::Kind;
using testing::Fixture;
using testing::IDs;

// The sizes default to 0, meaning unknown; PDFs take theirs from Pages instead.
std::shared_ptr<doc::Asset> asset(const std::string& id, const std::string& mime, int64_t w = 0,
                                  int64_t h = 0) {
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::ID(id);
  a->Mime = mime;
  a->W = w;
  a->H = h;
  return a;
}

TEST(Cards, AddWithStartingContent) {
  Fixture f;
  f.ed->DefaultNoteColor = "blue";
  doc::ID blue = f.ed->Add(Kind::Sticky, {10, 20});
  const doc::Node* n = f.Get(blue.str());
  EXPECT_EQ(n->Color(), "blue");
  EXPECT_EQ(f.ed->Box(blue), (Box{10, 20, 200, 200}));
  EXPECT_EQ(f.ed->Sel, std::vector<doc::ID>{blue});
  EXPECT_EQ(blue.str().substr(0, 2), "n:");

  f.ed->DefaultNoteColor.clear();
  EXPECT_EQ(f.Get(f.ed->Add(Kind::Sticky, {}).str())->Color(), "yellow");
  const doc::Node* code = f.Get(f.ed->Add(Kind::Code, {}).str());
  EXPECT_EQ(code->W, 520);
  EXPECT_EQ(code->H, 240);
  EXPECT_EQ(code->Lang(), "go");
  const doc::Node* mm = f.Get(f.ed->Add(Kind::MindMap, {}).str());
  EXPECT_EQ(mm->W, 160);
  EXPECT_EQ(mm->Text, "- 中心主题");
  EXPECT_EQ(f.Get(f.ed->Add(Kind::Diagram, {}).str())->Text,
            "flowchart LR\n    note[A note] --> diagram[A diagram]\n");
  EXPECT_EQ(f.Get(f.ed->Add(Kind::Formula, {}).str())->Text, "\\int_0^1 x^2\\,dx = \\frac{1}{3}");
  // Six cards were added, each in its own step, so there is one report per card.
  EXPECT_EQ(f.reports, 6);

  // A position that is not finite is refused by the commit: nothing is added or selected.
  EXPECT_TRUE(f.ed->Add(Kind::Text, {std::nan(""), 0}).empty());
  EXPECT_EQ(f.ed->Doc->Nodes.size(), 6u);
}

TEST(Cards, PictureWidths) {
  // 2000 by 1000 is held to 360, while 100 by 50 keeps its own width. For 300 by 900 the height is
  // the limit: 360 * 300 / 900 = 120. 10 by 1000 is raised to 24, and an unknown size gets 360.
  struct Case {
    int64_t w, h;
    double want;
  } cases[] = {{100, 50, 100}, {2000, 1000, 360}, {300, 900, 120}, {10, 1000, 24}, {0, 0, 360}};
  for (const auto& c : cases) {
    Fixture f;
    doc::ID id = f.ed->AddPicture(asset("a:1", "image/png", c.w, c.h), {});
    EXPECT_EQ(f.Get(id.str())->W, c.want) << c.w << "x" << c.h;
    EXPECT_NE(f.ed->Doc->Asset(doc::ID("a:1")), nullptr);
  }
  Fixture f;
  doc::ID id = f.ed->AddPDF(asset("a:pdf", doc::PDFMime), {});
  EXPECT_EQ(f.Get(id.str())->W, 420);
  EXPECT_EQ(f.Get(id.str())->Kind, Kind::PDF);
}

TEST(Cards, PagesAndExpansion) {
  Fixture f;
  auto a = asset("a:pdf", doc::PDFMime);
  a->Pages = doc::List<doc::PageSize>(std::vector<doc::PageSize>(6, {100, 150}));
  doc::ID id = f.ed->AddPDF(a, {});
  int before = f.reports;
  EXPECT_FALSE(f.ed->SetPage(id, 0)) << "already shown";
  EXPECT_FALSE(f.ed->SetPage(id, 6));
  EXPECT_FALSE(f.ed->SetPage(id, -1));
  // None of the three refused calls opened a step.
  EXPECT_EQ(f.reports, before);
  EXPECT_TRUE(f.ed->SetPage(id, 5));
  f.ed->ShowPage(id, 2);
  EXPECT_EQ(f.Get(id.str())->Page(), 2);
  // One report for two page changes: SetPage commits a step, ShowPage does not.
  EXPECT_EQ(f.reports, before + 1);

  auto pages = f.ed->ExpandPages(id);
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_EQ(f.Get(id.str())->Page(), 0);
  // Columns are 420 + 24 = 444 apart. The first row is 420 * 1.5 = 630 high, so the second starts
  // at 630 + 24 = 654 with pages 4 and 5.
  Vec want[] = {{0, 0}, {444, 0}, {888, 0}, {1332, 0}, {0, 654}, {444, 654}};
  for (size_t i = 0; i < 6; ++i) {
    const doc::Node* n = f.Get(pages[i].str());
    EXPECT_EQ((Vec{n->X, n->Y}), want[i]) << i;
    EXPECT_EQ(n->Page(), static_cast<int64_t>(i));
  }
  EXPECT_EQ(f.ed->Sel, pages);

  // A page of zero width gives its row no height instead of an unwritable position.
  Fixture g;
  auto z = asset("a:z", doc::PDFMime);
  // Page 0 has no width, so the others in its row set the height of 630. The fifth page then
  // starts at 654, a finite position.
  z->Pages = doc::List<doc::PageSize>({{0, 150}, {100, 150}, {100, 150}, {100, 150}, {0, 10}});
  auto zpages = g.ed->ExpandPages(g.ed->AddPDF(z, {}));
  ASSERT_EQ(zpages.size(), 5u);
  EXPECT_EQ(g.Get(zpages[4].str())->Y, 654);

  auto nb = f.ed->AddNotebook({}, "n");
  // Only PDF cards expand, so a notebook gives an empty list.
  EXPECT_TRUE(f.ed->ExpandPages(nb).empty());
}

TEST(Cards, RemoveDropsUnusedAssetsAndMarks) {
  Fixture f;
  doc::ID pic = f.ed->AddPicture(asset("a:pic", "image/png", 10, 10), {});
  // Two cards share one asset, so that removing the first must keep it and removing the second
  // must drop it.
  doc::ID p1 = f.ed->AddPDF(asset("a:pdf", doc::PDFMime), {});
  doc::ID p2 = f.ed->AddPDF(asset("a:pdf", doc::PDFMime), {});
  doc::Mark mark;
  mark.Asset = doc::ID("a:pdf");
  // The mark has no id, so AddMark gives it one.
  f.ed->AddMark(mark);
  ASSERT_EQ(f.ed->Doc->Marks.size(), 1u);
  EXPECT_FALSE(f.ed->Doc->Marks[0]->ID.empty());

  // Put into editing first, to check that removal also ends the edit.
  f.ed->StartEditing(pic);
  f.ed->Remove({pic});
  EXPECT_EQ(f.ed->Doc->Asset(doc::ID("a:pic")), nullptr);
  EXPECT_TRUE(f.ed->Editing.empty());
  EXPECT_TRUE(f.ed->Sel.empty());
  f.ed->Remove({p1});
  EXPECT_NE(f.ed->Doc->Asset(doc::ID("a:pdf")), nullptr) << "another card shows it";
  f.ed->Remove({p2});
  EXPECT_EQ(f.ed->Doc->Asset(doc::ID("a:pdf")), nullptr);
  EXPECT_TRUE(f.ed->Doc->Marks.empty());
  // Card, asset and mark went in one step, so one Undo brings the mark back.
  f.ed->Undo();
  EXPECT_EQ(f.ed->Doc->Marks.size(), 1u);
}

TEST(Cards, Marks) {
  Fixture f;
  for (const char* id : {"m:1", "m:2", "m:3"}) {
    doc::Mark m;
    m.ID = doc::ID(id);
    f.ed->AddMark(m);
  }
  // A copy of the list taken before the edits; the last line checks that they leave it at three
  // marks.
  auto shared = f.ed->Doc->Marks;
  int before = f.reports;
  // The id matches no mark, so the list stays the same and nothing is reported.
  f.ed->ReplaceMarks({{doc::ID("m:none"), nullptr}});
  f.ed->RemoveMarks({});
  EXPECT_EQ(f.reports, before);
  auto m2 = std::make_shared<doc::Mark>();
  m2->ID = doc::ID("m:2");
  m2->Set().Text = "new";
  // m:1 is removed by its null entry and m:2 replaced where it stood, so m:2 is now first,
  // followed by m:3.
  f.ed->ReplaceMarks({{doc::ID("m:1"), nullptr}, {doc::ID("m:2"), m2}});
  ASSERT_EQ(f.ed->Doc->Marks.size(), 2u);
  EXPECT_EQ(f.ed->Doc->Marks[0]->Text(), "new");
  f.ed->RemoveMarks(IDs({"m:3"}));
  EXPECT_EQ(f.ed->Doc->Marks.size(), 1u);
  EXPECT_EQ(shared.size(), 3u);
}

TEST(Cards, Duplicate) {
  Fixture f;
  f.Put("n:frame", Kind::Frame, {0, 0, 400, 300});
  f.Put("n:a", Kind::Sticky, {20, 20, 100, 100});
  f.Put("n:b", Kind::Sticky, {200, 20, 100, 100});
  f.Put("n:out", Kind::Sticky, {1000, 0, 100, 100});
  // Adds connections straight to the document, outside any step, as a starting state.
  auto join = [&](const char* id, const char* a, const char* b) {
    auto e = std::make_shared<doc::Connection>();
    e->ID = doc::ID(id);
    e->From.Node = doc::ID(a);
    e->To.Node = doc::ID(b);
    f.ed->Doc->Connections.push_back(e);
  };
  join("e:ab", "n:a", "n:b");
  join("e:bo", "n:b", "n:out");

  // The frame brings n:a and n:b with it but not n:out, which lies outside. The shift is 400 + 40
  // = 440, so n:a goes from 20 to 460 and keeps its y.
  auto copies = f.ed->Duplicate(IDs({"n:frame"}));
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(f.ed->Sel, copies);
  EXPECT_EQ(f.Get(copies[0].str())->X, 440);
  EXPECT_EQ(f.Get(copies[1].str())->X, 460);
  EXPECT_EQ(f.Get(copies[1].str())->Y, 20);
  // e:ab is repeated between the copies. e:bo is not, because its other end was not copied.
  EXPECT_EQ(f.ed->Doc->Connections.size(), 3u);
  EXPECT_EQ(f.Order()[1], copies[0].str()) << "frame copies stay behind the cards";

  auto two = f.ed->Duplicate(IDs({"n:b", "n:out"}));
  ASSERT_EQ(two.size(), 2u);
  // No frame is listed, so the shift is 24 both ways: 200 to 224 and 20 to 44.
  EXPECT_EQ(f.Get(two[0].str())->X, 224);
  EXPECT_EQ(f.Get(two[0].str())->Y, 44);
  EXPECT_EQ(f.ed->Doc->Connections.size(), 4u) << "only the connection between the copies";
  EXPECT_TRUE(f.ed->Duplicate({}).empty());
}

}  // namespace
}  // namespace plenith::editor
