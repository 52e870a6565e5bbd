// The web dialog in a real browser (tools/page-harness): the page's script with the real
// updater, a session over the real updater module and a signed release served in-process, and
// the window's bridge. Skips, naming what is missing, where the harness's tools are not there.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vexo/base/file.h"
#include "vexo/internal/pageharness/harness.h"
#include "vexo/internal/pageharness/harness_test_util.h"
#include "vexo/internal/update/builders_test.h"
#include "vexo/modules/updater.h"
#include "vexo/plugins/updater/settings_fixture_test.h"
#include "vexo/plugins/updater/web_fixture_test.h"
#include "vexo/window/internal_service.h"
#include "vexo/window/window_test_util.h"

namespace vexo::updater {
namespace {

using base::json::Value;
using pageharness::PageHost;
using pageharness::testing::step;

// The release source behind the updater module. A test sets the fields before it opens a dialog:
// manifest and archive come from publish, while fail and hold turn the same feed into an
// unreachable or a slow one.
struct feed final : modules::UpdateSource {
  std::string manifest, archive;
  std::optional<base::Error> fail;
  bool hold = false;
  base::Result<std::unique_ptr<base::Reader>> Manifest(std::stop_token, bool) override {
    // fail is looked at first, so a case can make the feed unreachable without clearing the
    // manifest that publish wrote. The reader is made anew for each call, so a second check starts
    // at the first byte again.
    if (fail) return base::Fail(*fail);
    return std::make_unique<base::StringReader>(manifest);
  }
  // The address is ignored: whatever URL the manifest names, the bytes are those of archive. The
  // stop token goes on to the reader together with hold, so that a download can be abandoned while
  // it is being read.
  base::Result<std::unique_ptr<base::Reader>> Open(std::stop_token stop, std::string_view) override {
    return std::make_unique<testing::archiveReader>(archive, stop, hold);
  }
};

// The parts outlive a single dialog on purpose: withDialog leaves the updater in place, so that a
// test can still read its settings and the installed release after the session has ended.
class WebPage : public ::testing::Test {
 public:
  void SetUp() override {
    std::string why;
    browser = pageharness::Browser::Shared(&why);
    // A skip here leaves tmp empty and the module unmade; the test's body does not run, but
    // TearDown does.
    if (!browser) GTEST_SKIP() << why;
    ASSERT_TRUE(browser->Request("host", {{"prefix", Value("http://vexo.localhost/updater/")}}));
    tmp = base::MkdirTemp(base::TempDir(), "updater-web-").value();
    testing::installOldProgram(tmp);
    auto s = testing::settingsFor("https://updates.example.com/m.json", tmp + "/install/App/app");
    source = std::make_shared<feed>();
    module = std::make_unique<modules::UpdaterModule>(s);
    module->SetSource(source);
    // Bindings are kept outside the fixture, so the ones of an earlier test are dropped before
    // this test's service is bound.
    window::detail::resetRegistry();
    auto def = describeService(svc).def;
    // The page calls the service under this name, and fitCalls looks for the same prefix in the
    // messages; a different name would leave the page's calls unanswered.
    def.name = "plugin:updater";
    ASSERT_TRUE(window::detail::bind(std::move(def), true));
  }
  void TearDown() override {
    // tmp is still empty when SetUp skipped, and then there is no directory to remove.
    if (!tmp.empty()) (void)base::RemoveAll(tmp);
  }

  // Release 1.1 with the notes, signed (or not) over its archive.
  void publish(const std::string& notes, bool badSignature = false) {
    using namespace update::testing;
    // The text has 11 bytes and grows by 8 hex digits a round: 2499 rounds give 11 + 19992 = 20003
    // bytes. The product wraps as an unsigned number, so the digits vary (00000000, then 9e3779b1)
    // and do not simply repeat.
    std::string program = "new program";
    for (int i = 0; program.size() < 20000; ++i) program += fmt::format("{:08x}", i * 2654435761u);
    // The size given in each header must match its data: 3 is the length of "1.1". The 1024 zero
    // bytes are the two empty 512-byte blocks that end a tar archive.
    source->archive = gzip(tarHeader(".vexo-version", '0', 3) + tarData("1.1") +
                           tarHeader("app", '0', static_cast<int64_t>(program.size()), {}, 0755) + tarData(program) +
                           std::string(1024, '\0'));
    update::Manifest m;
    m.Version = "1.1";
    m.Notes = notes;
    m.URL = "https://updates.example.com/full.tar.gz";
    m.Size = static_cast<int64_t>(source->archive.size());
    // The bad signature is a real one, made over the archive with one more byte. Size still fits
    // the archive served, so the signature is the one thing that does not match.
    m.Signature = signFile(badSignature ? source->archive + "x" : source->archive);
    source->manifest = update::WriteManifest(m);
  }

  // A user check whose dialog the browser shows; body drives the page, and the session must
  // have ended when it returns.
  void withDialog(const std::function<void(PageHost&)>& body) {
    // Two threads take part. The flow thread runs the updater's check and hands its window work to
    // q; this one is the UI thread and must keep draining q, since the flow waits in
    // mainQueue::run until its work is done. Every wait below therefore pumps or relays instead of
    // just sleeping.
    window::testing::Fixture f;
    f.Run([&] {
      // This comes before the flow thread starts: run compares thread ids to decide between
      // calling at once and queueing, and the id is read without a lock.
      q.setUI();
      Host h = testing::webHost(q);
      h.UserData = [this]() -> base::Result<std::string> { return tmp + "/data"; };
      h.Check = releaseChecker(*module);
      h.Relaunch = [this] { ++relaunched; };
      // A test with several dialogs replaces the updater here. The service no longer points to the
      // old one, because each dialog clears svc->u at its end.
      updater = std::make_unique<Updater>(Options{.DisableAutomaticChecks = true}, testing::webOpener(q), h);
      svc->u = updater.get();
      std::atomic<bool> ended = false;
      // begin returns when the session is over, so the flag tells the UI thread when it may stop
      // pumping and join.
      std::thread flow([&] {
        updater->begin(true);
        ended = true;
      });
      auto pump = [&](int n) {
        for (int i = 0; i < n; ++i) {
          q.drain();
          f.backend->Drain();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      };
      std::shared_ptr<window::Window> w;
      // Up to 5000 rounds of at least a millisecond each, so about five seconds or more for the
      // flow to get its window opened.
      for (int i = 0; i < 5000 && !w; ++i) {
        pump(1);
        for (auto& each : window::Windows()) w = each;
      }
      ASSERT_TRUE(w);
      // The browser is served the very HTML that the front end loaded into the headless window, so
      // the page under test is the one openWindow made.
      std::string html = f.Native(w)->HTML();
      {
        // The inner scope ends the page host before the flow is joined and the updater is taken
        // from the service.
        PageHost page(*browser, *f.backend, w);
        page.OnRequest = [&](const Value&) {
          return PageHost::Response{.Headers = {{"Content-Type", "text/html; charset=utf-8"}}, .Body = html};
        };
        auto opened = page.OpenServed(std::string(kPageURL));
        ASSERT_TRUE(opened) << opened.error().Message();
        // The flow's main-thread work runs while the page is relayed.
        auto until = [&](const std::function<bool()>& done, int ms = 10000) {
          // The queue is drained before each look at the condition, as the flow may need the UI
          // thread to make it true.
          return page.Until([&] {
            q.drain();
            return done();
          }, ms);
        };
        // drive refers to the locals of this function, so pageShows may be called only from inside
        // body.
        drive = [&](const std::function<bool()>& done, int ms) { return until(done, ms); };
        body(page);
        bool done = until([&] { return ended.load(); }, 20000);
        EXPECT_TRUE(done) << "the session did not end; page log:\n" << browser->Log();
        // A session that hangs has already failed the test; closing its window lets the flow
        // finish, so that the loop and the join below can return.
        if (!done) w->Close();
        while (!ended) pump(1);
        // The watch ends with the window; its reply has no page left to reach.
        until([&] { return page.CallsAnswered(); }, 500);
      }
      flow.join();
      svc->u = nullptr;
    });
  }

  // Relays until the page's expression is true.
  bool pageShows(PageHost& page, const std::string& expr, int ms = 10000) {
    // An evaluation that fails or gives something other than a boolean counts as not yet true, so
    // a page that is still loading is simply asked again until the time is up.
    return drive([&] {
      auto v = page.Eval(expr);
      return v && v->IsBool() && v->Bool().value_or(false);
    }, ms);
  }
  std::string eval(PageHost& page, const std::string& expr) {
    // The result is JSON text, so a string comes back with its quotes: 1.1 as "1.1".
    // JSON.stringify gives no string for undefined, which is how "<no value>" stands for a
    // variable that was never set.
    auto v = page.Eval("JSON.stringify(" + expr + ")");
    return v && v->IsString() ? std::string(v->Text()) : "<no value>";
  }
  static int fitCalls(const PageHost& page) {
    int n = 0;
    for (const auto& p : page.Posts) n += pageharness::testing::text(p.Message, "m") == "plugin:updater.Fit";
    return n;
  }
  static std::string titleIs(const std::string& t) {
    // The text is written as a JSON string, so quotes in a translated title cannot end the
    // JavaScript literal.
    return "document.getElementById('title').textContent === " + pageharness::testing::json(Value(t));
  }

  pageharness::Browser* browser = nullptr;
  std::string tmp;
  std::shared_ptr<feed> source;
  std::unique_ptr<modules::UpdaterModule> module;
  std::unique_ptr<Updater> updater;
  std::shared_ptr<service> svc = std::make_shared<service>();
  testing::mainQueue q;
  std::function<bool(const std::function<bool()>&, int)> drive;  // set while a dialog runs
  int relaunched = 0;
};

// A file that cannot be read gives a text that matches neither program, so a lost installation
// fails the comparison.
std::string program(const std::string& tmp) { return base::ReadFile(tmp + "/install/App/app").value_or("<missing>"); }

TEST_F(WebPage, HostileNotesNeverRunAndTheOfferIsAnsweredOnce) {
  // 256 << 10 is 262144 quote markers in a row, enough to exhaust a parser or a page that recursed
  // once per level.
  std::string nesting(256 << 10, '>');
  publish("## 1.1\n\n<script>window.pwned = 1</script> <img src=x onerror=\"window.pwned = 2\">\n\n"
          "- [site](https://example.com/) and [run](javascript:window.pwned=3)\n\n" + nesting + " deep");
  withDialog([&](PageHost& page) {
    ASSERT_TRUE(pageShows(page, titleIs("A new version of Vellumor is available!"))) << browser->Log();
    // No value means that window.pwned is undefined: neither the script nor the onerror handler
    // ran.
    EXPECT_EQ(eval(page, "window.pwned"), "<no value>");
    EXPECT_EQ(eval(page, "document.querySelectorAll('#notes-panel script, #notes-panel img').length"), "0");
    // The javascript: link has lost its anchor, so the list holds the https link alone.
    EXPECT_EQ(eval(page, "[...document.querySelectorAll('#notes-panel a')].map(a => a.href)"),
              R"(["https://example.com/"])");
    EXPECT_EQ(eval(page, "document.querySelector('#notes-panel h2').textContent"), R"("1.1")");
    // Each entry joins the container's id, the label and the class, so one comparison covers the
    // place, the order and the default mark of the buttons.
    EXPECT_EQ(eval(page, "[...document.querySelectorAll('#aside button, #main button')].map(b => "
                         "b.parentNode.id + ' ' + b.textContent + (b.className ? ' ' + b.className : ''))"),
              R"(["aside Skip This Version","main Remind Me Later","main Install Update default"])");
    EXPECT_EQ(eval(page, "!document.getElementById('auto').hidden && !document.getElementById('notes').hidden"), "true");
    // The page asked for its size, and the session kept the release view's.
    EXPECT_TRUE(drive([&] { return fitCalls(page) > 0; }, 5000));
    EXPECT_EQ(page.Win()->ContentSize(), (std::pair<int64_t, int64_t>{620, 440}));

    // Enter presses the default button with the checkbox's state; a second press is no answer.
    ASSERT_TRUE(page.Input({step("click", {Value("#checkbox")}),
                            step("keyboard.press", {Value("Enter")}), step("keyboard.press", {Value("Enter")})}));
    EXPECT_EQ(eval(page, "[...document.querySelectorAll('#footer button')].every(b => b.disabled)"), "true");
    ASSERT_TRUE(pageShows(page, titleIs(english().Ready), 20000))
        << eval(page, "document.getElementById('title').textContent");
    // Escape answers with the cancel button: later, so no relaunch.
    ASSERT_TRUE(page.Input({step("keyboard.press", {Value("Escape")})}));
  });
  // The new program is in place although the user chose to restart later: installing comes before
  // the Ready screen, and the answer there decides about the relaunch alone.
  EXPECT_TRUE(program(tmp).starts_with("new program"));
  EXPECT_EQ(relaunched, 0);
  // The click on the checkbox before Enter travelled with the answer and was saved.
  EXPECT_TRUE(updater->current().AutomaticDownloads);
}

// What a user can meet on the way: each shows its own message in the page, answered there, and
// leaves the installed program and the saved choices as they were.
TEST_F(WebPage, FailuresShowTheirMessageAndLoseNothing) {
  // The choice is saved as true beforehand, so that the check after each failure can tell a kept
  // setting from one that fell back to its default.
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/data/updater.json", R"({"automaticDownloads":true})"));
  struct Case {
    const char* what;
    std::function<void(WebPage&)> setUp;
    // With install set, the failure comes only after the offer is accepted; otherwise the check
    // itself fails and the error is the first result shown. message must match exactly, detail
    // need only be contained in the page's text.
    bool install;
    std::string message, detail;
  } cases[] = {
      {"feed unreachable",
       [](WebPage& t) { t.source->fail = base::NewError("GET https://updates.example.com/m.json: connection refused"); },
       false, english().CheckError, "connection refused"},
      {"corrupt answer", [](WebPage& t) { t.source->manifest = "{\"version\": 1.1, <html>"; }, false,
       english().CheckError, "json: invalid character"},
      {"bad signature", [](WebPage& t) { t.publish("- faster", true); }, true, english().InstallError, "not signed with the app's key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The source is shared by the cases, so each starts from a good release and no error, and
    // setUp then breaks one thing.
    publish("- faster");
    source->fail.reset();
    c.setUp(*this);
    withDialog([&](PageHost& page) {
      if (c.install) {
        // The title is asked for as well, because a default button alone does not tell the offer
        // from another screen.
        ASSERT_TRUE(pageShows(page, "document.querySelector('#main .default') !== null && " +
                                        titleIs("A new version of Vellumor is available!")));
        ASSERT_TRUE(page.Input({step("click", {Value("#main .default")})}));
      }
      ASSERT_TRUE(pageShows(page, titleIs(english().Error), 20000)) << eval(page, "document.body.innerText");
      EXPECT_EQ(eval(page, "document.getElementById('message').textContent"), pageharness::testing::json(Value(c.message)));
      std::string detail = eval(page, "document.getElementById('detail').textContent");
      EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
      // The error screen's default button ends the session, which withDialog waits for.
      ASSERT_TRUE(page.Input({step("click", {Value("#main .default")})}));
    });
    EXPECT_EQ(program(tmp), "old program");
    EXPECT_TRUE(updater->current().AutomaticDownloads);
    EXPECT_FALSE(updater->installedRelease());
  }
}

// A mebibyte of quote nesting, with a script at its bottom, in a page made straight from the
// view: a feed's manifest is capped at a mebibyte, so that much nesting never comes through the
// check above.
TEST(WebPageNotes, AMebibyteOfNestingStaysText) {
  std::string why;
  pageharness::Browser* browser = pageharness::Browser::Shared(&why);
  if (!browser) GTEST_SKIP() << why;
  ASSERT_TRUE(browser->Request("host", {{"prefix", Value("http://vexo.localhost/updater/")}}));
  frontend::View v{.Prompt = 1, .Release = true, .Title = "Deep"};
  // 1 << 20 is 1048576 markers. The notes go straight to the parser, with no manifest, signature
  // or updater in between.
  v.Notes = markdown::Parse(std::string(1 << 20, '>') + " <img src=x onerror=\"window.pwned = 1\"> deep");
  std::string html = page("Update", "Notes", "Auto", "en", false, "", v);
  window::testing::Fixture f;
  f.Run([&] {
    auto w = window::NewWindow({.Hidden = true});
    ASSERT_TRUE(w);
    PageHost host(*browser, *f.backend, w);
    host.OnRequest = [&](const Value&) {
      return PageHost::Response{.Headers = {{"Content-Type", "text/html; charset=utf-8"}}, .Body = html};
    };
    auto opened = host.OpenServed(std::string(kPageURL));
    ASSERT_TRUE(opened) << opened.error().Message();
    // One evaluation gathers four facts: the page's script filled in the title, the image's
    // handler did not run, no image or script element exists, and the text was kept to its last
    // word.
    auto shown = host.Eval("JSON.stringify([document.getElementById('title').textContent, window.pwned === undefined, "
                           "document.querySelectorAll('#notes-panel img, #notes-panel script').length, "
                           "document.getElementById('notes-panel').textContent.endsWith('deep')])");
    ASSERT_TRUE(shown && shown->IsString()) << browser->Log();
    EXPECT_EQ(shown->Text(), R"(["Deep",true,0,true])");
    w->Close();
  });
}

// Closing the dialog while the release downloads stops the download and installs nothing.
TEST_F(WebPage, ClosedMidDownloadInstallsNothing) {
  publish("- faster");
  // Holding the archive keeps the download unfinished, so that the page can be seen in that state
  // before the window closes.
  source->hold = true;
  withDialog([&](PageHost& page) {
    ASSERT_TRUE(pageShows(page, "document.querySelector('#main .default') !== null"));
    ASSERT_TRUE(page.Input({step("click", {Value("#main .default")})}));
    // Title and bar together show that the download screen is up, so the close below falls into
    // the download and not before it.
    ASSERT_TRUE(pageShows(page, titleIs(english().Downloading) + " && !document.getElementById('bar').hidden"));
    page.Win()->Close();
  });
  EXPECT_EQ(program(tmp), "old program");
  EXPECT_FALSE(updater->installedRelease());
  EXPECT_EQ(relaunched, 0);
}

}  // namespace
}  // namespace vexo::updater
