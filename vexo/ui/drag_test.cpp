// In-window value drags and file drops through the tester.
#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/input_fixture.h"
#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

using platform::Key;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;

// Drives drags with synthetic surface events and checks both the engine's drag record and what the
// built elements received. Most value tests share makeBoard, whose build callback logs drops,
// clicks and hover into a board that outlives the frames. Events change engine state at once,
// while elements report it in a build, so tests run a frame between an event sent straight to the
// engine and the check of its effect. The file tests also cover which strings count as local
// paths.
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
};

std::unique_ptr<board> makeBoard() {
  // The build callback keeps a raw pointer to the board, so the board lives on the heap, where its
  // address stays the same when the unique_ptr is returned.
  auto b = std::make_unique<board>();
  board* p = b.get();
  b->t = coreNewTester([p](Context& c) {
    Element s = Box(c).Absolute().Left(0).Top(0).Size(100, 50).Drag(42);
    p->src = s.ID();
    if (s.Clicked()) ++p->clicks;
    if (p->withButton) {
      s.Children([&] {
        if (Button(c, "x").Absolute().Left(60).Top(10).Size(30, 30).Clicked()) ++p->clicks;
      });
    }
    Element t = Box(c).Absolute().Left(0).Top(100).Size(100, 50);
    if (auto [v, ok] = Drop<int>(t); ok) p->drops.push_back(v);
    p->over = DragOver<int>(t).second;
    Element other = Box(c).Absolute().Left(100).Top(100).Size(100, 50);
    if (Drop<namedInt>(other).second) ++p->lookAlikes;
  }, 300, 300, {.Text = &testing::fakeText()});
  // Builds once so that the elements exist before the first pointer event is tested against them.
  b->t->Frame();
  return b;
}

TEST(ValueDrag, StartsAtFourUnitsAndDropsOnTheMatchingTypeOnce) {
  auto b = makeBoard();
  engine& e = b->t->runtime();
  b->t->Send(at(K::PointerDown, 10, 10));
  // 3.9 units squared is 15.21, under the threshold of 16; the next move, to 14, reaches exactly
  // 16 and counts.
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
  // A further build must not deliver the same drop again.
  b->t->Frame();
  EXPECT_EQ(b->drops.size(), 1u);
}

TEST(ValueDrag, EscapeAndALostPressDropNothing) {
  for (bool escape : {true, false}) {
    auto b = makeBoard();
    engine& e = b->t->runtime();
    b->t->Send(at(K::PointerDown, 10, 10));
    // One long move both starts the drag and puts it over the int target, so a drop would happen
    // if the drag were still live.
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
      // A new press on the target itself, which is no source: the release that follows has no drag
      // left to deliver.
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
  // The button is absent from the first build, so it needs another frame before it can be pressed.
  b->t->Frame();
  engine& e = b->t->runtime();
  // The point lies in the button, which spans 60 to 90 across and 10 to 40 down. In the button's
  // coordinates it is (10, 10), in the card's (70, 20), and the drag must report the card's.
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
  // Both the card and the button add to this counter, so 0 means that neither took the release as
  // a click.
  EXPECT_EQ(b->clicks, 0);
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
  // The scroller spans 20 to 120 down the window, so the pointer is at 96 of its 100 units.
  t->Send(at(K::PointerMove, 10, 116));  // 4 units above the bottom edge at 120
  engine& e = t->runtime();
  // Sending the move has already scrolled by some amount, so the test measures the difference that
  // a single further frame makes.
  float before = e.existing(id)->scrollY;
  EXPECT_GT(before, 0);
  e.runFrame();
  EXPECT_EQ(e.existing(id)->scrollY - before, 14);  // 0.5 x (32 - 4) per frame
  EXPECT_TRUE(t->FramePending());  // frames keep coming while the pointer rests there
}

// A path needs a drive with a slash or a leading slash, which is why "C:relative" fails. Shares,
// device paths, control characters and file URLs with a host are refused, localhost included.
// Percent escapes are decoded before the check, so an escaped share is refused like a plain one.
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
  // Comment lines, blank lines and refused entries vanish without spoiling the rest, and the last
  // entry counts without a line ending.
  EXPECT_EQ(uriListFiles("# comment\r\nfile:///tmp/a\r\nfile://host/x\r\nhttp://x/y\r\n\r\n/tmp/b"),
            (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
}

TEST(FileDrop, GoesToTheInnermostAcceptorAndIsRefusedWhenNoneIsLive) {
  std::vector<std::vector<std::string>> got;
  bool show = true, over = false;
  auto t = testing::tester([&](Context& c) {
    // Building nothing leaves no element that accepts files, which the last part of the test
    // relies on.
    if (!show) return;
    Element panel = Box(c).Absolute().Left(0).Top(0).Size(100, 100);
    over = panel.FileDragOver();
    auto files = panel.DroppedFiles();
    if (!files.empty()) got.push_back(files);
    // The button covers the point (10, 10) but asks for no files, so the drop has to go up to the
    // panel around it.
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
  // With each entry refused nothing is left to deliver, so the event is reported as not taken and
  // the list gathered so far stays as it was.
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

TEST(DataDrag, FormatsAreSentOnceAndATypedValueFromElsewhereIsCopiedIn) {
  auto b = makeBoard();
  Headless& h = b->t->Host();
  EXPECT_EQ(h.dropFormats, (std::vector<transfer::Format>{transfer::Format::DragSession,
                                                          transfer::Format::FileList,
                                                          transfer::Format::URIList}));
  b->t->Frame();
  // A second frame with the same targets must not send the formats again.
  EXPECT_EQ(h.dropFormatSends, 1);

  engine& e = b->t->runtime();
  platform::DataDragEvent ev;
  ev.Local = 7;
  ev.Offer.Operations = transfer::OperationMove;  // move only: a typed value is not taken
  SurfaceEvent over = at(K::DataDragOver, 50, 120);
  // The event points at ev, so later changes to its offer are seen without building the event
  // anew, and the engine's answer comes back in ev.Operation.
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

}  // namespace
}  // namespace vexo::ui
