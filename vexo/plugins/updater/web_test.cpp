// The web dialog without a browser: the view's JSON, the page's placeholders, the service's
// refusal of other windows and the page's navigations, over windows of the headless back end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vexo/internal/headless/backend.h"
#include "vexo/plugins/updater/web_fixture_test.h"
#include "vexo/window/page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::updater {
namespace {

using frontend::Button;
using frontend::View;

// The notes are given apart from the view because encodePageView takes them as finished HTML. The
// expected texts also fix the order of the keys, and that prompt, title and buttons are written
// even when zero or empty, while notes are left out when empty.
TEST(PageView, JSON) {
  struct Case {
    const char* what;
    View view;
    std::string notes;
    std::string want;
  } cases[] = {
      {"zero progress and false flags are left out", View{.Prompt = 3, .Title = "Checking", .Bar = true},
       "", R"({"prompt":3,"title":"Checking","bar":true,"buttons":[]})"},
      {"unknown progress", View{.Title = "t", .Bar = true, .Progress = -1}, "",
       R"({"prompt":0,"title":"t","bar":true,"progress":-1,"buttons":[]})"},
      {"every flag", View{.Prompt = 1, .Release = true, .Title = "t", .Message = "m", .Detail = "d", .Progress = 0.5,
                          .Checkbox = true, .Checked = true,
                          .Buttons = {Button{.Action = "install", .Label = "Install", .Default = true, .Cancel = true,
                                             .Aside = true, .Disabled = true},
                                      Button{.Action = "later", .Label = "Later"}}},
       "<p>n</p>",
       R"({"prompt":1,"release":true,"title":"t","message":"m","detail":"d","progress":0.5,"checkbox":true,)"
       R"("checked":true,"buttons":[{"action":"install","label":"Install","default":true,"cancel":true,"aside":true,)"
       R"("disabled":true},{"action":"later","label":"Later"}],"notes":"\u003cp\u003en\u003c/p\u003e"})"},
      // A closing script tag or a line separator in any text cannot end or break the page's script.
      {"script-breaking text", View{.Title = "</script><b>&", .Message = "a\u2028b\u2029c"}, "",
       R"({"prompt":0,"title":"\u003c/script\u003e\u003cb\u003e\u0026","message":"a\u2028b\u2029c","buttons":[]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodePageView({c.view, c.notes}), c.want) << c.what;
  }
  // The notes are the writer's HTML of the view's blocks, and travel only as escaped text.
  pageView p = newPageView(View{.Notes = markdown::Parse("## 1.1\n\n<script>x()</script> [a](javascript:alert)")});
  // The script tag survives as escaped text, and the link with a javascript: address is reduced to
  // its label.
  EXPECT_EQ(p.notes, "<h2>1.1</h2><p>&lt;script&gt;x()&lt;/script&gt; a</p>");
}

// The arguments are chosen to go wrong if handled carelessly: quotes and angle brackets that need
// escaping, and a checkbox text and a view title that look like placeholders themselves.
TEST(Page, Placeholders) {
  View v{.Title = "{{nonce}}"};
  std::string html = page("Update <&>", "Notes \"x\"", "{{title}}", "he\"", true, "", v);
  // Inserted texts are never scanned again.
  EXPECT_NE(html.find(R"(<html lang="he&#34;" dir="rtl">)"), std::string::npos);
  EXPECT_NE(html.find("<title>Update &lt;&amp;&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find(R"(<div id="notes-label">Notes &#34;x&#34;</div>)"), std::string::npos);
  EXPECT_NE(html.find(R"(<span dir="auto">{{title}}</span>)"), std::string::npos);
  EXPECT_NE(html.find(R"("title":"{{nonce}}")"), std::string::npos);
  EXPECT_NE(html.find(R"(<img id="icon" src="" )"), std::string::npos);
  // One page carries the light and the dark background, so a change of the colour scheme needs no
  // new HTML.
  EXPECT_NE(html.find("--background: #fff;"), std::string::npos);
  EXPECT_NE(html.find("--background: #1e1e1e;"), std::string::npos);
  // The script runs by its nonce, fresh for every page: 16 bytes, standard Base64.
  auto nonceOf = [](const std::string& h) {
    // The text searched for is 18 characters long, hence the step below to the first character of
    // the nonce. Without a match the result is empty and the length check fails.
    auto at = h.find("script-src 'nonce-");
    if (at == std::string::npos) return std::string();
    at += 18;
    return h.substr(at, h.find('\'', at) - at);
  };
  std::string n = nonceOf(html);
  // Standard Base64 writes 3 bytes as 4 characters and pads the last group: 16 bytes make 6
  // groups, so 24 characters.
  EXPECT_EQ(n.size(), 24u);
  EXPECT_NE(html.find("<script nonce=\"" + n + "\">"), std::string::npos);
  // A second page of the same view must have another nonce, so it cannot be derived from the
  // content.
  EXPECT_NE(nonceOf(page("", "", "", "en", false, "", v)), n);
  EXPECT_NE(html.find("default-src 'none'; img-src data:; style-src 'unsafe-inline'"), std::string::npos);
}

// Every updater plug-in brings the page's service, the web one and the native one alike.
TEST(Plugin, CarriesThePagesService) {
  for (const auto& p : {Plugin(), NewPlugin({}, {})}) {
    EXPECT_EQ(p.Name, "updater");
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // service fails the assertion.
    const auto* def = std::any_cast<window::ServiceDef>(&p.Service);
    ASSERT_TRUE(def);
    std::vector<std::string> names;
    for (const auto& m : def->def.methods) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Watch", "Fit", "Respond"}));
  }
}

// A user session whose check waits until the session ends, its window shown by the web front end.
class WebSession : public ::testing::Test {
 protected:
  // The updater lives on this function's stack. The flow thread runs its session while this
  // thread, as the UI thread, drains the queue, runs body with the window and then closes it.
  void withSession(const std::function<void(const std::shared_ptr<window::Window>&)>& body) {
    window::testing::Fixture f;
    f.Run([&] {
      q.setUI();
      Host h = testing::webHost(q);
      h.OpenExternal = [this](const std::string& url) -> base::Result<> {
        std::function<base::Result<>(const std::string&)> fn;
        {
          // The function is copied under the lock and called outside it, so that an opener may
          // take its time or lock something else without blocking setOpener. An empty one counts
          // as success and opens nothing.
          std::lock_guard lock(openMu);
          fn = opener;
        }
        return fn ? fn(url) : base::Result<>{};
      };
      // The check never finds a release: it polls its stop token each millisecond and fails once
      // asked to stop. The dialog so stays on its first screen, with the session alive, for as
      // long as body runs.
      h.Check = [](std::stop_token stop) -> base::Result<std::optional<release>> {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return base::Fail(base::NewError("stopped"));
      };
      Updater u(Options{.DisableAutomaticChecks = true}, testing::webOpener(q), h);
      // The service gets the updater before the flow starts and loses it after the join, so it
      // does not point to a destroyed one.
      svc->u = &u;
      std::atomic<bool> ended = false;
      std::thread flow([&] {
        u.begin(true);
        ended = true;
      });
      std::shared_ptr<window::Window> w;
      for (int i = 0; i < 5000 && !w; ++i) {
        q.drain();
        f.backend->Drain();
        for (auto& each : window::Windows()) w = each;
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(w);
      // The fixture keeps only a weak reference, as a shared one would itself hold the window and
      // defeat the check at the end.
      shown = w;
      native = f.Native(w);
      backend = f.backend.get();
      body(w);
      w->Close();
      // The session still needs the UI thread to wind up after the close; joining without draining
      // could leave both threads waiting for each other.
      while (!ended) {
        q.drain();
        f.backend->Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      flow.join();
      svc->u = nullptr;
    });
    // Closed and its updater gone, the dialog's window is freed: nothing holds it in a loop.
    EXPECT_TRUE(shown.expired());
  }

  // Makes the context a call from window w would carry, so the tests can call the service
  // directly, without a page or a bridge.
  window::CallContext context(const std::shared_ptr<window::Window>& w) {
    return window::detail::callEnv::context(stop.get_token(), w);
  }

  // What the session's host opens links with (none: nothing is opened).
  void setOpener(std::function<base::Result<>(const std::string&)> fn) {
    // The opener is read on whichever thread opens a link, so it is replaced under the same lock.
    std::lock_guard lock(openMu);
    opener = std::move(fn);
  }

  testing::mainQueue q;
  std::mutex openMu;
  std::function<base::Result<>(const std::string&)> opener;
  std::shared_ptr<service> svc = std::make_shared<service>();
  std::stop_source stop;
  std::shared_ptr<headless::Window> native;
  headless::Backend* backend = nullptr;
  std::weak_ptr<window::Window> shown;
};

TEST_F(WebSession, OnlyTheSessionsWindowMayCall) {
  withSession([&](const std::shared_ptr<window::Window>& w) {
    auto other = window::NewWindow({.Hidden = true});
    // Turns a result into text, so that a call that wrongly succeeds shows up as "no error" in the
    // comparison.
    auto fails = [](const base::Result<>& r) { return r ? std::string("no error") : r.error().Message(); };
    EXPECT_EQ(fails(svc->Fit(context(other), 500, 200)), kOnlyUpdateWindow);
    EXPECT_EQ(fails(svc->Respond(context(other), 1, "cancel", false)), kOnlyUpdateWindow);
    // A context without any window is refused like one of a foreign window.
    EXPECT_EQ(fails(svc->Fit(window::CallContext{}, 500, 200)), kOnlyUpdateWindow);
    EXPECT_TRUE(svc->Fit(context(w), 500, 200));
    other->Destroy();
  });
}

TEST_F(WebSession, PageLoadsFromTheApplicationSchemeAndNeverNavigates) {
  withSession([&](const std::shared_ptr<window::Window>&) {
    EXPECT_EQ(native->URL(), kPageURL);
    EXPECT_NE(native->HTML().find("\"title\":\"Checking for updates"), std::string::npos) << native->HTML().substr(0, 200);
    std::mutex mu;
    std::vector<std::string> opened;
    // The function refers to locals of this body, so it is taken out again below, before they go.
    setOpener([&](const std::string& url) -> base::Result<> {
      std::lock_guard lock(mu);
      opened.push_back(url);
      return {};
    });
    auto count = [&] {
      std::lock_guard lock(mu);
      return opened.size();
    };
    // user tells whether the navigation came from the user, opened whether the link must reach the
    // host. Web and mail addresses do when the user asked for them; a script's navigation and
    // other schemes do not. The upper-case MAILTO shows that the scheme is matched without regard
    // to case.
    struct Case {
      std::string url;
      bool user;
      bool opened;
    } cases[] = {
        {"https://example.com/notes", true, true},
        {"MAILTO:team@example.com", true, true},
        {"https://example.com/by-script", false, false},
        {"javascript:alert(1)", true, false},
        {"file:///etc/passwd", true, false},
        {"vexo://localhost/updater/other", true, false},
    };
    for (const auto& c : cases) {
      size_t before = count();
      // Every navigation is refused in the window itself, also those whose address is then opened
      // outside.
      EXPECT_FALSE(native->Handler()->WillNavigate({.URL = c.url, .IsMainFrame = true, .UserInitiated = c.user}))
          << c.url;
      // Opening may happen after WillNavigate has returned, so the test waits up to 2000 rounds of
      // a millisecond for it.
      for (int i = 0; i < 2000 && c.opened && count() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // That nothing opens cannot be waited for, so a link opened by mistake gets 20 ms to show
      // up.
      if (!c.opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(count(), before + (c.opened ? 1 : 0)) << c.url;
      // Taken only after the last count() of the round, which locks the same mutex and would
      // otherwise block on itself.
      std::lock_guard lock(mu);
      if (c.opened) EXPECT_EQ(opened.back(), c.url);
    }
    setOpener(nullptr);
  });
}

}  // namespace
}  // namespace vexo::updater
