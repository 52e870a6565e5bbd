/*
 * Runs a window's outgoing data drags against a headless backend and checks refused starts, the
 * results passed to Done, in-process drops and the encoded preview. A drag begins with
 * StartDataDrag, reaches the headless surface when the backend is drained, and ends through
 * FinishDrag, CancelDataDrag or the window's destruction. The Done callback appends to the
 * fixture's results, so a test clears that vector before it counts outcomes again. One drag must
 * end before the next can start, which is why the tests finish or cancel even the drags they have
 * no more checks for.
 */
#include <set>

#include <gtest/gtest.h>

#include "vexo/content/content.h"
#include "vexo/internal/image/image.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using testing::Fixture;

// Keeps the connection received on attaching, so that a test can start a drag from the content
// side, where an in-process value and a position can be passed as well. conn is null until
// AttachContent has run, and a later attach replaces it.
struct keptContent final : content::Content {
  std::shared_ptr<surface::Conn> conn;
  void AttachContent(std::shared_ptr<surface::Conn> c) override { conn = std::move(c); }
};

struct dragFixture : Fixture {
  std::vector<transfer::Result> results;
  // Shared by the windows that open() makes, so after a second open() conn belongs to whichever
  // window attached last.
  std::shared_ptr<keptContent> content = std::make_shared<keptContent>();

  std::shared_ptr<Window> open() { return NewWindow({.Hidden = true, .Content = content}); }
  // Done captures this, so the fixture must outlive a drag started with these options.
  transfer::DragOptions options(transfer::Operation ops = transfer::OperationCopy) {
    return {.Operations = ops, .Done = [this](const transfer::Result& r) { results.push_back(r); }};
  }
  std::shared_ptr<headless::Surface> surface(const std::shared_ptr<Window>& w) {
    return Native(w)->HeadlessSurface();
  }
};

transfer::Data text(std::string s) {
  return transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format::Text, s)})});
}

// With no pixels given the picture is opaque white, four bytes of 255 for each pixel; 4096 by 1
// makes 16384 bytes.
std::string png(int64_t w, int64_t h, std::vector<uint8_t> pix = {}) {
  image::RGBA img{.Width = w, .Height = h, .Pix = std::move(pix)};
  if (img.Pix.empty()) img.Pix.assign(static_cast<size_t>(w * h * 4), 255);
  return *image::EncodePNG(img);
}

TEST(DragTest, StartChecks) {
  dragFixture f;
  f.Run([&] {
    auto w = f.open();
    auto page = NewWindow({.Hidden = true});
    // An empty string means that the drag was accepted. Such a drag stays active and affects the
    // calls after it, so the order of these checks matters.
    auto refused = [&](const std::shared_ptr<Window>& on, const transfer::Data& d,
                       transfer::Operation ops) {
      auto r = on->StartDataDrag(d, f.options(ops));
      return r ? std::string() : r.error().Message();
    };
    // page was made without Content, and that alone refuses it; the data and the operation would
    // do.
    EXPECT_EQ(refused(page, text("a"), 1), "vexo: a data drag requires native UI");
    EXPECT_EQ(refused(w, transfer::Data(), 1),
              "vexo: a data drag needs non-reserved representations");
    // One reserved format is enough to refuse the whole drag, even beside a usable text
    // representation.
    auto reserved = transfer::New({transfer::NewItem(
        {transfer::Bytes(transfer::Format::Text, "a"), transfer::Bytes(transfer::Format::DragSession, "x")})});
    EXPECT_EQ(refused(w, reserved, 1), "vexo: a data drag needs non-reserved representations");
    EXPECT_EQ(refused(w, text("a"), 4), "vexo: no supported drag operation");
    // No operation given allows copying.
    EXPECT_EQ(refused(w, text("a"), 0), "");
    // The drag accepted just above already counts as active, although the backend has not been
    // drained and the surface has not seen it.
    EXPECT_EQ(refused(w, text("b"), 1), "vexo: a native data drag is already active");
    EXPECT_TRUE(f.results.empty());  // refusals call no Done
    f.backend->Drain();
    ASSERT_TRUE(f.surface(w)->Drag());
    EXPECT_EQ(f.surface(w)->Drag()->Operations, transfer::OperationCopy);
    // A drag started through the window carries no position of its own and shows -1; one started
    // by the content passes its coordinates on.
    EXPECT_EQ(f.surface(w)->Drag()->X, -1);
    ASSERT_TRUE(f.surface(w)->FinishDrag({.Operation = transfer::OperationCopy}));
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_EQ(f.results[0].Operation, transfer::OperationCopy);
    EXPECT_FALSE(f.results[0].Canceled);
    // Once Done has run a new drag may start; a closed window refuses.
    EXPECT_EQ(refused(w, text("c"), 1), "");
    w->CancelDataDrag();
    w->Destroy();
    EXPECT_EQ(refused(w, text("d"), 1), "vexo: window has been destroyed");
  });
}

TEST(DragTest, Outcomes) {
  dragFixture f;
  f.Run([&] {
    auto w = f.open();
    // A pointer position unlike the points in the table lets the later check tell a result taken
    // at the pointer from a reported one.
    f.backend->HeadlessScreen().SetCursorPoint({70, 80});
    // allowed goes into the start, reported is what the surface hands back, and want and err are
    // what Done should receive. An empty err means no error.
    struct Case {
      std::string name;
      transfer::Operation allowed;
      transfer::Result reported;
      transfer::Result want;
      std::string err;
    };
    std::vector<Case> cases = {
        {"move when only copy was allowed", transfer::OperationCopy,
         {.Operation = transfer::OperationMove, .Point = {5, 6}},
         {.Operation = 0, .Canceled = false, .Escaped = false, .Point = {5, 6}},
         "vexo: destination returned a disallowed drag operation"},
        {"an unknown operation bit", transfer::OperationCopy | transfer::OperationMove,
         {.Operation = 4}, {}, "vexo: destination returned a disallowed drag operation"},
        {"nothing and no error is a cancel", transfer::OperationCopy, {},
         {.Operation = 0, .Canceled = true}, ""},
        {"escaped cancel", transfer::OperationCopy, {.Canceled = true, .Escaped = true},
         {.Canceled = true, .Escaped = true}, ""},
        {"an error drops the operation", transfer::OperationMove,
         {.Operation = transfer::OperationMove}, {.Operation = 0, .Escaped = false}, "x"},
        {"move allowed", transfer::OperationMove | transfer::OperationCopy,
         {.Operation = transfer::OperationMove}, {.Operation = transfer::OperationMove}, ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Cleared on each pass, so that the size check below proves one call of Done for each drag.
      f.results.clear();
      ASSERT_TRUE(w->StartDataDrag(text("a"), f.options(c.allowed)));
      f.backend->Drain();
      auto reported = c.reported;
      // The error is attached by the case's name, so renaming that case means changing this line
      // too.
      if (c.name == "an error drops the operation") reported.Err = base::NewError("x");
      ASSERT_TRUE(f.surface(w)->FinishDrag(reported));
      ASSERT_EQ(f.results.size(), 1u);
      const auto& r = f.results[0];
      EXPECT_EQ(r.Operation, c.want.Operation);
      EXPECT_EQ(r.Canceled, c.want.Canceled);
      EXPECT_EQ(r.Escaped, c.want.Escaped);
      EXPECT_EQ(r.Err ? r.Err->Message() : "", c.err);
    }
    // The last case reported no point, and Done gets 0, 0 rather than the pointer's 70, 80.
    EXPECT_EQ(f.results[0].Point, (transfer::Point{0, 0}));

    // Cancelled before the platform start: it never starts, and Done hears an escaped cancel
    // at the pointer.
    f.results.clear();
    auto other = f.open();
    ASSERT_TRUE(w->StartDataDrag(text("a"), f.options()));
    other->CancelDataDrag();  // not the drag's window: nothing
    EXPECT_TRUE(f.results.empty());
    w->CancelDataDrag();
    // Gives the start that was already queued its chance to run; the surface must still have no
    // drag, and Done must not be called a second time.
    f.backend->Drain();
    EXPECT_FALSE(f.surface(w)->Drag());
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_TRUE(f.results[0].Canceled && f.results[0].Escaped);
    EXPECT_EQ(f.results[0].Point, (transfer::Point{70, 80}));
    // The window closing cancels the drag it started.
    f.results.clear();
    ASSERT_TRUE(w->StartDataDrag(text("a"), f.options()));
    f.backend->Drain();
    w->Destroy();
    // Nothing is drained after Destroy, so Done has to have run by the time it returns.
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_TRUE(f.results[0].Escaped);
  });
}

TEST(DragTest, SessionTokensAndInProcessDrops) {
  dragFixture f;
  f.Run([&] {
    auto w = f.open();
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(w->StartDataDrag(text("a"), f.options()));
      f.backend->Drain();
      auto token = f.surface(w)->Drag()->Session;
      // The alphabet checked below has 32 characters, five bits each, so 26 of them can hold 130
      // bits.
      EXPECT_EQ(token.size(), 26u);
      EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), std::string::npos);
      tokens.insert(token);
      f.surface(w)->FinishDrag({.Canceled = true});
    }
    // A repeated token would collapse in the set and leave fewer than 20.
    EXPECT_EQ(tokens.size(), 20u);
    // Native content's own drag carries its in-process value to a drop with the session.
    ASSERT_TRUE(f.content->conn->StartDataDrag(text("hello"), std::any(42), f.options(), 3, 4));
    f.backend->Drain();
    auto token = f.surface(w)->Drag()->Session;
    EXPECT_EQ(f.surface(w)->Drag()->X, 3);
    platform::DataDragEvent ev{.Session = token};
    detail::resolveDataDrag(ev);
    ASSERT_TRUE(ev.Resolved);
    EXPECT_EQ(std::any_cast<int>(ev.Local), 42);
    EXPECT_EQ(ev.Offer.Formats, std::vector<transfer::Format>{transfer::Format::Text});
    EXPECT_EQ(*ev.Data.Read(transfer::Format::Text), "hello");
    // A drag is running here, but its session differs, so the event must stay unresolved.
    platform::DataDragEvent stranger{.Session = "OTHER"};
    detail::resolveDataDrag(stranger);
    EXPECT_FALSE(stranger.Resolved);
    f.surface(w)->FinishDrag({.Operation = transfer::OperationCopy});
    // Finished: the same session no longer resolves, and an earlier resolution is undone.
    detail::resolveDataDrag(ev);
    EXPECT_FALSE(ev.Resolved);
    EXPECT_FALSE(ev.Local.has_value());
    EXPECT_TRUE(ev.Data.Empty());
  });
}

TEST(DragTest, Preview) {
  dragFixture f;
  f.Run([&] {
    auto w = f.open();
    auto o = f.options();
    // Half-transparent red, then opaque blue, in RGBA order. Premultiplied, red becomes 255 * 128
    // / 255 = 128, so the first pixel is stored as 00 00 80 80 and the second as FF 00 00 FF. The
    // expected string needs its explicit length of 8 because it contains zero bytes.
    o.Preview = png(2, 1, {255, 0, 0, 128, 0, 0, 255, 255});
    o.Hotspot = {1, 0};
    ASSERT_TRUE(w->StartDataDrag(text("a"), o));
    f.backend->Drain();
    const auto& req = *f.surface(w)->Drag();
    EXPECT_EQ(req.Width, 2);
    EXPECT_EQ(req.Height, 1);
    EXPECT_EQ(req.HotX, 1);
    // Premultiplied BGRA.
    EXPECT_EQ(req.Preview, std::string("\x00\x00\x80\x80\xff\x00\x00\xff", 8));
    f.surface(w)->FinishDrag({.Canceled = true});
    // 4096 is still accepted on either side. Cancelling in the loop frees the window for the next
    // start.
    for (auto [pw, ph] : {std::pair<int64_t, int64_t>{4096, 1}, {1, 4096}}) {
      o.Preview = png(pw, ph);
      ASSERT_TRUE(w->StartDataDrag(text("a"), o));
      w->CancelDataDrag();
    }
    o.Preview = "not a picture";
    EXPECT_FALSE(w->StartDataDrag(text("a"), o));
    o.Preview = png(4097, 1);
    // Bytes that are no picture come back as an ordinary error, but a picture with a side out of
    // range is fatal, so the call has to be wrapped.
    auto fatal = base::CatchFatal([&] { (void)w->StartDataDrag(text("a"), o); });
    ASSERT_TRUE(fatal);
    EXPECT_EQ(*fatal, "vexo: drag preview size must be 1..4096 pixels");
  });
}

}  // namespace
}  // namespace vexo::window
