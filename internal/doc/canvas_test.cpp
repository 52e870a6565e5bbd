/*
 * Checks the canvas document model with GoogleTest: identifiers, nodes and their rarer fields,
 * notebook sheets, ink geometry, asset references, connections, snapshots, equality and the search
 * for non-finite numbers. Small builders make nodes, marks and sheets with just a few fields set,
 * and richCanvas supplies the document that the snapshot, equality and non-finite tests start
 * from. Those tests usually take a Snapshot, change it and compare it with its source, so they
 * depend on records being copied while bulk data stays shared. Tests build their own values and
 * can run in any order.
 */
#include "internal/doc/canvas.h"

#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace plenith::doc {
namespace {

// Sets the record's fields directly, so nothing that Canvas::Add fills in, such as a card height,
// has happened yet. The result is mutable so a test can go on filling it through Set().
std::shared_ptr<Node> node(std::string id, Kind kind) {
  auto n = std::make_shared<Node>();
  n->ID = ID(id);
  n->Kind = std::move(kind);
  return n;
}

std::shared_ptr<const Mark> mark(const char* id, const char* asset, int64_t page) {
  auto m = std::make_shared<Mark>();
  m->ID = ID(id);
  m->Asset = ID(asset);
  m->Page = page;
  return m;
}

// Gives the node order as plain text for comparison. Each entry is dereferenced, so the canvas
// must hold no null nodes.
std::vector<std::string> ids(const Canvas& c) {
  std::vector<std::string> out;
  for (const auto& n : c.Nodes) out.emplace_back(n->ID.str());
  return out;
}

// Each call allocates a new sheet, so two sheets of equal style still differ as pointers. Tests
// that compare sheet pointers rely on this.
std::shared_ptr<const Sheet> sheet(std::string ruling, double spacing) {
  auto s = std::make_shared<Sheet>();
  s->Ruling = std::move(ruling);
  s->Spacing = spacing;
  return s;
}

TEST(IDs, PrefixAndRandomHexDigits) {
  const std::regex hex16("[0-9a-f]{16}");
  // Holds the digits without their prefix and is shared by all five makers, so a repeat between,
  // say, a node and a mark is caught too: 5 makers times 50 gives 250 distinct entries.
  std::set<std::string> seen;
  struct Case {
    ID (*make)();
    std::string prefix;
  };
  for (const Case& c : {Case{NewID, "n:"}, Case{NewAssetID, "a:"}, Case{NewMarkID, "m:"},
                        Case{NewStrokeID, "s:"}, Case{NewConnectionID, "e:"}}) {
    for (int i = 0; i < 50; ++i) {
      std::string id(c.make().str());
      // Two prefix characters and sixteen digits make 18. The assertion stops the test here
      // because substr(2) below throws on a text shorter than two characters.
      ASSERT_EQ(id.size(), 18u) << id;
      EXPECT_EQ(id.substr(0, 2), c.prefix);
      EXPECT_TRUE(std::regex_match(id.substr(2), hex16)) << id;
      EXPECT_TRUE(seen.insert(id.substr(2)).second) << "repeated " << id;
    }
  }
}

// Short identifiers are held in the value and longer ones shared; both forms behave as their
// text does, across copies, moves and assignments between them.
TEST(IDs, ValuesOfEveryLength) {
  // Lengths 0, 3, 23, 24 and 102. The runs of 'a' differ in length alone, so ordering must put the
  // shorter first, while the two texts of 23 differ in content alone.
  const std::vector<std::string> texts = {"", "n:1", std::string(23, 'a'), std::string(24, 'a'),
                                          "n:" + std::string(100, 'z'), std::string(23, 'b')};
  for (const std::string& a : texts) {
    ID id(a);
    EXPECT_EQ(id.str(), a);
    EXPECT_EQ(id.empty(), a.empty());
    for (const std::string& b : texts) {
      ID other(b);
      EXPECT_EQ(id == other, a == b) << a << " " << b;
      EXPECT_EQ(id < other, a < b) << a << " " << b;
      if (a == b) {
        // Equal values must hash alike to work as keys of a hashed container. Nothing is asked of
        // unequal ones, since collisions are allowed.
        EXPECT_EQ(std::hash<ID>()(id), std::hash<ID>()(other));
      }
      // Six texts paired with six send this assignment through long over short, short over long
      // and equal lengths. Writing into shared text instead of replacing it would show up in id.
      ID copy = id;
      copy = other;
      EXPECT_EQ(copy.str(), b);
      EXPECT_EQ(id.str(), a) << "assigning to a copy leaves the original";
      ID moved = std::move(copy);
      EXPECT_EQ(moved.str(), b);
      moved = ID(a);
      EXPECT_EQ(moved.str(), a);
      // Assigning a value from itself must not let go of the text before it has been read.
      const ID& self = moved;
      moved = self;
      EXPECT_EQ(moved.str(), a);
    }
  }
  EXPECT_EQ(fmt::format("{}", ID("n:7")), "n:7");
}

// Copying a node copies its rarer fields; a node that never set one holds none.
TEST(Types, NodeExtrasAreCopiedAndMadeOnlyWhenSet) {
  Node plain;
  plain.Kind = Kind::Text;
  plain.Text = "hello";
  EXPECT_FALSE(plain.HasExtras());
  EXPECT_TRUE(plain.Color().empty());
  EXPECT_TRUE(plain.Points().IsNull());
  // Runs after the getters above: had reading a default created the extras, this copy would carry
  // them.
  EXPECT_FALSE(Node(plain).HasExtras());

  Node ink = plain;
  ink.Set().Color = "red";
  // A second Set() must return the same extras as the first, or the colour stored just before
  // would be lost.
  ink.Set().Points = {1, 2, 3, 4};
  Node copy = ink;
  copy.Set().Color = "blue";
  copy.Set().Points = {5, 6, 7, 8};
  EXPECT_EQ(ink.Color(), "red");
  EXPECT_EQ(ink.Points().Items(), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(copy.Color(), "blue");
  // Assignment replaces the whole node: the extras that copy already had are dropped, not merged
  // with the plain node's lack of them.
  copy = plain;
  EXPECT_FALSE(copy.HasExtras());
  EXPECT_EQ(copy.Text, "hello");
}

// Each thread draws from a generator of its own: they must not repeat one another.
TEST(IDs, ThreadsMakeDistinctIDs) {
  // All four lists exist before a thread starts, so the references stay valid, and each thread
  // writes to its own list without a lock. The lists are read only after the joins.
  std::vector<std::vector<std::string>> made(4);
  std::vector<std::thread> threads;
  for (auto& out : made) {
    threads.emplace_back([&out] {
      for (int i = 0; i < 2000; ++i) out.emplace_back(NewID().str().substr(2));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> seen;
  for (const auto& out : made) seen.insert(out.begin(), out.end());
  EXPECT_EQ(seen.size(), 4u * 2000);
}

TEST(Types, SmallFunctions) {
  EXPECT_EQ(DefaultWidth(Kind::Ink), 360);
  // A kind without a width of its own, here the empty one, gets 360, the same as ink.
  EXPECT_EQ(DefaultWidth(Kind("")), 360);
  EXPECT_EQ(DefaultWidth(Kind::Code), 520);
  EXPECT_EQ(DefaultWidth(Kind::Frame), 800);
  EXPECT_EQ(DefaultWidth(Kind::MindMap), 160);
  EXPECT_EQ(PaperSize("letter"), std::make_pair(816.0, 1056.0));
  // Paper names are matched with case: "Letter" does not find the 816 by 1056 entry and gets 794
  // by 1123.
  EXPECT_EQ(PaperSize("Letter"), std::make_pair(794.0, 1123.0));
  // A spacing of zero or less means the ruling's own value, 24 for grid and 32 for lined; a
  // positive spacing such as 10 is used as it is.
  EXPECT_EQ((PaperStyle{"grid", 0}).RuleSpacing(), 24);
  EXPECT_EQ((PaperStyle{"lined", -3}).RuleSpacing(), 32);
  EXPECT_EQ((PaperStyle{"dots", 10}).RuleSpacing(), 10);
  // The extent is the pen width times a factor for the pen: marker 3 * 4 = 12, pencil 3 * 2 = 6,
  // fountain 2 * 1.5 = 3. Plain and unknown pens keep the width.
  EXPECT_EQ(InkExtent(PenKind::Marker, 3), 12);
  EXPECT_EQ(InkExtent(PenKind::Pencil, 3), 6);
  EXPECT_EQ(InkExtent(PenKind::Fountain, 2), 3);
  EXPECT_EQ(InkExtent(PenKind::Plain, 3), 3);
  EXPECT_EQ(InkExtent(PenKind("brush"), 3), 3);
  EXPECT_TRUE(ValidSide(Side::Auto));
  EXPECT_TRUE(ValidSide(Side::Left));
  EXPECT_FALSE(ValidSide(Side("middle")));
  // Plain is refused here although InkExtent accepts it, and names are matched with case, so
  // "Marker" is refused as well.
  EXPECT_FALSE(ValidPen(PenKind::Plain));
  EXPECT_TRUE(ValidPen(PenKind::Pencil));
  EXPECT_FALSE(ValidPen(PenKind("Marker")));
  EXPECT_TRUE(node("n:1", Kind::Sticky)->IsTextCard());
  EXPECT_FALSE(node("n:1", Kind::Code)->IsTextCard());
  EXPECT_TRUE(node("n:1", Kind::Code)->IsFixedCard());
  EXPECT_FALSE(node("n:1", Kind::Text)->IsFixedCard());
}

TEST(Types, AssetPageSize) {
  Asset a;
  EXPECT_EQ(a.PageSize(0).second, false);
  a.Pages = {{100, 200}, {300, 400}};
  // An index outside the list, 5 or -1 here, falls back to the first page and still counts as
  // found. Only an asset without pages, or a page with a zero side, reports false.
  auto [s, ok] = a.PageSize(5);
  EXPECT_TRUE(ok);
  EXPECT_EQ(s.W, 100);
  EXPECT_EQ(a.PageSize(1).first.W, 300);
  EXPECT_EQ(a.PageSize(-1).first.W, 100);
  a.Pages = {{0, 200}};
  auto [z, zok] = a.PageSize(0);
  EXPECT_FALSE(zok);
  // The size comes back even when the flag is false, so callers must look at the flag and not at
  // the numbers.
  EXPECT_EQ(z.H, 200);
}

TEST(Types, NotebookStyle) {
  Node n;
  n.Kind = Kind::Notebook;
  EXPECT_EQ(n.NotebookStyle().Ruling, "lined");
  // The style is read from the first sheet alone: with that one null the answer is the lined
  // default, even though the second sheet is grid.
  n.Set().Sheets = {nullptr, sheet("grid", 20)};
  EXPECT_EQ(n.NotebookStyle().Ruling, "lined");  // first sheet absent

  n.Set().Sheets = {sheet("grid", 20), sheet("grid", 20)};
  const auto* before = n.Sheets().Storage();
  n.SetNotebookStyle({"grid", 20});
  EXPECT_EQ(n.Sheets().Storage(), before) << "unchanged styles keep the same list";

  auto first = n.Sheets()[0];
  // One sheet already in style, one absent and one that differs, so a single call shows all three
  // outcomes.
  n.Set().Sheets = {first, nullptr, sheet("dots", 0)};
  const auto* old = n.Sheets().Storage();
  // Keeps the old sheet alive after the list is replaced, so that its ruling can still be read
  // below.
  auto oldThird = n.Sheets()[2];
  n.SetNotebookStyle({"grid", 20});
  EXPECT_NE(n.Sheets().Storage(), old);
  EXPECT_EQ(n.Sheets()[0], first) << "a sheet already in style is kept";
  EXPECT_EQ(n.Sheets()[1], nullptr) << "absent entries stay";
  EXPECT_EQ(n.Sheets()[2]->Ruling, "grid");
  EXPECT_EQ(oldThird->Ruling, "dots") << "the shared sheet is not changed in place";
}

TEST(Canvas, AddAndFramesFirst) {
  Canvas c = New();
  c.Nodes = {node("A", Kind::Frame), node("B", Kind::Text), node("C", Kind::Frame)};
  c.Add(node("N", Kind::Frame));
  // A new frame goes after the leading run of frames: N lands behind A and before B, and the later
  // frame C stays where it is.
  EXPECT_EQ(ids(c), (std::vector<std::string>{"A", "N", "B", "C"}));
  c.FramesFirst();
  // The reordering is stable: frames keep their order among themselves, so C moves up behind N and
  // B falls to the end.
  EXPECT_EQ(ids(c), (std::vector<std::string>{"A", "N", "C", "B"}));
  c.Add(node("T", Kind::Sticky));
  EXPECT_EQ(c.Nodes.back()->ID.str(), "T");
  // The builder left H at zero, and Add filled in a height that depends on the kind: 200 for a
  // sticky, 240 for markdown.
  EXPECT_EQ(c.Nodes.back()->H, 200);
  c.Add(node("M", Kind::Markdown));
  EXPECT_EQ(c.Nodes.back()->H, 240);
  auto frame = node("F", Kind::Frame);
  c.Add(frame);
  EXPECT_EQ(frame->H, 0) << "frames get no card height from Add";
  EXPECT_EQ(c.Frames().size(), 4u);

  auto nb = node("NB", Kind::Notebook);
  nb->Set().Sheets = {sheet("dots", 12), sheet("lined", 0)};
  c.Add(nb);
  // Add brings a notebook's sheets to the style of the first, so the second changes from lined to
  // dots with spacing 12. The node passed in is itself updated.
  EXPECT_EQ(nb->Sheets()[1]->Ruling, "dots");
  EXPECT_EQ(nb->Sheets()[1]->Spacing, 12);
}

TEST(Canvas, RemoveClearsPrimaryAndConnections) {
  Canvas c = New();
  c.Nodes = {node("n:1", Kind::PDF), node("n:2", Kind::Text)};
  c.Nodes[0]->Set().AssetID = ID("a:1");
  c.Assets[ID("a:1")] = std::make_shared<Asset>(Asset{.ID = ID("a:1"), .Mime = "application/pdf"});
  c.Primary = {ID("n:1"), Kind::PDF, 1, {}};
  // e:1 leaves n:1, e:2 arrives there, and e:3 touches it at neither end. The target of e:3 is not
  // on the canvas, yet Remove keeps it: only connections to the removed node go.
  c.Connections = {std::make_shared<Connection>(Connection{.ID = ID("e:1"), .From = {ID("n:1")}, .To = {ID("n:2")}}),
                   std::make_shared<Connection>(Connection{.ID = ID("e:2"), .From = {ID("n:2")}, .To = {ID("n:1")}}),
                   std::make_shared<Connection>(Connection{.ID = ID("e:3"), .From = {ID("n:2")}, .To = {ID("n:3")}})};
  c.Marks = {mark("m:1", "a:1", 1), mark("m:2", "a:1", 0), mark("m:3", "a:1", 1)};
  // Matches on both asset and page and keeps list order, so m:1 and m:3 are returned and m:2 on
  // page 0 is passed over.
  auto onPage = c.MarksOn(ID("a:1"), 1);
  ASSERT_EQ(onPage.size(), 2u);
  EXPECT_EQ(onPage[1]->ID.str(), "m:3");
  EXPECT_EQ(c.Connection(ID("e:2"))->From.Node.str(), "n:2");
  c.Remove(ID("n:1"));
  EXPECT_TRUE(c.Primary.IsZero());
  EXPECT_EQ(c.Connection(ID("e:2")), nullptr);
  EXPECT_EQ(c.Marks.size(), 3u) << "marks are not touched";
  EXPECT_EQ(ids(c), (std::vector<std::string>{"n:2"}));
  ASSERT_EQ(c.Connections.size(), 1u);
  EXPECT_EQ(c.Connections[0]->ID.str(), "e:3");
  // The asset stays in the map even though the one node that referred to it is gone.
  EXPECT_NE(c.Asset(ID("a:1")), nullptr);
}

TEST(Canvas, FitInk) {
  struct Case {
    PenKind pen;
    double pad;
  };
  // The padding is half the ink extent: width 2 gives 2 / 2 = 1 for a plain pen and 2 * 4 / 2 = 4
  // for a marker. With padding 1, points spanning 10 to 30 and 10 to 50 give X = 9, W = 22 and H =
  // 42.
  for (const Case& tc : {Case{PenKind::Plain, 1}, Case{PenKind::Marker, 4}}) {
    Node n;
    n.Kind = Kind::Ink;
    n.Set().Width = 2;
    n.Set().Pen = tc.pen;
    n.Set().Points = {10, 10, 30, 50};
    n.Set().InkCuts = {InkCut{{10, 10}, {20, 20}, {1, 1}}};
    // A second handle on the same storage. FitInk has to build a new list, because writing the
    // shifted points in place would alter whoever else holds this one.
    List<float> shared = n.Points();
    FitInk(n);
    EXPECT_EQ(n.X, 10 - tc.pad);
    EXPECT_EQ(n.Y, 10 - tc.pad);
    EXPECT_EQ(n.W, 20 + 2 * tc.pad);
    EXPECT_EQ(n.H, 40 + 2 * tc.pad);
    float p = static_cast<float>(tc.pad);
    // Points become relative to the node's corner, so the first one sits exactly one padding in
    // from the edge.
    EXPECT_EQ(n.Points().Copy(), (std::vector<float>{p, p, 20 + p, 40 + p}));
    EXPECT_EQ(n.InkCuts()[0].From[0], p);
    // A radius is a size and not a position, so the shift that moves From leaves it alone.
    EXPECT_EQ(n.InkCuts()[0].Radius[0], 1);
    EXPECT_EQ(shared.Copy(), (std::vector<float>{10, 10, 30, 50})) << "shared points untouched";

    // Fitting twice changes nothing more: the lowest point now lies at the padding, so the second
    // shift is zero.
    Node again = n;
    FitInk(again);
    EXPECT_EQ(again.X, n.X);
    EXPECT_EQ(again.W, n.W);
    EXPECT_EQ(again.Points().Copy(), n.Points().Copy());
  }
  Node odd;
  odd.Set().Points = {1, 2, 3};
  FitInk(odd);
  EXPECT_EQ(odd.Width(), 0) << "odd point counts are left alone";
  Node thin;
  thin.Set().Points = {0, 0, 0, 0};
  FitInk(thin);
  // A node with usable points but no width gets 2, whereas the odd list above returned before that
  // default was applied.
  EXPECT_EQ(thin.Width(), 2);
}

TEST(Canvas, TransformInkCuts) {
  List<InkCut> cuts = {InkCut{{1, 2}, {3, 4}, {1, 1}}};
  // Scale 1 with no shift hands back the list it was given, which keeps storage shared.
  EXPECT_TRUE(TransformInkCuts(cuts, 1, 1, 0, 0).SameStorage(cuts));
  List<InkCut> t = TransformInkCuts(cuts, 2, 3, 0, 0);
  // Scaling acts per axis on positions and radii alike: the radius becomes 2 by 3, and To's y
  // becomes 4 * 3 = 12. A shift, tried next, moves positions only.
  EXPECT_EQ(t[0].Radius[0], 2);
  EXPECT_EQ(t[0].Radius[1], 3);
  EXPECT_EQ(t[0].To[1], 12);
  t = TransformInkCuts(cuts, 1, 1, 5, 0);
  EXPECT_EQ(t[0].From[0], 6);
  EXPECT_EQ(t[0].Radius[0], 1);
}

TEST(Canvas, AssetsIn) {
  struct Case {
    Kind kind;
    std::string text;
    std::vector<std::string> want;
  };
  // Repeats are kept and web links skipped. A title after the address, a doubled closing bracket
  // or an empty identifier spoils a match, but an unclosed opening does not hide a later good one,
  // as "![a![b]" shows. Code nodes are not searched, and the last row is a very long unclosed run
  // that must yield nothing.
  const std::vector<Case> cases = {
      {Kind::Markdown,
       "![one](asset:a:1) text ![](https://x.test/p.png) ![two](asset:a:1)", {"a:1", "a:1"}},
      {Kind::Sticky, "![x](asset:a:2 \"title\") ![y](asset:a:3)", {"a:3"}},
      {Kind::Text, "![a![b](asset:a:4)", {"a:4"}},
      {Kind::MindMap, "![cap]](asset:a:5) ![c](asset:)", {}},
      {Kind::Code, "![one](asset:a:1)", {}},
      {Kind::Markdown, std::string(100000, '!') + "[" + std::string(100000, '['), {}},
  };
  for (const Case& tc : cases) {
    Node n;
    n.Kind = tc.kind;
    n.Text = tc.text;
    std::vector<std::string> got;
    for (const ID& id : AssetsIn(n)) got.emplace_back(id.str());
    EXPECT_EQ(got, tc.want) << tc.text.substr(0, 60);
  }
  Node pic;
  pic.Kind = Kind::Picture;
  pic.Set().AssetID = ID("a:9");
  // A node's own AssetID is not part of the answer, so callers that need it must read it
  // separately.
  EXPECT_TRUE(AssetsIn(pic).empty());
  Node ex;
  ex.Kind = Kind::Text;
  ex.Set().Space = ID("a:7");
  ex.Set().Source = std::make_shared<PDFSource>();
  ex.Text = "![i](asset:a:8)";
  std::vector<ID> got = AssetsIn(ex);
  // The order is fixed: the space first, then the source's asset, then the references found in the
  // text.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].str(), "a:7");
  EXPECT_EQ(got[1].str(), "") << "a source counts even with an empty asset";
  EXPECT_EQ(got[2].str(), "a:8");
}

TEST(Canvas, ConnectionsWithin) {
  Canvas c = New();
  c.Connections = {
      std::make_shared<Connection>(Connection{.ID = ID("e:1"), .From = {ID("n:1"), Side::Top},
                                              .To = {ID("n:2")}, .Arrows = "both", .Label = "x"}),
      std::make_shared<Connection>(Connection{.ID = ID("e:2"), .From = {ID("n:1")}, .To = {ID("n:3")}}),
      nullptr,
  };
  // The pairs map old node identifiers to new ones. Only a connection with both ends in the map is
  // copied: e:2 ends at n:3, which is not mapped, and the null entry is skipped.
  auto out = c.ConnectionsWithin({{ID("n:1"), ID("n:5")}, {ID("n:2"), ID("n:6")}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->From.Node.str(), "n:5");
  EXPECT_EQ(out[0]->To.Node.str(), "n:6");
  EXPECT_EQ(out[0]->From.Side, Side::Top);
  EXPECT_EQ(out[0]->Arrows, "both");
  EXPECT_EQ(out[0]->Label, "x");
  // The copy needs an identifier of its own; with e:1 reused, two connections would answer to one
  // identifier.
  EXPECT_NE(out[0]->ID.str(), "e:1");
  EXPECT_EQ(out[0]->ID.str().substr(0, 2), "e:");
  EXPECT_EQ(c.Connections[0]->From.Node.str(), "n:1");
}

// A canvas with something in every shared part.
Canvas richCanvas() {
  Canvas c = New();
  auto ink = node("n:ink", Kind::Ink);
  ink->Set().Points = {1, 2, 3, 4};
  ink->Set().Pressure = {0.5f, 0.5f};
  ink->Set().InkCuts = {InkCut{}};
  auto nb = node("n:nb", Kind::Notebook);
  auto st = std::make_shared<Stroke>();
  st->ID = ID("s:1");
  st->Points = {1, 1, 2, 2};
  auto sh = std::make_shared<Sheet>();
  sh->Ruling = "lined";
  sh->Ink = {st};
  nb->Set().Sheets = {sh};
  auto ex = node("n:ex", Kind::Text);
  ex->Set().Source =
      std::make_shared<PDFSource>(PDFSource{.Asset = ID("a:1"), .Rects = {{1, 2, 3, 4}}});
  // Later tests reach these nodes by position: 0 is the ink, 1 the notebook and 2 the excerpt.
  // Changing this order breaks their edits and the paths they expect.
  c.Nodes = {ink, nb, ex};
  c.Assets[ID("a:1")] = std::make_shared<Asset>(Asset{.ID = ID("a:1"), .Mime = "application/pdf",
                                                      .Src = std::string(1000, 'x')});
  c.Marks = {mark("m:1", "a:1", 0)};
  c.Connections = {std::make_shared<Connection>(
      Connection{.ID = ID("e:1"), .From = {ID("n:nb")}, .To = {ID("n:ex")}})};
  c.PDFCanvases[ID("a:1")] = PDFCanvas{.Camera = {1, 2, 3}, .View = "reading"};
  return c;
}

TEST(Canvas, SnapshotCopiesRecordsAndSharesTheRest) {
  Canvas c = richCanvas();
  Canvas s = c.Snapshot();
  ASSERT_EQ(s.Nodes.size(), c.Nodes.size());
  for (size_t i = 0; i < c.Nodes.size(); ++i) {
    EXPECT_NE(s.Nodes[i].get(), c.Nodes[i].get()) << "node records are copied";
    // Most of these nodes lack most of these lists, so SameStorage must also hold between two
    // absent lists.
    EXPECT_TRUE(s.Nodes[i]->Points().SameStorage(c.Nodes[i]->Points()));
    EXPECT_TRUE(s.Nodes[i]->Pressure().SameStorage(c.Nodes[i]->Pressure()));
    EXPECT_TRUE(s.Nodes[i]->InkCuts().SameStorage(c.Nodes[i]->InkCuts()));
    EXPECT_TRUE(s.Nodes[i]->Sheets().SameStorage(c.Nodes[i]->Sheets()));
    EXPECT_EQ(s.Nodes[i]->Source().get(), c.Nodes[i]->Source().get());
  }
  // Assets and marks are shared by pointer, so a change to either has to replace the entry; an
  // edit in place would show in every snapshot.
  EXPECT_EQ(s.Assets.at(ID("a:1")).get(), c.Assets.at(ID("a:1")).get());
  EXPECT_EQ(s.Marks[0].get(), c.Marks[0].get());
  EXPECT_NE(s.Connections[0].get(), c.Connections[0].get());
  EXPECT_TRUE(Equal(c, s));

  // Scalars change in place on the live document only.
  c.Nodes[0]->X = 99;
  c.Connections[0]->Label = "changed";
  // PDF canvases are held by value in the map, so copying the map is enough to separate them.
  c.PDFCanvases[ID("a:1")].View = "organizing";
  EXPECT_EQ(s.Nodes[0]->X, 0);
  EXPECT_EQ(s.Connections[0]->Label, "");
  EXPECT_EQ(s.PDFCanvases[ID("a:1")].View, "reading");
}

TEST(Canvas, Equal) {
  Canvas base = richCanvas();
  EXPECT_TRUE(Equal(&base, &base));
  EXPECT_FALSE(Equal(&base, nullptr));
  EXPECT_TRUE(Equal(nullptr, nullptr));

  struct Case {
    std::string name;
    std::function<void(Canvas&)> change;
    bool equal;
  };
  // The first five changes must go unnoticed: measured or derived values, and content rebuilt with
  // equal values, since comparison falls back to contents when pointers differ. The remaining rows
  // must each be seen as a difference.
  const std::vector<Case> cases = {
      {"measured height", [](Canvas& c) { c.Nodes[0]->Height = 40; }, true},
      {"laid-out box", [](Canvas& c) { c.Nodes[0]->SetLaid({1, 0, 40, 0}); }, true},
      {"primary page count", [](Canvas& c) { c.Primary.Pages = 4; }, true},
      {"points rebuilt equal", [](Canvas& c) { c.Nodes[0]->Set().Points = {1, 2, 3, 4}; }, true},
      {"asset copied equal",
       [](Canvas& c) { c.Assets[ID("a:1")] = std::make_shared<Asset>(*c.Assets[ID("a:1")]); }, true},
      {"move by 0.5", [](Canvas& c) { c.Nodes[1]->X += 0.5; }, false},
      {"swap", [](Canvas& c) { std::swap(c.Nodes[0], c.Nodes[1]); }, false},
      {"camera", [](Canvas& c) { c.Camera.Z = 2; }, false},
      {"name", [](Canvas& c) { c.Name = "x"; }, false},
      {"primary node", [](Canvas& c) { c.Primary.Node = ID("n:nb"); }, false},
      {"point", [](Canvas& c) { c.Nodes[0]->Set().Points = {1, 2, 3, 5}; }, false},
      {"stroke", [](Canvas& c) {
         // The sheet and its stroke are shared with base, so both are copied on the way down.
         // Editing them in place would change base too and hide the difference.
         auto sh = std::make_shared<Sheet>(*c.Nodes[1]->Sheets()[0]);
         auto st = std::make_shared<Stroke>(*sh->Ink[0]);
         st->Points = {1, 1, 2, 3};
         sh->Ink = {st};
         c.Nodes[1]->Set().Sheets = {sh};
       }, false},
      {"excerpt rect", [](Canvas& c) {
         auto src = std::make_shared<PDFSource>(*c.Nodes[2]->Source());
         src->Rects = {{1, 2, 3, 5}};
         c.Nodes[2]->Set().Source = src;
       }, false},
      {"asset bytes", [](Canvas& c) {
         auto a = std::make_shared<Asset>(*c.Assets[ID("a:1")]);
         a->Src += "y";
         c.Assets[ID("a:1")] = a;
       }, false},
      {"asset key", [](Canvas& c) {
         // The same asset moves to another key, so the number of entries and the contents agree
         // and only the key differs.
         c.Assets[ID("a:2")] = c.Assets[ID("a:1")];
         c.Assets.erase(ID("a:1"));
       }, false},
      {"pdf view", [](Canvas& c) { c.PDFCanvases[ID("a:1")].View = "organizing"; }, false},
      {"pdf canvas added", [](Canvas& c) { c.PDFCanvases[ID("a:2")]; }, false},
      {"connection", [](Canvas& c) { c.Connections[0]->Dashed = true; }, false},
      {"mark", [](Canvas& c) { c.Marks.clear(); }, false},
      {"absent node", [](Canvas& c) { c.Nodes[0] = nullptr; }, false},
      {"not a number", [](Canvas& c) { c.Nodes[0]->Set().Width = std::nan(""); }, false},
  };
  for (const Case& tc : cases) {
    // A new snapshot for each row keeps one change from leaking into the next.
    Canvas changed = base.Snapshot();
    tc.change(changed);
    EXPECT_EQ(Equal(base, changed), tc.equal) << tc.name;
  }

  Canvas withNaN = base.Snapshot();
  withNaN.Camera.X = std::nan("");
  Canvas same = withNaN.Snapshot();
  EXPECT_FALSE(Equal(withNaN, same)) << "a value that is not a number equals nothing";
}

TEST(Canvas, PresentationAndNormalizeConnections) {
  Canvas c = New();
  auto pdf = node("n:p", Kind::PDF);
  pdf->Set().AssetID = ID("a:1");
  auto md = node("n:m", Kind::Markdown);
  auto nb = node("n:b", Kind::Notebook);
  nb->Set().Sheets = {sheet("lined", 0), sheet("lined", 0)};
  auto inSpace = node("n:s", Kind::Markdown);
  inSpace->Set().Space = ID("a:1");
  auto ink = node("n:i", Kind::Ink);
  c.Nodes = {pdf, md, nb, inSpace, ink};
  c.Assets[ID("a:1")] = std::make_shared<Asset>(
      Asset{.ID = ID("a:1"), .Mime = "application/pdf", .Pages = {{612, 792}, {10, 10}}});

  struct Case {
    std::string node, kind;
    Presentation want;
  };
  // PDF pages are counted from the asset and notebook pages from the sheets. The last five rows
  // give an empty presentation: wrong kind, node inside a space, unknown node, empty identifier,
  // and a kind that cannot be presented.
  const std::vector<Case> cases = {
      {"n:p", "pdf", {ID("n:p"), Kind::PDF, 2, {612, 792}}},
      {"n:m", "markdown", {ID("n:m"), Kind::Markdown, 0, {}}},
      {"n:b", "notebook", {ID("n:b"), Kind::Notebook, 2, {}}},
      {"n:m", "pdf", {}},
      {"n:s", "markdown", {}},
      {"n:gone", "markdown", {}},
      {"", "markdown", {}},
      {"n:i", "ink", {}},
  };
  for (const Case& tc : cases) {
    // The stored page count is zero on purpose: an expected 2 can only come from counting again.
    c.Primary = {ID(tc.node), Kind(tc.kind), 0, {}};
    Presentation p = c.Presentation();
    EXPECT_EQ(p.Node, tc.want.Node) << tc.node << " " << tc.kind;
    EXPECT_EQ(p.Kind, tc.want.Kind) << tc.node << " " << tc.kind;
    EXPECT_EQ(p.Pages, tc.want.Pages) << tc.node;
    EXPECT_EQ(p.FirstPage.W, tc.want.FirstPage.W) << tc.node;
  }

  auto conn = [](std::string id, std::string from, std::string to) {
    return std::make_shared<Connection>(Connection{.ID = ID(id), .From = {ID(from)}, .To = {ID(to)}});
  };
  auto odd = conn("", "n:p", "n:m");
  odd->Arrows = "start";
  odd->From.Side = Side("middle");
  odd->To.Side = Side::Left;
  odd->LabelPosition = 1;
  auto nan = conn("e:n", "n:m", "n:b");
  nan->LabelPosition = std::nan("");
  nan->Arrows = "none";
  // Five of the eight entries go: a node joined to itself, an ink end, a missing end, the null,
  // and one of the two sharing e:4. That leaves one e:4, odd and nan, in their original order.
  c.Connections = {conn("e:1", "n:p", "n:p"), conn("e:2", "n:p", "n:i"),
                   conn("e:3", "n:p", "n:missing"), nullptr, conn("e:4", "n:p", "n:b"),
                   conn("e:4", "n:m", "n:b"), odd, nan};
  c.NormalizeConnections();
  ASSERT_EQ(c.Connections.size(), 3u);
  EXPECT_EQ(c.Connections[0]->ID.str(), "e:4");
  EXPECT_EQ(c.Connections[0]->To.Node.str(), "n:b");
  EXPECT_EQ(c.Connections[0]->Arrows, "end");
  EXPECT_EQ(c.Connections[0]->LabelPosition, 0.5);
  EXPECT_EQ(c.Connections[1].get(), odd.get()) << "kept records are changed in place";
  EXPECT_EQ(odd->ID.str().substr(0, 2), "e:");
  EXPECT_EQ(odd->Arrows, "end");
  EXPECT_EQ(odd->From.Side, Side::Auto);
  EXPECT_EQ(odd->To.Side, Side::Left);
  // A label position of 1 is replaced by the middle, 0.5, and not kept at the end of the line.
  EXPECT_EQ(odd->LabelPosition, 0.5);
  // Normalizing leaves a position that is not a number as it is; NonFinite is the function that
  // looks for such values.
  EXPECT_TRUE(std::isnan(nan->LabelPosition));
  EXPECT_EQ(nan->Arrows, "none");
}

TEST(Canvas, NonFinite) {
  Canvas c = richCanvas();
  EXPECT_EQ(NonFinite(c), "");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::function<void(Canvas&)> change;
    std::string want;
  };
  // The answer is a path to the offending value: list entries by index, map entries by key. Points
  // are counted as single floats, so points[3] is the y of the second point.
  const std::vector<Case> cases = {
      {[&](Canvas& d) { d.Camera.Z = inf; }, "camera.Z"},
      {[&](Canvas& d) { d.Nodes[2]->Y = std::nan(""); }, "nodes[2].y"},
      {[&](Canvas& d) { d.Nodes[0]->Set().Points = {1, 2, 3, static_cast<float>(-inf)}; },
       "nodes[0].points[3]"},
      {[&](Canvas& d) { d.Connections[0]->LabelPosition = inf; }, "connections[0].labelPosition"},
      {[&](Canvas& d) { d.PDFCanvases[ID("a:1")].Reading.X = inf; }, "pdfCanvases[a:1].reading.X"},
  };
  for (const Case& tc : cases) {
    Canvas d = c.Snapshot();
    tc.change(d);
    EXPECT_EQ(NonFinite(d), tc.want);
    // Giving the finite canvas that d came from must not alter the answer, whatever storage the
    // two still share.
    EXPECT_EQ(NonFinite(d, &c), tc.want);
  }
}

// Sheets past the first chunks: a replaced sheet shares every other chunk, and comparing and
// checking look into the changed chunk only, at the right index.
TEST(Canvas, DeepNotebookSheets) {
  using Sheets = ChunkedList<std::shared_ptr<const Sheet>>;
  const size_t k = Sheets::kChunk;
  std::vector<std::shared_ptr<const Sheet>> v;
  // Two full chunks and five more sheets make three chunks. Spacing equals the index, so a sheet
  // read from the wrong place is recognised; the last one has 2k + 4.
  for (size_t i = 0; i < 2 * k + 5; ++i) v.push_back(sheet("lined", double(i)));
  Sheets all(v);
  ASSERT_EQ(all.size(), v.size());
  EXPECT_EQ(all.Chunks().size(), 3u);
  EXPECT_EQ(all.Copy(), v);
  EXPECT_EQ(all.back()->Spacing, double(2 * k + 4));
  size_t at = 0;
  for (const auto& sh : all) EXPECT_EQ(sh, v[at++]);
  EXPECT_EQ(at, v.size());
  // Absent and empty stay distinct through the conversion: a null list gives a null chunked list,
  // an empty vector one that is empty but not null.
  EXPECT_TRUE(Sheets(List<std::shared_ptr<const Sheet>>()).IsNull());
  EXPECT_FALSE(Sheets(List<std::shared_ptr<const Sheet>>(std::vector<std::shared_ptr<const Sheet>>{}))
                   .IsNull());

  Canvas c = New();
  auto nb = node("n:nb", Kind::Notebook);
  nb->Set().Sheets = all;
  c.Nodes = {nb};
  // Falls in the middle chunk, with its neighbour deep + 1 there too as long as a chunk holds more
  // than eight sheets.
  const size_t deep = k + 7;
  auto bad = std::make_shared<Sheet>(*v[deep]);
  auto st = std::make_shared<Stroke>();
  st->Points = {1, std::nanf("")};
  bad->Ink = {st};
  Canvas d = c.Snapshot();
  d.Nodes[0]->Set().Sheets = all.With(deep, bad);
  const Sheets& changed = d.Nodes[0]->Sheets();
  EXPECT_TRUE(changed.Chunks()[0].SameStorage(all.Chunks()[0]));
  EXPECT_FALSE(changed.Chunks()[1].SameStorage(all.Chunks()[1]));
  EXPECT_TRUE(changed.Chunks()[2].SameStorage(all.Chunks()[2]));
  EXPECT_EQ(changed[deep], bad);
  EXPECT_EQ(changed[deep + 1], v[deep + 1]);
  EXPECT_EQ(all[deep], v[deep]) << "copy on write";
  EXPECT_FALSE(Equal(c, d));
  // The index in the path counts from the start of the whole list, k + 7, and not from the start
  // of the chunk, which would give 7.
  EXPECT_EQ(NonFinite(d), fmt::format("nodes[0].sheets[{}].ink[0].points[1]", deep));
  EXPECT_EQ(NonFinite(d, &c), fmt::format("nodes[0].sheets[{}].ink[0].points[1]", deep));

  // An equal copy of the sheet in a rebuilt list is equal, chunk boundaries and all.
  Canvas e = c.Snapshot();
  std::vector<std::shared_ptr<const Sheet>> w = v;
  w[2 * k + 1] = std::make_shared<Sheet>(*v[2 * k + 1]);
  // Building from a vector makes new chunks, so shared storage cannot settle the question and the
  // sheets themselves must be compared.
  e.Nodes[0]->Set().Sheets = Sheets(w);
  EXPECT_TRUE(Equal(c, e));
  // The last chunk shrinks from five sheets to four while the number of chunks stays three, so the
  // sheet count has to be compared too.
  w.pop_back();
  e.Nodes[0]->Set().Sheets = Sheets(w);
  EXPECT_FALSE(Equal(c, e));
}

}  // namespace
}  // namespace plenith::doc
