// The bridge's page hooks in a real browser: what it reports is compared with what the browser
// itself computes (styles, layout), and with what the window's C++ side made of it.
#include <gtest/gtest.h>

#include "vexo/base/json_writer.h"
#include "vexo/internal/headless/window.h"
#include "vexo/internal/pageharness/harness.h"
#include "vexo/internal/pageharness/harness_test_util.h"
#include "vexo/window/page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::pageharness {
namespace {

using base::json::Value;
using Fixture = window::testing::Fixture;

using testing::json;
using testing::num;
using testing::obj;
using testing::step;

// The browser's own reading of a CSS colour, as "#rrggbbaa"; "" where it is none.
constexpr const char* kComputedColour = R"(window.computedColour = (value) => {
  const el = document.createElement('i');
  el.style.color = value.trim();
  if (!el.style.color) return '';
  document.body.append(el);
  const c = getComputedStyle(el).color;
  el.remove();
  const p = c.slice(c.indexOf('(') + 1, -1).split(/[\s,\/]+/).filter(Boolean).map(Number);
  const a = p.length > 3 ? p[3] : 1;
  return '#' + [p[0], p[1], p[2], a * 255]
      .map((v) => Math.max(0, Math.min(255, Math.round(v))).toString(16).padStart(2, '0')).join('');
})";

// Fixture for tests that compare the bridge's posts with a live page. A test passes its HTML and a
// body to withPage, which opens the page in a hidden window, waits for the bridge, runs the body
// and then checks the log. Without a browser, GTEST_SKIP in SetUp keeps the test body from
// running, so tests use browser without a null check.
class BrowserHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    browser = Browser::Shared(&why);
    if (!browser) GTEST_SKIP() << why;
  }
  // The body gets a PageHost that lives on the stack of the Run callback, so nothing may keep a
  // reference to it after the body returns. A failed ASSERT inside the body leaves just the body;
  // the answered-calls and page-error checks below still run. Options come by value because Hidden
  // and the trusted origins are overwritten here, while the rest, such as size limits, stay as the
  // caller set them.
  void withPage(const std::string& html, const std::function<void(PageHost&)>& body,
                window::WindowOptions o = {}) {
    // GoogleTest builds a new fixture object per test, so this counter tells apart the pages of
    // one test and starts again at hooks1.html in the next.
    std::string url = fmt::format("http://localhost/hooks{}.html", ++pages);
    ASSERT_TRUE(browser->Route(url, html));
    o.Hidden = true;
    o.Page.TrustedOrigins = {"http://localhost"};
    // The browser is shared between tests and so is its log. Remembering the length before the
    // page opens keeps an earlier test's page errors out of this test's check.
    size_t logged = browser->Log().size();
    Fixture f;
    f.Run([&] {
      PageHost page(*browser, *f.backend, window::NewWindow(o));
      auto opened = page.Open(url);
      ASSERT_TRUE(opened) << opened.error().Message();
      // All kinds are searched, not just the latest, because other posts may surround dom-ready.
      // The body must not start earlier: its checks rely on the bridge already running in the
      // page.
      ASSERT_TRUE(page.Until([&] {
        for (auto& k : page.Kinds()) {
          if (k == "dom-ready") return true;
        }
        return false;
      })) << browser->Log();
      body(page);
      // This wait comes before the log is read, so an error thrown while the last calls are being
      // answered is still found.
      EXPECT_TRUE(page.Until([&] { return page.CallsAnswered(); }));
      // Nothing the bridge does may throw into the page.
      EXPECT_EQ(browser->Log().substr(logged).find("page error"), std::string::npos) << browser->Log().substr(logged);
    });
  }
  // The "v" of every theme-color post since from.
  static std::vector<std::string> colours(const PageHost& page, size_t from = 0) {
    // The index from counts posts of all kinds, not colours: take page.Posts.size() before an
    // action to see just the colours reported after it. Posts that are not objects are passed
    // over; an object post is expected to carry "t", and a theme-color post "v" as well.
    std::vector<std::string> out;
    for (size_t i = from; i < page.Posts.size(); ++i) {
      const Value& m = page.Posts[i].Message;
      if (m.IsObject() && m.Find("t")->Text() == "theme-color") out.emplace_back(m.Find("v")->Text());
    }
    return out;
  }
  Browser* browser = nullptr;
  int pages = 0;
};

// In the dark scheme both metas apply and the first in document order wins; in the light scheme
// the first one's media query fails and the second, matched despite its upper-case name, takes
// over.
TEST_F(BrowserHooks, ThemeColourFollowsMetasAndMediaQueries) {
  const std::string html = R"HTML(<!doctype html><head>
    <meta name="theme-color" media="(prefers-color-scheme: dark)" content="hsl(0 0% 10%)">
    <meta name="THEME-COLOR" content="rgb(250 250 250)">
    </head><body>)HTML";
  withPage(html, [&](PageHost& page) {
    ASSERT_TRUE(page.Eval(kComputedColour));
    // The scheme is set explicitly so that the expected colour does not hang on the preference of
    // the machine running the test.
    ASSERT_TRUE(page.Input({step("emulateMedia", {obj({{"colorScheme", Value("light")}})})}));
    std::string light = std::string(page.Eval("computedColour('rgb(250 250 250)')")->Text());
    std::string dark = std::string(page.Eval("computedColour('hsl(0 0% 10%)')")->Text());
    EXPECT_EQ(light, "#fafafaff");
    // A lightness of 10% is 25.5 of 255, which rounds to 26, hex 1a; the missing alpha counts as 1
    // and gives ff.
    EXPECT_EQ(dark, "#1a1a1aff");
    page.Pump(20);
    // Comparing the whole list after a pump also catches a repeated post of the same colour.
    EXPECT_EQ(colours(page), std::vector<std::string>{light});
    ASSERT_TRUE(page.Input({step("emulateMedia", {obj({{"colorScheme", Value("dark")}})})}));
    ASSERT_TRUE(page.Until([&] { return colours(page).size() == 2; }));
    ASSERT_TRUE(page.Input({step("emulateMedia", {obj({{"colorScheme", Value("light")}})})}));
    ASSERT_TRUE(page.Until([&] { return colours(page).size() == 3; }));
    EXPECT_EQ(colours(page), (std::vector<std::string>{light, dark, light}));
    // The second part of ThemeColor tells whether there is a colour at all, which an empty "v"
    // post turns to false.
    EXPECT_TRUE(page.Win()->Page()->ThemeColor().second);

    // Removing every candidate reports none, once.
    ASSERT_TRUE(page.Eval("document.querySelectorAll('meta').forEach((m) => m.remove()), null"));
    ASSERT_TRUE(page.Until([&] { return colours(page).size() == 4; }));
    EXPECT_EQ(colours(page).back(), "");
    EXPECT_FALSE(page.Win()->Page()->ThemeColor().second);

    // One meta whose content changes: each value as the browser computes it, reported only
    // when the effective colour changes.
    ASSERT_TRUE(page.Eval("window.meta = document.createElement('meta'); meta.name = 'theme-color'; "
                          "document.head.append(meta), null"));
    // The order matters: "not a colour" followed by "" is the one neighbouring pair with equal
    // results, so the empty string must cause no post. Out-of-range parts are clamped: rgba(300,
    // -5, 127.6, 0.5) becomes #ff008080, as 127.6 rounds to 128 and half of 255 to 128 too.
    // "transparent" is #00000000, a colour and not the absence of one.
    const char* values[] = {
        "rgb(10, 20, 30)", "rgb(10 20 30 / 40%)", "rgba(300, -5, 127.6, 0.5)",
        "hsl(120, 100%, 25%)", "hsl(210deg 50% 50% / 0.25)", "hsla(0, 0%, 100%, 0.2)",
        "RebeccaPurple", "  teal  ", "transparent", "#ABC", "#11223344", "#aabbcc",
        "not a colour", "", "rgb(0 0 0)", "white",
    };
    // Matches the state left above: the old metas are gone and the new one has no content yet, so
    // no colour is in effect.
    std::string last = "";
    for (const char* v : values) {
      SCOPED_TRACE(v);
      // Taken before the content changes, so a quick post cannot be missed. The result of the wait
      // below is ignored on purpose: where no change is due it is meant to run out, and the list
      // comparison decides.
      size_t from = page.Posts.size();
      // Marshalling the value yields a quoted script literal, so blanks and the empty string
      // arrive unchanged.
      auto want = page.Eval(std::string("computedColour(") + json(Value(v)) + ")");
      ASSERT_TRUE(want);
      ASSERT_TRUE(page.Eval(std::string("meta.content = ") + json(Value(v)) + ", null"));
      // A change shows up at once; no change must show nothing.
      page.Until([&] { return !colours(page, from).empty(); }, want->Text() == last ? 150 : 5000);
      std::vector<std::string> expected;
      if (want->Text() != last) expected.emplace_back(want->Text());
      EXPECT_EQ(colours(page, from), expected);
      last = std::string(want->Text());
      EXPECT_EQ(page.Win()->Page()->ThemeColor().second, !last.empty());
    }
  });
}

// Custom properties inherit, so the children of the bar compute to "drag" unless they override it,
// as nodrag does. What then rules a child out is an interactive element at or above it; an <a>
// without href is not one.
TEST_F(BrowserHooks, DragRegionsOutsideInteractiveElements) {
  const std::string html = R"(<!doctype html><style>
      body { margin: 0 } div, span, button, a, input { display: block; height: 30px; margin: 2px }
    </style>
    <div id="bar" style="--app-region: drag">
      <span id="title">Title</span><button id="button">B</button><a id="link" href="#x">L</a>
      <a id="plain">no href</a><input id="field"><label id="label">L</label>
      <div id="nodrag" style="--app-region: no-drag">N</div>
    </div>
    <div id="outside">O</div>
    <script>
      window.prevented = [];
      addEventListener('mousedown', (e) => prevented.push(e.defaultPrevented));
    </script>)";
  withPage(html, [&](PageHost& page) {
    const char* ids[] = {"bar", "title", "button", "link", "plain", "field", "label", "nodrag", "outside"};
    // A running total, since the native window's Drags counter is never reset between the
    // elements.
    int64_t drags = 0;
    for (const char* id : ids) {
      SCOPED_TRACE(id);
      std::string sel = std::string("document.getElementById('") + id + "')";
      // Expected: the computed region, and whether an interactive element holds the target.
      auto want = page.Eval("getComputedStyle(" + sel + ").getPropertyValue('--app-region').trim() === 'drag' && " +
                            "!" + sel + ".closest('input,textarea,select,button,a[href],summary,label')");
      // The point lies 3 pixels in from the left edge and at half the height, in viewport
      // coordinates, which is what the mouse steps take.
      auto box = page.Eval("(() => { const r = " + sel + ".getBoundingClientRect(); return [r.x + 3, r.y + r.height / 2]; })()");
      ASSERT_TRUE(want && box);
      double x = box->Elements()[0].Float64().value_or(0), y = box->Elements()[1].Float64().value_or(0);
      size_t from = page.Posts.size();
      // One right click, then a left double click, make three mousedown events. The check of
      // prevented below drops the first with slice(1) and keeps the two primary presses; splice(0)
      // empties the array for the next element.
      ASSERT_TRUE(page.Input({step("mouse.click", {num(x), num(y), obj({{"button", Value("right")}})}),
                              step("mouse.click", {num(x), num(y), obj({{"clickCount", Value::Number("2")}})})}));
      // A timer turn in the page lets work queued by the clicks run before the program side is
      // pumped; the empty result expected for the other elements means little without it.
      ASSERT_TRUE(page.Eval("new Promise((r) => setTimeout(r, 0))"));
      page.Pump(20);
      std::vector<std::string> kinds;
      for (auto& k : page.Kinds(from)) {
        // The right click may post a context-menu, which is not under test here; any other post it
        // caused would still fail the comparison.
        if (k != "context-menu") kinds.push_back(k);
      }
      bool drag = want->Bool().value_or(false);
      // Two primary presses give a single drag, followed by one dblclick, hence one step of the
      // drags counter per drag region.
      EXPECT_EQ(kinds, drag ? std::vector<std::string>({"drag", "dblclick"}) : std::vector<std::string>());
      // The primary presses' default is prevented on a drag region, and only there.
      EXPECT_EQ(json(*page.Eval("prevented.splice(0).slice(1)")), drag ? "[true,true]" : "[false,false]");
      if (drag) ++drags;
      EXPECT_EQ(page.Native()->Drags, drags);
    }
    EXPECT_EQ(drags, 3) << "the bar itself, its title and a link without an address";
    EXPECT_TRUE(page.Win()->IsMaximized()) << "a double click maximizes";
  });
}

// Three drags are played: a real one within the page, a scripted file drop between a scripted
// dragstart and dragend, and a file drop with no dragstart before it. Just the last may reach
// OnFileDrop.
TEST_F(BrowserHooks, FileDropsFromOutsideOnly) {
  const std::string html = R"(<!doctype html><style>body { margin: 0 } div { height: 60px }</style>
    <div id="src" draggable="true">drag me</div><div id="zone">zone</div>
    <script>
      window.outcome = [];
      addEventListener('dragover', (e) => outcome.push('over:' + e.defaultPrevented));
      addEventListener('drop', (e) => { outcome.push('drop:' + e.defaultPrevented); window.dropAt = e; });
      for (const t of ['dragstart', 'dragend']) addEventListener(t, (e) => outcome.push(t + ':' + e.isTrusted));
      // A drop carrying a file, as the browser would dispatch it for a drag from outside.
      window.dropFile = (type, x, y) => {
        const dt = new DataTransfer();
        dt.items.add(new File(['x'], 'notes.txt', { type: 'text/plain' }));
        const e = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt, clientX: x, clientY: y });
        document.getElementById('zone').dispatchEvent(e);
      };
    </script>)";
  withPage(html, [&](PageHost& page) {
    std::vector<events::FileDropEvent> drops;
    page.Win()->OnFileDrop([&](const events::FileDropEvent& e) { drops.push_back(e); });
    // A drag that starts in the page, by the browser's own dragging.
    ASSERT_TRUE(page.Input({step("dragAndDrop", {Value("#src"), Value("#zone")})}));
    // A file drop while a drag that started in the page is still on: internal too.
    ASSERT_TRUE(page.Eval("document.getElementById('src').dispatchEvent(new DragEvent('dragstart', { bubbles: true })); "
                          "dropFile('dragover', 5, 70); dropFile('drop', 5, 70); "
                          "document.getElementById('src').dispatchEvent(new DragEvent('dragend', { bubbles: true })), null"));
    // Gives an unwanted drop post time to arrive before its absence is checked.
    page.Pump(30);
    auto kinds = page.Kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "drop"), 0);
    // The real drag ends without a drop event because browsers fire drop only where dragover was
    // cancelled. The scripted events show isTrusted as false, and the closing dragend is what lets
    // the next drop count as coming from outside.
    EXPECT_EQ(json(*page.Eval("outcome.splice(0)")),
              R"(["dragstart:true","over:false","dragend:true","dragstart:false","over:false","drop:false","dragend:false"])");

    // The fractions test the rounding. The expected position is read back from the event, since a
    // browser may store whole numbers: 10.6 rounds to 11 if the fraction is kept, but gives 10 if
    // it was cut off.
    ASSERT_TRUE(page.Eval("dropFile('dragover', 10.6, 80.4); dropFile('drop', 10.6, 80.4), null"));
    ASSERT_TRUE(page.Until([&] { return !drops.empty(); }));
    page.Pump(30);
    EXPECT_EQ(json(*page.Eval("outcome.splice(0)")), R"(["over:true","drop:true"])");
    // Where the page saw the drop, rounded.
    auto at = page.Eval("Math.round(dropAt.clientX) + ',' + Math.round(dropAt.clientY)");
    ASSERT_TRUE(at);
    // Splits text such as "11,80" at the comma. The parts stay strings because they are pasted
    // into the expected JSON and compared with std::to_string below.
    std::string x(at->Text().substr(0, at->Text().find(','))), y(at->Text().substr(at->Text().find(',') + 1));
    size_t dropPosts = 0;
    for (auto& p : page.Posts) {
      if (p.Message.IsObject() && p.Message.Find("t")->Text() == "drop") {
        ++dropPosts;
        EXPECT_EQ(p.Text, R"({"t":"drop","x":)" + x + R"(,"y":)" + y + "}");
        EXPECT_EQ(p.Files, std::vector<std::string>{"notes.txt"});
      }
    }
    // Counts over all posts since the page opened, so it also covers the internal drags above.
    EXPECT_EQ(dropPosts, 1u);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Paths, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(std::to_string(drops[0].X), x);
    EXPECT_EQ(std::to_string(drops[0].Y), y);
  });
}

TEST_F(BrowserHooks, FitSizeStaysWithinTheLimits) {
  const std::string html = R"(<!doctype html><style>body { margin: 0 }</style>
    <div id="box" style="width: 900px; height: 50px"></div>)";
  window::WindowOptions o{.MinWidth = 200, .MaxWidth = 400, .MaxHeight = 600, .FitContent = true};
  withPage(html, [&](PageHost& page) {
    // Walks backwards to the newest content-size post; before the first one it returns a Value
    // that is not an object, which the wait below checks for.
    auto last = [&] {
      for (auto it = page.Posts.rbegin(); it != page.Posts.rend(); ++it) {
        if (it->Message.IsObject() && it->Message.Find("t")->Text() == "content-size") return it->Message;
      }
      return Value();
    };
    // The browser's own measurement of what the bridge reports.
    const std::string measured = "(() => { const r = document.documentElement.getBoundingClientRect(); "
                                 "const s = document.scrollingElement; return {t: 'content-size', w: r.width, h: r.height, "
                                 "sw: Math.max(innerWidth - s.clientWidth, 0), "
                                 "sh: document.body.scrollWidth > document.body.clientWidth ? Math.max(innerHeight - s.clientHeight, 0) : 0}; })()";
    struct Case {
      const char* width;
      double want;
    };
    // Limits of 200 and 400 turn 900 into 400 and 50 into 200, and leave 300 alone. Neighbouring
    // rows want different widths, so from the second row on an old report cannot satisfy the wait.
    const Case cases[] = {{"900px", 400}, {"50px", 200}, {"300px", 300}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.width);
      ASSERT_TRUE(page.Eval(std::string("document.getElementById('box').style.width = '") + c.width + "', null"));
      ASSERT_TRUE(page.Until([&] {
        Value m = last();
        return m.IsObject() && m.Find("w")->Float64().value_or(0) == c.want;
      })) << json(last());
      // Resizing the window can itself cause further reports; after the pump, the last one and the
      // browser's measurement should describe the same layout.
      page.Pump(20);
      EXPECT_EQ(json(last()), json(*page.Eval(measured)));
      // The window takes the page's size.
      EXPECT_EQ(page.Native()->ContentBounds().Width, c.want);
    }
  }, o);
}

TEST_F(BrowserHooks, FindInPage) {
  const std::string html = R"(<!doctype html><body>
    <p>aaa</p><p>bAnAna</p><textarea>aaa</textarea><p style="display: none">a</p>
    <script>const a = 'a';</script><p>x<b>a</b></p>)";
  withPage(html, [&](PageHost& page) {
    auto page_ = page.Win()->Page();
    struct Case {
      const char* text;
      window::FindOptions o;
      int64_t matches, active;
    };
    // Text nodes under the body with layout, outside scripts and text areas: "aaa", "bAnAna"
    // and "a" hold 7 occurrences without regard to case, 5 with it.
    const Case cases[] = {
        {"a", {}, 7, 1},
        {"a", {.FindNext = true}, 7, 2},
        {"a", {.Backward = true, .FindNext = true}, 7, 1},
        {"a", {.Backward = true, .FindNext = true}, 7, 7},
        {"a", {.MatchCase = true, .FindNext = true}, 5, 1},  // another case mode starts over
        {"A", {.MatchCase = true}, 2, 1},
        {"aa", {}, 1, 1},
        {"ana", {}, 1, 1},
        {"zzz", {}, 0, 0},
    };
    // The rows build on each other and must run in this order: FindNext moves on from the previous
    // row's match, so the active one goes 1, 2, back to 1, then wraps to 7. Active counts from 1
    // and is 0 without matches. Matches do not overlap: "aaa" holds "aa" once, and "bAnAna" holds
    // "ana" once.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      auto r = page_->FindInPage(c.text, c.o);
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(r->Matches, c.matches);
      EXPECT_EQ(r->Active, c.active);
    }
    // "bAnAna" holds "an" twice without regard to case. The general highlight has both ranges, the
    // active one included, and the active range reads "An" as the page spells it.
    auto r = page_->FindInPage("an");
    ASSERT_TRUE(r);
    EXPECT_EQ(json(*page.Eval("[CSS.highlights.get('vexo-find').size, String(CSS.highlights.get('vexo-find-active').values().next().value)]")),
              R"([2,"An"])");
    page_->StopFindInPage();
    // Stopping must remove both highlights from the registry, not just empty them.
    EXPECT_EQ(json(*page.Eval("CSS.highlights.size")), "0");
  });
}

// A plain Escape is reported. One whose default the page prevents is not, nor is one pressed
// during text composition, nor another key.
TEST_F(BrowserHooks, EscapeUnlessThePageKeepsIt) {
  const std::string html = R"(<!doctype html><input id="field"><script>
      window.keep = false;
      addEventListener('keydown', (e) => { if (keep) e.preventDefault(); });
    </script>)";
  withPage(html, [&](PageHost& page) {
    // Counts over all posts since the page opened, so the final 1 means that nothing after the
    // first press was reported.
    auto escapes = [&] {
      auto k = page.Kinds();
      return std::count(k.begin(), k.end(), "escape");
    };
    ASSERT_TRUE(page.Input({step("keyboard.press", {Value("Escape")})}));
    ASSERT_TRUE(page.Until([&] { return escapes() == 1; }));
    ASSERT_TRUE(page.Input({step("keyboard.press", {Value("Enter")})}));
    ASSERT_TRUE(page.Eval("keep = true, null"));
    ASSERT_TRUE(page.Input({step("keyboard.press", {Value("Escape")})}));
    // With keep off again, isComposing is the one thing left that can hold this Escape back. The
    // event has to bubble for listeners on the window to see it.
    ASSERT_TRUE(page.Eval("keep = false; document.getElementById('field').dispatchEvent("
                          "new KeyboardEvent('keydown', { key: 'Escape', isComposing: true, bubbles: true })), null"));
    // No post is expected, so there is nothing to wait for; the page and then the program get a
    // short while in which a wrong one would show.
    ASSERT_TRUE(page.Eval("new Promise((r) => setTimeout(r, 20))"));
    page.Pump(30);
    EXPECT_EQ(escapes(), 1);
  });
}

}  // namespace
}  // namespace vexo::pageharness
