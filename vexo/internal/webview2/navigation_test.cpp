#include "vexo/internal/webview2/navigation.h"

#include <gtest/gtest.h>

namespace vexo::webview2 {
namespace {

// The handler's and the engine's side of one page, as a trace.
struct PageTrace {
  std::vector<std::string> calls;
  std::vector<platform::Navigation> asked;
  bool consent = true;
  std::string url = "vexo://localhost/";
  std::unique_ptr<PageLoads> p;
  PageTrace() {
    auto note = [this](std::string what) {
      return [this, what](const std::string& arg) { calls.push_back(what + " " + arg); };
    };
    p = std::make_unique<PageLoads>(PageLoads::Hooks{
        .WillNavigate =
            [this](const platform::Navigation& n) {
              asked.push_back(n);
              return consent;
            },
        .NavigationStarted = note("started"),
        .NavigationCommitted = note("committed"),
        .LoadFinished = [this] { calls.push_back("finished"); },
        .LoadFailed =
            [this](const std::string& u, int64_t code, const std::string& text) {
              calls.push_back("failed " + u + " " + std::to_string(code) + " " + text);
            },
        .CurrentURL = [this] { return url; },
        .Navigate = note("navigate"),
        .NavigateToString = note("html"),
        .Reload = [this] { calls.push_back("reload"); },
        .AddFilter = note("add-filter"),
        .RemoveFilter = note("remove-filter")});
  }
};

TEST(PageLoads, AskingTheHandler) {
  PageTrace t;
  t.p->LoadURL("http://vexo.localhost/a");
  EXPECT_TRUE(t.p->Starting(1, "vexo://localhost/a", false, 2));
  EXPECT_TRUE(t.p->Starting(2, "https://example.com/", true, 2));  // a link: asked
  EXPECT_TRUE(t.p->Starting(3, "https://example.com/", true, 0));  // a reload
  EXPECT_TRUE(t.p->Starting(4, "https://example.com/b", true, 1));  // back or forward
  EXPECT_TRUE(t.p->Starting(5, "https://example.com/c", true, std::nullopt));
  ASSERT_EQ(t.asked.size(), 5u);
  EXPECT_TRUE(t.asked[0].Unasked);
  EXPECT_FALSE(t.asked[1].Unasked);
  EXPECT_TRUE(t.asked[2].Unasked && t.asked[2].Reload);
  EXPECT_TRUE(t.asked[3].Unasked && !t.asked[3].Reload);
  EXPECT_FALSE(t.asked[4].Unasked);
  EXPECT_TRUE(t.asked[1].UserInitiated && t.asked[1].IsMainFrame);

  // Refused: cancelled, neither started nor failed reported.
  t.calls.clear();
  t.consent = false;
  EXPECT_FALSE(t.p->Starting(6, "https://evil.example/", true, 2));
  EXPECT_TRUE(t.calls.empty());
}

TEST(PageLoads, Ends) {
  PageTrace t;
  ASSERT_TRUE(t.p->Starting(1, "vexo://localhost/", false, 2));
  EXPECT_TRUE(t.p->Loading());
  t.p->Committed(1);
  t.p->Completed(1, true, 0);
  EXPECT_FALSE(t.p->Loading());
  ASSERT_TRUE(t.p->Starting(2, "vexo://localhost/x", false, 2));
  t.p->Completed(2, false, kWebErrorCanceled);  // replaced while loading: nothing reported
  ASSERT_TRUE(t.p->Starting(3, "vexo://localhost/y", false, 2));
  t.p->Completed(3, false, 6);
  t.p->AdoptReload();
  ASSERT_TRUE(t.p->Starting(4, "vexo://localhost/z", false, 2));
  t.p->Completed(4, true, 0);
  EXPECT_EQ(t.calls, (std::vector<std::string>{
                         "started vexo://localhost/", "committed vexo://localhost/", "finished",
                         "started vexo://localhost/x", "started vexo://localhost/y",
                         "failed vexo://localhost/ 6 navigation failed "
                         "(COREWEBVIEW2_WEB_ERROR_STATUS 6)",
                         "started vexo://localhost/z", "reload"}));
}

// A document given with a base URL is served for the document request of its own navigation
// only; its request filter goes when that load commits or fails.
TEST(PageLoads, LoadHTMLDocumentsAndFilters) {
  PageTrace t;
  const std::string base = "https://example.com/page";
  t.p->LoadHTML("<p>hi</p>", base, false);
  EXPECT_EQ(t.calls, (std::vector<std::string>{"add-filter " + base, "navigate " + base}));
  ASSERT_TRUE(t.p->Starting(7, base, false, 2));
  EXPECT_EQ(t.p->Document(base, true), "<p>hi</p>");
  EXPECT_EQ(t.p->Document(base, false), std::nullopt);  // an image under the same URL
  t.calls.clear();
  t.p->Committed(7);
  EXPECT_EQ(t.calls.front(), "remove-filter " + base);
  t.p->Completed(7, true, 0);
  EXPECT_EQ(std::count(t.calls.begin(), t.calls.end(), "remove-filter " + base), 1);

  // A link click forgets the document.
  ASSERT_TRUE(t.p->Starting(8, "https://example.com/other", true, 2));
  EXPECT_EQ(t.p->Document(base, true), std::nullopt);

  // A load that fails before committing removes its filter too; one that the handler refuses
  // at once.
  t.calls.clear();
  t.p->LoadHTML("<p>2</p>", base, false);
  ASSERT_TRUE(t.p->Starting(9, base, false, 2));
  t.p->Completed(9, false, 6);
  t.p->LoadHTML("<p>3</p>", base, false);
  t.consent = false;
  EXPECT_FALSE(t.p->Starting(10, base, false, 2));
  EXPECT_EQ(std::count(t.calls.begin(), t.calls.end(), "add-filter " + base), 2);
  EXPECT_EQ(std::count(t.calls.begin(), t.calls.end(), "remove-filter " + base), 2);

  // Application-scheme bases are filtered by the window already; no base: from a string.
  t.calls.clear();
  t.consent = true;
  t.p->LoadHTML("<p>4</p>", "http://vexo.localhost/doc", true);
  t.p->LoadHTML("<p>5</p>", "", false);
  EXPECT_EQ(t.calls, (std::vector<std::string>{"navigate http://vexo.localhost/doc",
                                               "html <p>5</p>"}));
}

TEST(ProcessGoneReason, Kinds) {
  EXPECT_EQ(processGoneReason(0), "browser-exited");
  EXPECT_EQ(processGoneReason(1), "crashed");
  EXPECT_EQ(processGoneReason(3), "crashed");
  EXPECT_EQ(processGoneReason(2), "unresponsive");
  EXPECT_EQ(processGoneReason(4), std::nullopt);  // a utility or GPU process
  EXPECT_EQ(processGoneReason(7), std::nullopt);
}

TEST(UserAgent, SetUpAndSet) {
  auto engine = [] { return std::string("Mozilla/5.0 Edg/120"); };
  EXPECT_EQ(setUpUserAgent("Custom/1", "", engine), "Custom/1");
  EXPECT_EQ(setUpUserAgent("Custom/1", "Vellumor/1", engine), "Custom/1 Vellumor/1");
  EXPECT_EQ(setUpUserAgent("", "Vellumor/1", engine), "Mozilla/5.0 Edg/120 Vellumor/1");
  EXPECT_EQ(setUpUserAgent("", "", engine), std::nullopt);

  EXPECT_EQ(userAgentPuts("Custom/1", "Vellumor/1", engine),
            (std::vector<std::string>{"Custom/1 Vellumor/1"}));
  EXPECT_EQ(userAgentPuts("", "", engine), (std::vector<std::string>{""}));
  EXPECT_EQ(userAgentPuts("", "Vellumor/1", engine),
            (std::vector<std::string>{"", "Mozilla/5.0 Edg/120 Vellumor/1"}));
  EXPECT_EQ(userAgentPuts("", "Vellumor/1", [] { return std::string("X Vellumor/1"); }),
            (std::vector<std::string>{""}));
}

// Two changes within a second: the second is sent when the engine reports the first, and the
// engine ends as asked last. A change made inside the engine is undone.
TEST(Muting, TheProgramsChoiceWins) {
  base::FakeClock clock;
  bool engine = false;
  std::vector<bool> puts;
  Muting m({.IsMuted = [&]() -> std::optional<bool> { return engine; },
            .PutMuted = [&](bool v) { puts.push_back(v); }},
           clock);
  m.Set(true, false);  // before set-up: stored only
  EXPECT_TRUE(puts.empty());
  m.SetUp();
  EXPECT_EQ(puts, (std::vector<bool>{true}));

  m.Set(false, true);  // within a second of the first: held
  EXPECT_EQ(puts.size(), 1u);
  engine = true;  // the engine reports the first change
  m.Changed();
  EXPECT_EQ(puts, (std::vector<bool>{true, false}));
  engine = false;
  m.Changed();  // confirmed: nothing more
  EXPECT_EQ(puts.size(), 2u);

  clock.Advance(std::chrono::seconds(1));
  m.Set(true, true);
  EXPECT_EQ(puts.back(), true);
  engine = true;
  m.Changed();
  engine = false;  // muting changed inside the engine
  m.Changed();
  EXPECT_EQ(puts, (std::vector<bool>{true, false, true, true}));
  engine = true;
  m.Changed();  // confirmed

  // An outstanding send goes stale after a second.
  m.Set(false, true);
  EXPECT_EQ(puts.back(), false);
  clock.Advance(std::chrono::milliseconds(999));
  m.Set(true, true);
  EXPECT_EQ(puts.back(), false);
  clock.Advance(std::chrono::milliseconds(1));
  m.Set(true, true);
  EXPECT_EQ(puts.back(), true);
}

}  // namespace
}  // namespace vexo::webview2
