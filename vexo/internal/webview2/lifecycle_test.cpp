#include "vexo/internal/webview2/lifecycle.h"

#include <gtest/gtest.h>

#include "vexo/base/clock.h"

namespace vexo::webview2 {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kHRFail = 0x80004005, kHROK = 0;

// A scripted engine: each request answers, at once or when told, with the next code.
struct ViewHarness {
  base::FakeClock clock;
  std::vector<std::string> log, cookies;
  std::vector<base::Clock::Duration> requests;  // when, from the start
  std::vector<uint32_t> refuse;                  // codes Request returns, in order (0: made)
  std::vector<Lifecycle::Completion> answers;    // completions not yet called
  base::Clock::Time start = clock.Now();
  base::Error checkErr;
  bool checkFails = false;
  std::shared_ptr<Lifecycle> l;

  explicit ViewHarness(bool native = false) {
    Lifecycle::Hooks h;
    h.Check = [this]() -> base::Result<> {
      if (checkFails) return base::Fail(checkErr);
      return {};
    };
    h.Request = [this](Lifecycle::Completion done) -> uint32_t {
      requests.push_back(clock.Now() - start);
      uint32_t code = 0;
      if (!refuse.empty()) {
        code = refuse.front();
        refuse.erase(refuse.begin());
      }
      if (code == 0) answers.push_back(std::move(done));
      return code;
    };
    std::weak_ptr<Lifecycle>* self = &weak;
    h.ArmRetry = [this, self](std::chrono::milliseconds d) {
      clock.AfterFunc(d, [self] {
        if (auto l = self->lock()) l->CreateWebView();
      });
    };
    h.FailCookies = [this](const base::Error& e) { cookies.push_back(e.Message()); };
    h.Log = [this](const std::string& line) { log.push_back(line); };
    l = Lifecycle::New(std::move(h), native);
    weak = l;
  }
  // Answers the oldest outstanding request.
  Arrival answer(uint32_t hr, bool controller = true) {
    auto done = std::move(answers.front());
    answers.erase(answers.begin());
    return done(hr, controller);
  }
  // An operation that records its run or failure under name.
  void op(std::vector<std::string>& trace, std::string name) {
    l->WithWebViewOr([&trace, name] { trace.push_back(name); },
                     [&trace, name](const base::Error& e) { trace.push_back(name + ": " + e.Message()); });
  }
  std::weak_ptr<Lifecycle> weak;
};

TEST(Lifecycle, OperationsWaitAndRunInOrder) {
  ViewHarness t;
  std::vector<std::string> trace;
  t.op(trace, "a");
  t.op(trace, "b");
  t.l->CreateWebView();
  t.op(trace, "c");
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(t.answer(kHROK), Arrival::Keep);
  EXPECT_TRUE(trace.empty());  // set-up is not finished yet
  t.l->BecomeReady();
  t.op(trace, "d");
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(t.requests.size(), 1u);
  EXPECT_TRUE(t.log.empty());
}

// Failures retried after 1 s and 2 s; the third is final and fails what waits, cookie requests
// first. A synchronous refusal counts as a failure too.
TEST(Lifecycle, RetriesAtOneAndTwoSecondsThenFails) {
  ViewHarness t;
  std::vector<std::string> trace;
  t.refuse = {0, kHRFail};  // the second request is refused at once
  t.op(trace, "a");
  t.l->CreateWebView();
  EXPECT_EQ(t.answer(kHRFail), Arrival::Drop);
  t.clock.Advance(999ms);
  EXPECT_EQ(t.requests.size(), 1u);
  t.clock.Advance(1ms);  // 1 s: refused at once, 2 s more to wait
  ASSERT_EQ(t.requests.size(), 2u);
  t.clock.Advance(1999ms);
  EXPECT_EQ(t.requests.size(), 2u);
  t.clock.Advance(1ms);
  ASSERT_EQ(t.requests.size(), 3u);
  EXPECT_EQ(t.requests, (std::vector<base::Clock::Duration>{0s, 1s, 3s}));
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(t.answer(0x80070005, false), Arrival::Drop);

  const std::string last = "vexo: creating the WebView2 controller failed (HRESULT 0x80070005)";
  EXPECT_EQ(trace, (std::vector<std::string>{"a: " + last}));
  EXPECT_EQ(t.cookies, (std::vector<std::string>{last}));
  EXPECT_EQ(t.log, (std::vector<std::string>{
                       "vexo: creating the WebView2 controller failed (HRESULT 0x80004005); trying again",
                       "vexo: creating the WebView2 controller failed (HRESULT 0x80004005); trying again",
                       last}));
  ASSERT_TRUE(t.l->Failure());
  EXPECT_EQ(t.l->Failure()->Message(), last);
  t.clock.Advance(1h);
  EXPECT_EQ(t.requests.size(), 3u);

  // Later operations fail at once with the stored error; one without a failure callback is
  // dropped; nothing re-creates the web view.
  t.op(trace, "b");
  bool ran = false;
  t.l->WithWebViewOr([&] { ran = true; }, nullptr);
  t.l->CreateWebView();
  EXPECT_EQ(trace.back(), "b: " + last);
  EXPECT_FALSE(ran);
  EXPECT_EQ(t.requests.size(), 3u);
  EXPECT_EQ(t.log.size(), 3u);
}

TEST(Lifecycle, InvalidStateIsFinalAtOnce) {
  ViewHarness t;
  std::vector<std::string> trace;
  t.op(trace, "a");
  t.l->CreateWebView();
  t.answer(0x8007139F);
  EXPECT_EQ(t.clock.Pending(), 0u);
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "a: vexo: creating the WebView2 controller failed (HRESULT 0x8007139f)"}));
  EXPECT_EQ(t.l->Fails(), 1);
}

// A success without a controller is a failure, and the second attempt can succeed.
TEST(Lifecycle, SucceedsOnRetry) {
  ViewHarness t;
  std::vector<std::string> trace;
  t.l->CreateWebView();
  EXPECT_EQ(t.answer(kHROK, false), Arrival::Drop);
  EXPECT_EQ(t.log, (std::vector<std::string>{
                       "vexo: creating the WebView2 controller failed (HRESULT 0x80004005); trying again"}));
  t.clock.Advance(1s);
  EXPECT_EQ(t.answer(kHROK), Arrival::Keep);
  t.l->BecomeReady();
  t.op(trace, "a");
  EXPECT_EQ(trace, (std::vector<std::string>{"a"}));
  EXPECT_FALSE(t.l->Waiting());
}

// The environment's failure (or a data store the runtime cannot serve) fails without a request.
TEST(Lifecycle, CheckFailsTheWebView) {
  ViewHarness t;
  t.checkFails = true;
  t.checkErr = base::NewError("vexo: sessions need a newer WebView2 Runtime (profiles, 1.0.1185 or newer)");
  std::vector<std::string> trace;
  t.op(trace, "a");
  t.l->CreateWebView();
  EXPECT_TRUE(t.requests.empty());
  EXPECT_EQ(trace, (std::vector<std::string>{"a: " + t.checkErr.Message()}));
  EXPECT_EQ(t.log, (std::vector<std::string>{t.checkErr.Message()}));
}

TEST(Lifecycle, ClosedWhileCreating) {
  ViewHarness t;
  std::vector<std::string> trace;
  t.op(trace, "a");
  t.l->CreateWebView();
  t.l->Close();
  EXPECT_EQ(trace, (std::vector<std::string>{"a: vexo: window has been destroyed"}));
  EXPECT_EQ(t.answer(kHROK), Arrival::Drop);  // the late controller is closed
  t.l->BecomeReady();
  t.op(trace, "b");
  EXPECT_EQ(trace.back(), "b: vexo: window has been destroyed");
  EXPECT_TRUE(t.cookies.empty());
  EXPECT_TRUE(t.log.empty());
}

// Closed with a retry timer set: the timer finds nothing to create.
TEST(Lifecycle, ClosedWhileWaitingToRetry) {
  ViewHarness t;
  t.l->CreateWebView();
  t.answer(kHRFail);
  t.l->Close();
  t.clock.Advance(1h);
  EXPECT_EQ(t.requests.size(), 1u);
}

// A completion that comes after the window and its lifecycle are gone drops the controller.
TEST(Lifecycle, CompletionAfterRelease) {
  ViewHarness t;
  t.l->CreateWebView();
  t.l.reset();
  EXPECT_EQ(t.answer(kHROK), Arrival::Drop);
  t.clock.Advance(1h);
}

TEST(Lifecycle, ClosedByAWaitingOperation) {
  ViewHarness t;
  std::vector<std::string> trace;
  t.op(trace, "a");
  t.l->WithWebViewOr([&] { trace.push_back("closes"); t.l->Close(); }, nullptr);
  t.op(trace, "b");
  t.l->CreateWebView();
  t.answer(kHROK);
  t.l->BecomeReady();
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "closes", "b: vexo: window has been destroyed"}));
}

TEST(Lifecycle, NativeContentHasNoPage) {
  ViewHarness t(true);
  std::vector<std::string> trace;
  t.op(trace, "a");
  EXPECT_EQ(trace, (std::vector<std::string>{"a: vexo: the window shows native UI, not a web page"}));
}

TEST(Lifecycle, RetryDelay) {
  EXPECT_EQ(retryDelay(1), 1000ms);
  EXPECT_EQ(retryDelay(2), 2000ms);
  EXPECT_EQ(retryDelay(6), 32000ms);
  EXPECT_EQ(retryDelay(7), 60000ms);
  EXPECT_EQ(retryDelay(40), 60000ms);
}

}  // namespace
}  // namespace vexo::webview2
