// In-window value drags and file drops through the tester.
#include <gtest/gtest.h>

#include <cmath>

#include "vexo/internal/image/image.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
namespace {

using platform::Key;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;

SurfaceEvent at(K kind, float x, float y) {
  SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Clicks = 1;
  return ev;
}

struct namedInt {
  int v = 0;
};

// A source carrying 42 at (0, 0, 100, 50), an int target at (0, 100, 100, 50) and a target of
// a look-alike type beside it at (100, 100, 100, 50).
struct board {
  std::unique_ptr<Tester> t;
  std::vector<int> drops;
  int clicks = 0, lookAlikes = 0;
  bool over = false;
  uint64_t src = 0;
  bool withButton = false;
  bool noSource = false, noTarget = false;  // build the source or the int target undeclared
};

std::unique_ptr<board> makeBoard() {
  auto b = std::make_unique<board>();
  board* p = b.get();
  b->t = coreNewTester([p](Context& c) {
    Element s = Box(c).Absolute().Left(0).Top(0).Size(100, 50);
    if (!p->noSource) s.Drag(42);
    p->src = s.ID();
    if (s.Clicked()) ++p->clicks;
    if (p->withButton) {
      s.Children([&] {
        if (Button(c, "x").Absolute().Left(60).Top(10).Size(30, 30).Clicked()) ++p->clicks;
      });
    }
    Element t = Box(c).Absolute().Left(0).Top(100).Size(100, 50);
    if (!p->noTarget) {
      if (auto [v, ok] = Drop<int>(t); ok) p->drops.push_back(v);
      p->over = DragOver<int>(t).second;
    }
    Element other = Box(c).Absolute().Left(100).Top(100).Size(100, 50);
    if (Drop<namedInt>(other).second) ++p->lookAlikes;
  }, 300, 300, {.Text = &testing::fakeText()});
  b->t->Frame();
  return b;
}

TEST(ValueDrag, StartsAtFourUnitsAndDropsOnTheMatchingTypeOnce) {
  auto b = makeBoard();
  engine& e = b->t->runtime();
  b->t->Send(at(K::PointerDown, 10, 10));
  b->t->Send(at(K::PointerMove, 13.9f, 10));
  EXPECT_FALSE(e.scr.drag);
  b->t->Send(at(K::PointerMove, 14, 10));
  ASSERT_TRUE(e.scr.drag);
  EXPECT_EQ(e.scr.drag->offX, 10);
  b->t->Send(at(K::PointerMove, 150, 120));  // the look-alike type does not accept
  EXPECT_EQ(e.scr.drag->over, 0u);
  b->t->Send(at(K::PointerMove, 50, 120));
  EXPECT_TRUE(b->over);
  int passes = b->t->Passes();
  b->t->Send(at(K::PointerUp, 50, 120));
  EXPECT_EQ(b->drops, std::vector<int>{42});  // seen in one pass though the frame built again
  EXPECT_GT(b->t->Passes(), passes - 1);
  EXPECT_EQ(b->clicks, 0);
  EXPECT_EQ(b->lookAlikes, 0);
  EXPECT_FALSE(e.scr.drag);
  b->t->Frame();
  EXPECT_EQ(b->drops.size(), 1u);
}

// A source and a target are declared again in every pass: one built without its declaration
// starts no drag or takes no drop, though its state held one before.
TEST(ValueDrag, SourcesAndTargetsLastOnlyWhileDeclared) {
  auto b = makeBoard();
  engine& e = b->t->runtime();
  b->t->Send(at(K::PointerDown, 10, 10));
  b->t->Send(at(K::PointerMove, 50, 120));
  ASSERT_TRUE(e.scr.drag);
  EXPECT_NE(e.scr.drag->over, 0u);
  b->noTarget = true;
  b->t->Host().invalidate();
  b->t->Frame();
  b->t->Send(at(K::PointerMove, 55, 125));
  EXPECT_EQ(e.scr.drag->over, 0u);
  b->t->Send(at(K::PointerUp, 55, 125));
  EXPECT_TRUE(b->drops.empty());

  b->noSource = true;
  b->t->Host().invalidate();
  b->t->Frame();
  b->t->Send(at(K::PointerDown, 10, 10));
  b->t->Send(at(K::PointerMove, 50, 120));
  EXPECT_FALSE(e.scr.drag);
  b->t->Send(at(K::PointerUp, 50, 120));
}

TEST(ValueDrag, EscapeAndALostPressDropNothing) {
  for (bool escape : {true, false}) {
    auto b = makeBoard();
    engine& e = b->t->runtime();
    b->t->Send(at(K::PointerDown, 10, 10));
    b->t->Send(at(K::PointerMove, 50, 120));
    ASSERT_TRUE(e.scr.drag);
    if (escape) {
      SurfaceEvent k;
      k.Kind = K::KeyDown;
      k.Key = k.PhysicalKey = Key::Escape;
      EXPECT_TRUE(e.surfaceEvent(k));  // consumed
      EXPECT_EQ(e.scr.drag->over, 0u);
    } else {
      SurfaceEvent out;
      out.Kind = K::FocusOut;
      b->t->Send(out);
      EXPECT_FALSE(e.scr.drag);  // the drag ends with the press
      b->t->Send(at(K::PointerDown, 50, 120));
    }
    b->t->Send(at(K::PointerUp, 50, 120));
    EXPECT_TRUE(b->drops.empty()) << escape;
    EXPECT_EQ(b->clicks, 0);
    EXPECT_FALSE(e.scr.drag);
  }
}

// A button inside a draggable card hands its press to the card once it moves 4 units.
TEST(ValueDrag, APressOnAButtonInsideASourceHandsOff) {
  auto b = makeBoard();
  b->withButton = true;
  b->t->Frame();
  engine& e = b->t->runtime();
  b->t->Send(at(K::PointerDown, 70, 20));
  b->t->Send(at(K::PointerMove, 72, 20));
  EXPECT_FALSE(e.scr.drag);
  b->t->Send(at(K::PointerMove, 74, 20));
  ASSERT_TRUE(e.scr.drag);
  EXPECT_EQ(e.scr.drag->src, b->src);
  EXPECT_EQ(e.scr.drag->offX, 70);  // the first press point
  b->t->Send(at(K::PointerMove, 50, 120));
  b->t->Send(at(K::PointerUp, 50, 120));
  EXPECT_EQ(b->drops, std::vector<int>{42});
  EXPECT_EQ(b->clicks, 0);
}

// A target that the view builds only while a drag runs still gets the drop: the frame that
// delivers it sees the drag as it was at the release, and the one after sees it ended.
TEST(ValueDrag, ADropOnATargetShownOnlyWhileDraggingIsDelivered) {
  std::vector<int> trashed;
  std::vector<bool> dragging;
  auto t = coreNewTester(
      [&](Context& c) {
        Element card = Box(c).Absolute().Left(0).Top(0).Size(100, 50).Drag(7);
        bool on = card.Dragging();
        if (c.runtime()->pass == 0) dragging.push_back(on);
        if (!on) return;
        Element trash = Box(c).Absolute().Left(0).Top(100).Size(100, 50);
        if (auto [v, ok] = Drop<int>(trash); ok) {
          trashed.push_back(v);
          EXPECT_TRUE(DragOver<int>(trash).second);  // as it was at the release
        }
      },
      300, 300, {.Text = &testing::fakeText()});
  t->Frame();
  t->Send(at(K::PointerDown, 10, 10));
  t->Send(at(K::PointerMove, 50, 20));
  t->Send(at(K::PointerMove, 50, 120));
  dragging.clear();
  t->Send(at(K::PointerUp, 50, 120));
  EXPECT_EQ(trashed, std::vector<int>{7});
  EXPECT_EQ(dragging, (std::vector<bool>{true, false}));
  EXPECT_FALSE(t->runtime().scr.landed);
}

struct cards {
  int n = 0;
  int64_t dragCount() const { return n; }
};

// The dragged copy: translucent under the pointer with its grab point kept, the source still in
// place; a payload counting several things adds a badge in the accent colour, one thing none.
TEST(ValueDrag, TheCopyFollowsThePointerWithACountBadge) {
  for (int count : {1, 12}) {
    auto t = coreNewTester(
        [&](Context& c) {
          Box(c).Absolute().Left(0).Top(0).Size(100, 50).Background(RGB(255, 0, 0)).Drag(
              cards{count});
        },
        300, 300, {.Text = &testing::fakeText()});
    t->Frame();
    auto bg = t->Image().At(160, 220);
    t->Send(at(K::PointerDown, 10, 10));
    t->Send(at(K::PointerMove, 150, 210));  // the copy's top left at (140, 200)
    RGBAImage img = t->Image();
    auto copy = img.At(160, 220);
    EXPECT_GT(int(copy[0]), int(copy[1]) + 100) << count;
    EXPECT_NE(copy, bg) << count;
    EXPECT_EQ(img.At(20, 20)[0], 255) << count;  // the source stays
    EXPECT_GT(copy[1], 0) << "translucent over the background";

    // The badge lies above and right of the pointer, its bottom 10 above it: sample just
    // inside its top edge, in the middle.
    engine& e = t->runtime();
    Color accent = e.defaultTheme().Accent;
    text::Params tp;
    tp.Text = "12";
    tp.Style.Size = (e.defaultTheme().FontSize > 0 ? e.defaultTheme().FontSize : 14) - 2;
    tp.Style.Weight = 600;
    auto l = e.text->Layout(tp);
    float w = std::max(l->Width + 10, l->Height + 4), top = 210 - l->Height - 14;
    auto px = img.At(int64_t(160 + w / 2), int64_t(std::ceil(top)) + 1);
    bool badge = px[0] == accent.R && px[1] == accent.G && px[2] == accent.B;
    EXPECT_EQ(badge, count > 1) << count;
    t->Send(at(K::PointerUp, 150, 210));
  }
}

TEST(ValueDrag, NearAScrollersBottomEdgeItScrolls) {
  uint64_t id = 0;
  auto t = coreNewTester(
      [&](Context& c) {
        Box(c).Size(100, 20).Drag(1);
        Element sc = Scroll(c).Size(100, 100);
        id = sc.ID();
        sc.Children([&] { Box(c).Size(100, 1000); });
      },
      200, 200, {.Text = &testing::fakeText()});
  t->Frame();
  t->Send(at(K::PointerDown, 10, 10));
  t->Send(at(K::PointerMove, 10, 116));  // 4 units above the bottom edge at 120
  engine& e = t->runtime();
  float before = e.existing(id)->scrollY;
  EXPECT_GT(before, 0);
  e.runFrame();
  EXPECT_EQ(e.existing(id)->scrollY - before, 14);  // 0.5 x (32 - 4) per frame
  EXPECT_TRUE(t->FramePending());  // frames keep coming while the pointer rests there
}

TEST(FileDrop, OnlyLocalPathsBecomeFiles) {
  struct row {
    const char* in;
    const char* want;  // nullptr: refused
  };
  for (const row& r : std::vector<row>{
           {"C:\\Users\\a\\b.txt", "C:\\Users\\a\\b.txt"},
           {"d:/x.png", "d:/x.png"},
           {"/home/a/b c.txt", "/home/a/b c.txt"},
           {"\\\\?\\C:\\long\\path", "\\\\?\\C:\\long\\path"},
           {"file:///C:/a%20b.txt", "C:/a b.txt"},
           {"file:///home/a/x", "/home/a/x"},
           {"FILE:/tmp/y", "/tmp/y"},
           {"\\\\server\\share\\x", nullptr},
           {"//server/share/x", nullptr},
           {"\\\\.\\pipe\\x", nullptr},
           {"file://server/share/x", nullptr},
           {"file://localhost/etc/x", nullptr},
           {"file:////server/share", nullptr},
           {"file:///%5C%5Cserver/share", nullptr},
           {"https://example.com/x", nullptr},
           {"relative\\x.txt", nullptr},
           {"C:relative", nullptr},
           {"/tmp/a\nb", nullptr},
           {"", nullptr},
       }) {
    auto got = localPath(r.in);
    if (r.want == nullptr) {
      EXPECT_FALSE(got) << r.in << " -> " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(refused)"), r.want) << r.in;
    }
  }
  EXPECT_EQ(uriListFiles("# comment\r\nfile:///tmp/a\r\nfile://host/x\r\nhttp://x/y\r\n\r\n/tmp/b"),
            (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
}

TEST(FileDrop, GoesToTheInnermostAcceptorAndIsRefusedWhenNoneIsLive) {
  std::vector<std::vector<std::string>> got;
  bool show = true, over = false;
  auto t = testing::tester([&](Context& c) {
    if (!show) return;
    Element panel = Box(c).Absolute().Left(0).Top(0).Size(100, 100);
    over = panel.FileDragOver();
    auto files = panel.DroppedFiles();
    if (!files.empty()) got.push_back(files);
    panel.Children([&] { Button(c, "b").Size(50, 50); });
  });
  t->Frame();
  engine& e = t->runtime();
  SurfaceEvent drag = at(K::FileDragOver, 10, 10);
  EXPECT_TRUE(e.surfaceEvent(drag));
  t->Frame();
  EXPECT_TRUE(over);
  EXPECT_FALSE(e.surfaceEvent(at(K::FileDragOver, 150, 10)));  // beside it: no target
  t->Frame();
  EXPECT_FALSE(over);

  // Two drops before the next build arrive as one list; refused entries are left out.
  SurfaceEvent drop = at(K::FileDrop, 10, 10);
  drop.Files = {"C:\\a.txt", "\\\\evil\\share\\b"};
  EXPECT_TRUE(e.surfaceEvent(drop));
  drop.Files = {"C:\\c.txt"};
  EXPECT_TRUE(e.surfaceEvent(drop));
  drop.Files = {"\\\\evil\\share\\only"};
  EXPECT_FALSE(e.surfaceEvent(drop));
  t->Frame();
  EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"C:\\a.txt", "C:\\c.txt"}}));
  t->Frame();
  EXPECT_EQ(got.size(), 1u);

  // The panel is gone from the last frame: the drop goes back to the source.
  show = false;
  t->Frame();
  drop.Files = {"C:\\d.txt"};
  EXPECT_FALSE(e.surfaceEvent(drop));
}

// Files the window took are never dropped on the floor: a target the view leaves out of the
// next frames keeps them until it is built again, and reads them once.
TEST(FileDrop, AnAcceptedDropWaitsForItsTargetsNextBuild) {
  std::vector<std::string> got;
  int reads = 0;
  bool show = true;
  uint64_t id = 0;
  auto t = testing::tester([&](Context& c) {
    if (!show) return;
    Element panel = Box(c).Absolute().Left(0).Top(0).Size(100, 100);
    id = panel.ID();
    auto files = panel.DroppedFiles();
    if (!files.empty()) ++reads;
    got.insert(got.end(), files.begin(), files.end());
  });
  t->Frame();
  engine& e = t->runtime();
  SurfaceEvent drop = at(K::FileDrop, 10, 10);
  drop.Files = {"C:\\kept.txt"};
  ASSERT_TRUE(e.surfaceEvent(drop));
  show = false;
  for (int i = 0; i < 3; ++i) t->Frame();
  EXPECT_TRUE(got.empty());
  ASSERT_NE(e.existing(id), nullptr);
  show = true;
  t->Frame();
  t->Frame();
  EXPECT_EQ(got, std::vector<std::string>{"C:\\kept.txt"});
  EXPECT_EQ(reads, 1);
  show = false;
  t->Frame();
  EXPECT_EQ(e.existing(id), nullptr);  // delivered: pruned as usual
}

// A target that never comes back does not hold its drop for ever: its state goes after a
// bounded number of frames, with a warning; and while too many drops wait for their targets,
// a new drop is refused so that its source keeps the files.
TEST(FileDrop, ADropWhoseTargetNeverComesBackIsBounded) {
  std::vector<bool> shown(maxWaitingDrops + 1, true);
  std::vector<uint64_t> ids(shown.size());
  auto t = testing::tester([&](Context& c) {
    for (size_t i = 0; i < shown.size(); ++i) {
      if (!shown[i]) continue;
      Element b = Box(c).Key(int(i)).Absolute().Left(float(i) * 10).Top(0).Size(10, 10);
      ids[i] = b.ID();
      (void)b.DroppedFiles();
    }
  });
  t->Frame();
  engine& e = t->runtime();
  auto drop = [&](size_t i) {
    SurfaceEvent ev = at(K::FileDrop, float(i) * 10 + 5, 5);
    ev.Files = {"C:\\f.txt"};
    return e.surfaceEvent(ev);
  };
  for (size_t i = 0; i < maxWaitingDrops; ++i) {
    ASSERT_TRUE(drop(i)) << i;
    shown[i] = false;
    t->Frame();
  }
  EXPECT_FALSE(drop(maxWaitingDrops));  // refused: the source keeps its files
  ASSERT_NE(e.existing(ids[0]), nullptr);
  for (uint64_t k = 0; k < dropWaitFrames && e.existing(ids[0]) &&
                      e.frame - e.existing(ids[0])->seen < dropWaitFrames;
       ++k) {
    t->Frame();
  }
  ASSERT_NE(e.existing(ids[0]), nullptr);
  EXPECT_EQ(e.frame - e.existing(ids[0])->seen, dropWaitFrames);
  t->Frame();
  EXPECT_EQ(e.existing(ids[0]), nullptr);
  ASSERT_FALSE(t->Warnings().empty());
  EXPECT_NE(t->Warnings().back().find("(1 files)"), std::string::npos) << t->Warnings().back();
  EXPECT_TRUE(drop(maxWaitingDrops));  // room again
}

TEST(DataDrag, FormatsAreSentOnceAndATypedValueFromElsewhereIsCopiedIn) {
  auto b = makeBoard();
  Headless& h = b->t->Host();
  EXPECT_EQ(h.dropFormats, (std::vector<transfer::Format>{transfer::Format::DragSession,
                                                          transfer::Format::FileList,
                                                          transfer::Format::URIList}));
  b->t->Frame();
  EXPECT_EQ(h.dropFormatSends, 1);

  engine& e = b->t->runtime();
  platform::DataDragEvent ev;
  ev.Local = 7;
  ev.Offer.Operations = transfer::OperationMove;  // move only: a typed value is not taken
  SurfaceEvent over = at(K::DataDragOver, 50, 120);
  over.Drag = &ev;
  EXPECT_FALSE(e.surfaceEvent(over));
  ev.Offer.Operations = transfer::OperationCopy | transfer::OperationMove;
  EXPECT_TRUE(e.surfaceEvent(over));
  EXPECT_EQ(ev.Operation, transfer::OperationCopy);
  b->t->Frame();
  EXPECT_TRUE(b->over);  // DragOver sees the platform drag's value
  SurfaceEvent drop = at(K::DataDrop, 50, 120);
  drop.Drag = &ev;
  EXPECT_TRUE(e.surfaceEvent(drop));
  b->t->Frame();
  EXPECT_EQ(b->drops, std::vector<int>{7});
  EXPECT_FALSE(e.scr.incoming);
}

// Declared formats leave the window's formats with the element that declared them, in one
// send; frames after that send nothing.
TEST(DataDrag, FormatsFollowTheElementsThatDeclareThem) {
  const transfer::Format png("image/png");
  bool accepting = true;
  auto t = testing::tester([&](Context& c) {
    Element well = Box(c).Size(100, 100);
    if (accepting) well.AcceptData({.Formats = {png}, .Operations = transfer::OperationCopy});
  });
  t->Frame();
  Headless& h = t->Host();
  const std::vector<transfer::Format> plain{transfer::Format::DragSession,
                                            transfer::Format::FileList, transfer::Format::URIList};
  EXPECT_NE(h.dropFormats, plain);
  int sends = h.dropFormatSends;
  accepting = false;
  t->Frame();
  EXPECT_EQ(h.dropFormats, plain);
  EXPECT_EQ(h.dropFormatSends, sends + 1);
  t->Frame();
  t->Frame();
  EXPECT_EQ(h.dropFormatSends, sends + 1);
  accepting = true;
  t->Frame();
  EXPECT_NE(h.dropFormats, plain);
  EXPECT_EQ(h.dropFormatSends, sends + 2);
}

// An element that declares formats: they join the window's formats; a drag is taken with the
// offered formats it names, in its order, and the negotiated operation; the drop materialises
// exactly those, and a drop whose data cannot be read is refused and stores nothing.
TEST(DataDrag, DeclaredFormatsAreTakenAndMaterialisedOnTheDrop) {
  const transfer::Format html("text/html"), png("image/png");
  std::vector<transfer::Drop> got;
  bool over = false;
  auto t = testing::tester([&](Context& c) {
    Element well = Box(c).Absolute().Left(0).Top(0).Size(100, 100).AcceptData(
        {.Formats = {png, transfer::Format::Text, html},
         .Operations = transfer::OperationCopy | transfer::OperationMove});
    over = well.DataDragOver();
    if (auto d = well.DroppedData()) got.push_back(*d);
  });
  t->Frame();
  t->Frame();
  Headless& h = t->Host();
  EXPECT_EQ(h.dropFormats,
            (std::vector<transfer::Format>{transfer::Format::DragSession,
                                           transfer::Format::FileList, png, html,
                                           transfer::Format::Text, transfer::Format::URIList}));

  engine& e = t->runtime();
  platform::DataDragEvent ev;
  ev.Offer = {.Formats = {html, transfer::Format::Text},
              .Operations = transfer::OperationCopy | transfer::OperationMove,
              .Suggested = transfer::OperationMove};
  ev.Data = transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format::Text, "hi"),
                                              transfer::Bytes(html, "<b>hi</b>")})});
  SurfaceEvent drag = at(K::DataDragOver, 50, 50);
  drag.Drag = &ev;
  EXPECT_TRUE(e.surfaceEvent(drag));
  EXPECT_EQ(ev.Operation, transfer::OperationMove);
  EXPECT_EQ(ev.Formats, (std::vector<transfer::Format>{transfer::Format::Text, html}));
  t->Frame();
  EXPECT_TRUE(over);
  SurfaceEvent drop = at(K::DataDrop, 50, 50);
  drop.Drag = &ev;
  ASSERT_TRUE(e.surfaceEvent(drop));
  t->Frame();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Operation, transfer::OperationMove);
  EXPECT_EQ(got[0].Data.Formats(), (std::vector<transfer::Format>{transfer::Format::Text, html}));
  EXPECT_EQ(got[0].Data.Read(html).value_or(""), "<b>hi</b>");

  // Offered but unreadable: refused, nothing stored.
  ev.Offer.Formats = {png};
  ev.Data = transfer::New({transfer::NewItem({transfer::Provide(
      png, []() -> base::Result<std::string> { return std::unexpected(base::NewError("gone")); })})});
  EXPECT_FALSE(e.surfaceEvent(drop));
  EXPECT_EQ(ev.Operation, transfer::OperationNone);
  // Not offered at all: no target.
  ev.Offer.Formats = {transfer::Format("application/pdf")};
  EXPECT_FALSE(e.surfaceEvent(drag));
  t->Frame();
  EXPECT_EQ(got.size(), 1u);
}

// Without a preview of its own a data drag shows the source as the window draws it, at most
// 512 pixels a side, grabbed at the press point; no visible box gives no image.
TEST(DataDrag, TheDefaultImageIsTheVisibleSourceCutTo512) {
  uint64_t id = 0;
  auto t = coreNewTester(
      [&](Context& c) {
        Element s = Box(c).Absolute().Left(0).Top(0).Size(2000, 100).Background(RGB(0, 0, 255));
        s.Children([&] { Box(c).Absolute().Left(0).Top(0).Size(8, 100).Background(RGB(255, 0, 0)); });
        s.DragData(transfer::TextData("x"));
        id = s.ID();
      },
      2100, 200, {.Text = &testing::fakeText()});
  t->Frame();
  t->Send(at(K::PointerDown, 20, 30));
  t->Send(at(K::PointerMove, 30, 30));
  Headless& h = t->Host();
  ASSERT_TRUE(h.dragData);
  auto img = image::DecodePNG(h.dragOptions.Preview);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Width, 512);
  EXPECT_EQ(img->Height, 100);
  EXPECT_EQ(img->Pix[0], 255);  // the left-most units: the red strip
  EXPECT_EQ(img->Pix[size_t((50 * 512 + 100) * 4 + 2)], 255);  // then the blue box
  EXPECT_EQ(h.dragOptions.Hotspot.X, 20);
  EXPECT_EQ(h.dragOptions.Hotspot.Y, 30);

  engine& e = t->runtime();
  state st;
  st.vw = 0;
  st.vh = 100;
  EXPECT_FALSE(dataPreview(e, st));
  st.vw = 50;
  st.vx = 100;
  e.in.pressX = -40;  // pressed left of what shows: clamped to the image's edge
  e.in.pressY = 500;
  auto pv = dataPreview(e, st);
  ASSERT_TRUE(pv);
  EXPECT_EQ(pv->second.X, 0);
  EXPECT_EQ(pv->second.Y, 99);
  (void)id;
}

}  // namespace
}  // namespace vexo::ui
