/*
 * Exercises windows that show native content instead of a page, on the headless back end. A fake
 * content records what reaches it through its connection, and the tests drive both ends: they call
 * the connection's functions as content would, and inject surface events as the platform would.
 * Work that the window posts to the loop takes effect only when the test drains or steps the back
 * end, so checks made before and after a drain differ on purpose. Several tests destroy the window
 * with work still queued, to show that it is dropped.
 */
#include <thread>

#include <gtest/gtest.h>

#include "vexo/content/content.h"
#include "vexo/internal/image/image.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using platform::SurfaceEventKind;
using testing::Fixture;

// Stands in for real content. Without a handle function it records events but takes none, so they
// fall through to the window. Clearing setChanged before attaching leaves Changed unset, which
// exercises the frame fallback.
struct fakeContent final : content::Content {
  std::shared_ptr<surface::Conn> conn;
  int changed = 0, detached = 0, theme = 0, locale = 0, titleBar = 0;
  std::vector<platform::SurfaceEvent> events;
  std::function<bool(const platform::SurfaceEvent&)> handle;
  int64_t width = 2, height = 1;
  std::vector<uint8_t> pix;
  bool setChanged = true;

  void AttachContent(std::shared_ptr<surface::Conn> c) override {
    conn = c;
    if (setChanged) c->Changed = [this] { ++changed; };
    c->Event = [this](const platform::SurfaceEvent& ev) {
      events.push_back(ev);
      return handle ? handle(ev) : false;
    };
    // Hands back the size and pixels unchecked, so a test can make them disagree.
    c->Capture = [this](int64_t& w, int64_t& h, std::vector<uint8_t>& p) {
      w = width;
      h = height;
      p = pix;
    };
    c->Detach = [this] { ++detached; };
    c->ThemeChanged = [this] { ++theme; };
    c->LocaleChanged = [this] { ++locale; };
    c->TitleBarChanged = [this] { ++titleBar; };
  }
};

struct contentFixture : Fixture {
  std::shared_ptr<fakeContent> content = std::make_shared<fakeContent>();
  std::shared_ptr<Window> open(WindowOptions o = {}) {
    // Content and Hidden override whatever the test passed. Windows opened from one fixture share
    // the same fake, whose conn belongs to the one attached last.
    o.Content = content;
    o.Hidden = true;
    return NewWindow(o);
  }
  std::shared_ptr<headless::Surface> surface(const std::shared_ptr<Window>& w) {
    return Native(w)->HeadlessSurface();
  }
};

TEST(ContentTest, AttachFillsTheConnection) {
  contentFixture f;
  f.Run([&] {
    auto w = f.open({.TitleBarStyle = TitleBarStyle::Hidden, .Page = {.DevTools = DevToolsAlways}});
    auto& c = *f.content->conn;
    EXPECT_EQ(c.Surface, f.surface(w));
    EXPECT_EQ(std::any_cast<std::shared_ptr<Window>>(c.Window), w);
    EXPECT_EQ(c.Clipboard, &f.backend->Clipboard());
    EXPECT_TRUE(c.DevTools);
    EXPECT_FALSE(c.IsDark());
    EXPECT_EQ(w->Page(), nullptr);
    // Page operations pass native content by.
    int ran = 0;
    detail::page(*w, [&](platform::Window&) { ++ran; });
    EXPECT_EQ(detail::pageGet(*w, [](platform::Window& n) { return n.Title(); }), "");
    auto pageWindow = NewWindow({.Title = "T", .Hidden = true});
    detail::page(*pageWindow, [&](platform::Window&) { ++ran; });
    EXPECT_EQ(detail::pageGet(*pageWindow, [](platform::Window& n) { return n.Title(); }), "T");
    // One, not two: the operation on the content window was skipped and the one on the page window
    // ran.
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(f.Native(w)->Options().Surface);
    c.StartDrag();
    EXPECT_EQ(f.Native(w)->Drags, 1);
    // Comes in through the platform's handler and has to reach the content's TitleBarChanged.
    f.Native(w)->Handler()->TitleBarChanged();
    EXPECT_EQ(f.content->titleBar, 1);

    f.backend->HeadlessTheme().SetSystemDark(true);
    f.backend->Drain();
    EXPECT_EQ(f.content->theme, 1);
    EXPECT_TRUE(c.IsDark());
    ContentLocaleChanged();
    EXPECT_EQ(f.content->locale, 1);

    int posted = 0;
    c.Post([&] { ++posted; });
    f.backend->Drain();
    c.Post([&] { ++posted; });
    // Kept so that Drags can still be read after Destroy. The test also still holds w, so the weak
    // pointers keep locking. It is the cleared platform window that makes the later post and drag
    // do nothing.
    auto native = f.Native(w);
    w->Destroy();
    f.backend->Drain();
    EXPECT_EQ(posted, 1);  // a post for a closed window is dropped
    EXPECT_EQ(f.content->detached, 1);
    c.StartDrag();  // the window is gone: nothing
    EXPECT_EQ(native->Drags, 1);
  });
}

TEST(ContentTest, RedrawsCoalesce) {
  contentFixture f;
  f.Run([&] {
    auto w = f.open();
    // The thread is joined before the drain, so all ten calls come before the posted redraw runs.
    // The first one posts it and the other nine find the flag set.
    std::thread([&] {
      for (int i = 0; i < 10; ++i) w->Invalidate();
    }).join();
    f.backend->Drain();
    EXPECT_EQ(f.content->changed, 1);
    w->Invalidate();
    f.backend->Drain();
    // The flag was cleared by the first redraw, so a later Invalidate posts again.
    EXPECT_EQ(f.content->changed, 2);
    bool ran = false;
    w->Update([&] { ran = true; });
    f.backend->Drain();
    EXPECT_TRUE(ran);
    EXPECT_EQ(f.content->changed, 3);

    // Without its own Changed, the content gets a frame.
    auto other = std::make_shared<fakeContent>();
    other->setChanged = false;
    auto w2 = NewWindow({.Hidden = true, .Content = other});
    auto s2 = f.surface(w2);
    w2->Invalidate();
    // Invalidate has only posted so far. The frame is requested once the drain runs
    // contentChanged.
    EXPECT_FALSE(s2->FramePending());
    f.backend->Drain();
    EXPECT_EQ(other->events.back().Kind, SurfaceEventKind::Frame);

    // A page window has nothing to redraw.
    auto page = NewWindow({.Hidden = true});
    page->Invalidate();
    // Nothing was queued, because Invalidate returns before posting when there is no content.
    EXPECT_EQ(f.backend->Drain(), 0);
  });
}

TEST(ContentTest, CaptureGivesAStraightColourPNG) {
  contentFixture f;
  // Premultiplied: half-transparent red, then opaque blue.
  f.content->pix = {128, 0, 0, 128, 0, 0, 255, 255};
  f.Run([&] {
    auto w = f.open();
    auto png = w->CapturePage();
    ASSERT_TRUE(png) << png.error().Message();
    auto img = image::DecodePNG(*png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->Width, 2);
    EXPECT_EQ(img->Height, 1);
    // Colour is divided by alpha: red 128 * 255 / 128 = 255 with alpha still 128. The opaque blue
    // pixel stays as it was.
    EXPECT_EQ(img->Pix, (std::vector<uint8_t>{255, 0, 0, 128, 0, 0, 255, 255}));

    struct Case {
      int64_t w, h;
      size_t bytes;
      std::string err;
    };
    // Sizes and buffers that must be refused, each with its own message. 2x2 pixels need 2 * 2 * 4
    // = 16 bytes, but 8 are given. With sides of 2^40 the pixel count would be 2^80, beyond 64
    // bits, and the expected message names the size and not the empty buffer.
    for (const auto& c : std::vector<Case>{
             {0, 1, 0, "vexo: the window's content has no size"},
             {5, 0, 0, "vexo: the window's content has no size"},
             {2, 2, 8, "vexo: the content drew 8 bytes for 2x2 pixels"},
             {int64_t{1} << 40, int64_t{1} << 40, 0, "image: picture too large: 1099511627776x1099511627776"},
             {-3, 4, 0, "image: invalid size -3x4"},
         }) {
      f.content->width = c.w;
      f.content->height = c.h;
      f.content->pix.assign(c.bytes, 0);
      auto r = w->CapturePage();
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), c.err);
    }
    w->Destroy();
    auto r = w->CapturePage();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexo: window has been destroyed");
  });
}

TEST(ContentTest, DroppedFilesFallBackToTheWindow) {
  contentFixture f;
  f.Run([&] {
    auto w = f.open();
    auto s = f.surface(w);
    std::vector<FileDropEvent> drops;

    // The event points at the caller's d, so the operation and formats chosen during the drop can
    // be read from it afterwards.
    auto dataDrop = [&](platform::DataDragEvent& d, std::vector<std::string> files = {}) {
      return s->Inject({.Kind = SurfaceEventKind::DataDrop, .X = 10.7, .Y = -3.2,
                        .Files = std::move(files), .Drag = &d});
    };
    transfer::Offer copyOrMove{.Formats = {transfer::Format::FileList},
                               .Operations = transfer::OperationCopy | transfer::OperationMove,
                               .Suggested = transfer::OperationMove};

    // No listener: not taken.
    platform::DataDragEvent d1{.Offer = copyOrMove, .HasFiles = true};
    EXPECT_FALSE(dataDrop(d1, {"C:\\a.txt"}));
    EXPECT_EQ(d1.Operation, 0);

    w->OnFileDrop([&](const FileDropEvent& e) { drops.push_back(e); });
    platform::DataDragEvent d2{.Offer = copyOrMove, .HasFiles = true};
    EXPECT_TRUE(dataDrop(d2, {"C:\\a.txt"}));
    // Copy is chosen although the offer suggests moving.
    EXPECT_EQ(d2.Operation, transfer::OperationCopy);
    EXPECT_EQ(d2.Formats, std::vector<transfer::Format>{transfer::Format::FileList});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Paths, std::vector<std::string>{"C:\\a.txt"});
    // The drop position is truncated toward zero: 10.7 gives 10, and -3.2 gives -3 where rounding
    // down would give -4.
    EXPECT_EQ(drops[0].X, 10);
    EXPECT_EQ(drops[0].Y, -3);

    // Paths from the dragged data when the event lists none.
    platform::DataDragEvent d3{.Offer = copyOrMove, .Data = transfer::FileData({"C:\\docs\\b.pdf"}).value()};
    // Neither HasFiles nor a file list is set here, so the path can only come from the drag's own
    // data.
    EXPECT_TRUE(dataDrop(d3));
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1].Paths, std::vector<std::string>{"C:\\docs\\b.pdf"});

    // A drop that offers only moving is refused.
    platform::DataDragEvent d4{.Offer = {.Formats = {transfer::Format::FileList},
                                         .Operations = transfer::OperationMove},
                               .HasFiles = true};
    EXPECT_FALSE(dataDrop(d4, {"C:\\a.txt"}));
    EXPECT_EQ(d4.Operation, 0);

    // Drag over with files: taken while there are listeners.
    platform::DataDragEvent d5{.Offer = copyOrMove, .HasFiles = true};
    EXPECT_TRUE(s->Inject({.Kind = SurfaceEventKind::DataDragOver, .Drag = &d5}));
    EXPECT_EQ(d5.Operation, transfer::OperationCopy);

    // Leaving: the content hears a bare file-drag-left.
    f.content->events.clear();
    // Operation starts at 1 so that the reset to 0 on leaving is visible.
    platform::DataDragEvent d6{.Offer = copyOrMove, .Operation = 1, .HasFiles = true};
    EXPECT_FALSE(s->Inject({.Kind = SurfaceEventKind::DataDragLeave, .Drag = &d6}));
    // The first event is the DataDragLeave itself, which the content did not take. The
    // FileDragLeave follows it.
    ASSERT_EQ(f.content->events.size(), 2u);
    EXPECT_EQ(f.content->events[1].Kind, SurfaceEventKind::FileDragLeave);
    EXPECT_EQ(d6.Operation, 0);

    // Data without files is the content's alone.
    platform::DataDragEvent d7{.Offer = {.Formats = {transfer::Format::Text},
                                         .Operations = transfer::OperationCopy}};
    // A listener is registered by now, yet the drop is refused because it carries no files.
    EXPECT_FALSE(dataDrop(d7));
    EXPECT_EQ(d7.Operation, 0);

    // Content that takes the event wins.
    f.content->handle = [](const platform::SurfaceEvent&) { return true; };
    EXPECT_TRUE(s->Inject({.Kind = SurfaceEventKind::FileDrop, .Files = {"C:\\x"}}));
    // Still two: the window's listener was not called.
    EXPECT_EQ(drops.size(), 2u);
  });
}

TEST(ContentTest, ContextMenusAndURLs) {
  contentFixture f;
  std::vector<std::string> shown;
  // Stands in for the menus' popup, and gives it back for the tests after this one.
  auto popup = detail::swapContentMenuPopup([&](const std::shared_ptr<Window>&,
                                                const platform::Menu& m, int64_t x, int64_t y,
                                                std::function<void(int64_t)> done) {
    shown.push_back(fmt::format("{} items at {},{}", m.Items.size(), x, y));
    // Answers with the second item, so the callback receives its ID, 7.
    done(m.Items[1]->ID);
  });
  f.Run([&] {
    auto w = f.open();
    auto& c = *f.content->conn;
    platform::Menu menu;
    menu.Items = {std::make_shared<platform::MenuItem>(platform::MenuItem{.ID = 1}),
                  std::make_shared<platform::MenuItem>(platform::MenuItem{.ID = 7})};
    int64_t chosen = 0;
    c.PopupMenu(menu, 10.5, 20.5, [&](int64_t id) { chosen = id; });
    c.PopupMenu(menu, -1.5, 0.49, [&](int64_t id) { chosen = id; });
    f.backend->Drain();
    // Halves round away from zero: 10.5 and 20.5 become 11 and 21, and -1.5 becomes -2, while 0.49
    // becomes 0.
    EXPECT_EQ(shown, (std::vector<std::string>{"2 items at 11,21", "2 items at -2,0"}));
    EXPECT_EQ(chosen, 7);
    // Queued before Destroy but drained after it, so the popup must not be shown and the count
    // stays at two.
    c.PopupMenu(menu, 1, 1, [&](int64_t id) { chosen = id; });
    w->Destroy();
    f.backend->Drain();
    EXPECT_EQ(shown.size(), 2u);

    // Opening addresses: only web and mail ones reach the shell.
    auto w2 = f.open();
    // Attaching the second window replaced the fake's conn, so the reference has to be taken
    // again.
    auto& c2 = *f.content->conn;
    std::vector<std::string> results;
    auto record = [&](base::Result<> r) { results.push_back(r ? "ok" : r.error().Message()); };
    c2.OpenURL("https://example.com/", record);
    c2.OpenURL("file:///C:/Windows/System32/calc.exe", record);
    // The results are posted back from background tasks, so the loop is stepped until both have
    // arrived, with a limit of 200 steps so that a lost result fails the test instead of hanging
    // it.
    for (int i = 0; i < 200 && results.size() < 2; ++i) f.backend->Step();
    ASSERT_EQ(results.size(), 2u);
    // The two tasks may finish in either order. Sorting puts "ok" first.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results[0], "ok");
    EXPECT_NE(results[1].find("only http, https and mailto"), std::string::npos);
    EXPECT_EQ(f.backend->HeadlessShell().Externals, std::vector<std::string>{"https://example.com/"});
  });
  detail::swapContentMenuPopup(popup);
}

TEST(ContentTest, ASurfacelessBackendStopsTheProgram) {
  // The headless back end always gives a surface; a window made without one is misuse of the
  // contract, reported by name. Only the message is checked here.
  contentFixture f;
  f.Run([&] {
    auto w = f.open();
    auto& s = detail::Of(*w);
    auto orig = s.native;
    // Default options do not ask for a surface, so this platform window has none to give.
    s.native = std::make_shared<headless::Window>(*f.backend, platform::WindowOptions{},
                                                  f.Native(w)->Handler(), 0);
    auto msg = base::CatchFatal([&] { detail::attachContent(*w); });
    // Put back before the assertion, which leaves the lambda on failure and would otherwise keep
    // the surfaceless window in place for the clean-up.
    s.native = orig;
    ASSERT_TRUE(msg);
    EXPECT_EQ(*msg, "vexo: the backend headless created no surface for the window's Content");
  });
}

}  // namespace
}  // namespace vexo::window
