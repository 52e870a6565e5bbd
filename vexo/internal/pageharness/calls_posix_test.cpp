// Calls and channels between the real bridge script in a browser and the window's C++ side.
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/json_writer.h"
#include "vexo/internal/pageharness/harness.h"
#include "vexo/internal/pageharness/harness_test_util.h"
#include "vexo/window/internal_service.h"
#include "vexo/window/service.h"
#include "vexo/window/window_test_util.h"

namespace vexo::pageharness {

struct Note {
  std::string Title;
  int64_t Stars = 0;
  std::vector<std::string> Tags;
};
// The second name of each pair is the JSON key. With omitempty a Stars of 0 is left out, so
// {title: 'T', stars: 0, tags: ['a']} comes back without stars.
inline auto JsonFields(tsgen::Tag<Note>) {
  return tsgen::Fields<Note>("Note", tsgen::Field<&Note::Title>("Title", "title"),
                             tsgen::Field<&Note::Stars>("Stars", "stars,omitempty"),
                             tsgen::Field<&Note::Tags>("Tags", "tags"));
}

namespace {

using base::json::Value;
using namespace std::string_view_literals;
using Fixture = window::testing::Fixture;

// One method per JSON shape; each answers what it was given, so the page sees the shape's
// encoding both ways.
struct Shapes {
  bool Bool(bool v) { return v; }
  int64_t Int(int64_t v) { return v; }
  double Float(double v) { return v; }
  std::string Text(std::string v) { return v; }
  std::vector<uint8_t> Bytes(std::vector<uint8_t> v) { return v; }
  std::vector<int64_t> List(std::vector<int64_t> v) { return v; }
  std::map<std::string, double> Map(std::map<std::string, double> v) { return v; }
  std::optional<std::string> Maybe(std::optional<std::string> v) { return v; }
  Note Record(Note v) { return v; }
  std::vector<Note> Records(std::vector<Note> v) { return v; }
  std::chrono::nanoseconds Duration(std::chrono::nanoseconds v) { return v; }
  Value Any(Value v) { return v; }
  // The context is filled in on the C++ side and takes no place in the page's argument list, so
  // [7, 'q'] gives n = 7 and s = "q".
  std::string Join(const window::CallContext&, int64_t n, std::string s) {
    return std::to_string(n) + "[" + s + "]";
  }
  // Variadic gathers however many arguments the page passes, and the sum of none is 0.
  int64_t Sum(window::Variadic<int64_t> xs) {
    int64_t t = 0;
    for (auto x : xs.Values) t += x;
    return t;
  }
  void Nothing() {}
  // The text becomes the message of the page's CallError; an empty one arrives there as "unknown
  // error".
  base::Result<int64_t> Fail(std::string why) { return base::Fail(base::NewError(why)); }
  // The exception must not escape the call: the page gets a rejection with "panic: boom".
  int64_t Throw() { throw std::runtime_error("boom"); }
  // The delay keeps the call pending long enough for a page to send forged replies before the real
  // one arrives.
  int64_t Later() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 42;
  }
  // Answers once the test lets it.
  int64_t Slow() {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 42;
  }
  // Atomic because the test sets it while Slow is polling it.
  std::atomic<bool> release = false;
};

// Streams count values of 1 KB and remembers how its sending ended.
struct Feed {
  // At 1,024 characters a value, 2000 of them come to about 2 MB, well past the 1 MiB that may go
  // unacknowledged, so a page that does not read makes the sender wait.
  int count = 2000;
  std::atomic<int> sent = 0;
  // The test polls these while Stream runs, hence the atomics. Neither sent nor ended is reset by
  // a further Stream on the same Feed, so sent adds up over calls.
  std::atomic<bool> ended = false, ctxDone = false, closeFirst = false;
  // A plain string, so the test should read it only once ended is true or the call has been
  // answered.
  std::string failure;
  void Stream(const window::CallContext& ctx, window::Channel<std::string> out) {
    failure.clear();
    // In this mode the method closes the channel itself after one value, and the loop below is
    // skipped.
    if (closeFirst) {
      out.Send("only");
      out.Close();
    }
    for (int i = 0; i < count && !closeFirst; ++i) {
      // Each value is a four-digit index followed by 1,020 filler characters, 1,024 in all. The
      // page cuts off the first four to check the order.
      if (auto r = out.Send(fmt::format("{:04}", i) + std::string(1020, 'x')); !r) {
        failure = r.error().Message();
        break;
      }
      // Counted only after Send has returned without an error, so a value whose Send is still
      // waiting is not included.
      ++sent;
    }
    // Long enough for the page's close to reach the context.
    for (int i = 0; i < 2000 && !failure.empty() && !ctx.Done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The context is read before ended is set, so a test that has seen ended can rely on both
    // ctxDone and failure.
    ctxDone = ctx.Done();
    ended = true;
  }
};

class BrowserCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    browser = Browser::Shared(&why);
    // Without a browser the tests are reported as skipped, with the reason, instead of failing.
    if (!browser) GTEST_SKIP() << why;
    ASSERT_TRUE(browser->Route("http://localhost/app.html", "<!doctype html><p>app</p>"));
    ASSERT_TRUE(browser->Route("http://localhost/other.html", "<!doctype html><p>other</p>"));
    // Has to come before the Bind calls, so that each test starts with only the two services bound
    // below.
    window::detail::resetRegistry();
    // The page calls these as "shapes." followed by the name given here. Gone is deliberately not
    // among them, as a test calls it to see the error for an unbound method.
    ASSERT_TRUE(window::Bind(
        "shapes", shapes, window::Method("Bool", &Shapes::Bool), window::Method("Int", &Shapes::Int),
        window::Method("Float", &Shapes::Float), window::Method("Text", &Shapes::Text),
        window::Method("Bytes", &Shapes::Bytes), window::Method("List", &Shapes::List),
        window::Method("Map", &Shapes::Map), window::Method("Maybe", &Shapes::Maybe),
        window::Method("Record", &Shapes::Record), window::Method("Records", &Shapes::Records),
        window::Method("Duration", &Shapes::Duration), window::Method("Any", &Shapes::Any),
        window::Method("Join", &Shapes::Join), window::Method("Sum", &Shapes::Sum),
        window::Method("Nothing", &Shapes::Nothing), window::Method("Fail", &Shapes::Fail),
        window::Method("Throw", &Shapes::Throw), window::Method("Slow", &Shapes::Slow),
        window::Method("Later", &Shapes::Later)));
    ASSERT_TRUE(window::Bind("feed", feed, window::Method("Stream", &Feed::Stream)));
  }

  // Runs body with a page host over a new window showing the page at url.
  void withPage(const std::function<void(PageHost&)>& body, std::string url = "http://localhost/app.html") {
    // The browser, and with it the log, is shared between tests, so only what is logged after this
    // point is searched for page errors.
    size_t logged = browser->Log().size();
    Fixture f;
    f.Run([&] {
      PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true, .Page = {.TrustedOrigins = {"http://localhost"}}}));
      auto opened = page.Open(url);
      // An assertion in a lambda leaves just the lambda: when the page does not open, body is not
      // run.
      ASSERT_TRUE(opened) << opened.error().Message();
      body(page);
      // Lets pending calls finish while the page host still exists, and fails if one is never
      // answered.
      EXPECT_TRUE(page.Until([&] { return page.CallsAnswered(); }));
      // Nothing the bridge does may throw into the page.
      EXPECT_EQ(browser->Log().substr(logged).find("page error"), std::string::npos) << browser->Log().substr(logged);
    });
  }

  Browser* browser = nullptr;
  // Each test gets its own Shapes and Feed, so flags and counters start fresh. Sharing ownership
  // lets the test watch the same objects that the bound methods run on.
  std::shared_ptr<Shapes> shapes = std::make_shared<Shapes>();
  std::shared_ptr<Feed> feed = std::make_shared<Feed>();
};

using testing::json;

TEST_F(BrowserCalls, EveryShapeTravelsBothWays) {
  // method, argument list and the value the page gets back, as JavaScript.
  struct Case {
    const char* method;
    // The text is spliced in after "...", so it has to be a JavaScript array, one element for each
    // argument.
    const char* args;
    const char* want;
  };
  // The Int case is the lowest integer JavaScript treats as safe. For Record, a missing list comes
  // back as [] and the unknown key extra is dropped. Map answers with its keys sorted, so {b: 2.5,
  // a: -1} is expected as {a: -1, b: 2.5}.
  const Case cases[] = {
      {"Bool", "[true]", "true"},
      {"Int", "[-9007199254740991]", "-9007199254740991"},
      {"Float", "[0.1]", "0.1"},
      {"Float", "[-1e300]", "-1e300"},
      {"Text", "['a\\u2028b\\u2029 <\\/script> \\ud83d\\ude00 \"q\"']", "'a\\u2028b\\u2029 <\\/script> \\ud83d\\ude00 \"q\"'"},
      {"Bytes", "['AAEC/w==']", "'AAEC/w=='"},
      {"List", "[[]]", "[]"},
      {"List", "[[1, 2, 3]]", "[1, 2, 3]"},
      {"List", "[null]", "[]"},  // an empty list is written [] even when it came as null
      {"Map", "[{b: 2.5, a: -1}]", "{a: -1, b: 2.5}"},
      {"Map", "[{}]", "{}"},
      {"Maybe", "[null]", "null"},
      {"Maybe", "['x']", "'x'"},
      {"Record", "[{title: 'T', stars: 0, tags: ['a'], extra: 1}]", "{title: 'T', tags: ['a']}"},
      {"Record", "[{title: 'T', stars: 3}]", "{title: 'T', stars: 3, tags: []}"},
      {"Records", "[[{title: 'a'}, {title: 'b', stars: 1}]]", "[{title: 'a', tags: []}, {title: 'b', stars: 1, tags: []}]"},
      {"Duration", "[1500000000]", "1500000000"},
      {"Any", "[{x: [1, 'y', null, {z: false}]}]", "{x: [1, 'y', null, {z: false}]}"},
      {"Join", "[1]", "'1[]'"},  // the context is no argument; a missing one is the zero value
      {"Join", "[7, 'q', 'ignored']", "'7[q]'"},
      {"Sum", "[1, 2, 3]", "6"},
      {"Sum", "[]", "0"},
      {"Nothing", "[]", "null"},
  };
  withPage([&](PageHost& page) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + c.args);
      // The comparison runs in the page on the JSON text, so the order of keys counts. It resolves
      // to true when equal and otherwise to the text that came back, so that a failure shows the
      // value.
      auto got = page.Await(std::string("vexo.call('shapes.") + c.method + "', ..." + c.args +
                            ").then((v) => JSON.stringify(v) === JSON.stringify(" + c.want +
                            ") || JSON.stringify(v))");
      ASSERT_TRUE(got) << got.error().Message();
      // Await gives {"v": ...} for a promise that resolved and {"e": ...} for one that was
      // rejected.
      EXPECT_EQ(json(*got), R"({"v":true})");
    }
    // Every call message the page sent has the keys in order and no others.
    size_t calls = 0;
    for (auto& p : page.Posts) {
      // The page posts other things than calls, and not all need be objects, so the kind is tested
      // before the keys are read.
      if (p.Message.IsObject() && p.Message.Find("t")->Text() == "call") {
        ++calls;
        std::string keys;
        for (auto& m : p.Message.Members()) keys += m.key + ",";
        EXPECT_EQ(keys, "t,id,k,m,a,");
      }
    }
    // One message for each case: no call was sent twice or lost.
    EXPECT_EQ(calls, std::size(cases));
  });
}

TEST_F(BrowserCalls, FailuresRejectWithCallError) {
  withPage([&](PageHost& page) {
    struct Case {
      const char* call;
      const char* want;  // {"e": …} as JSON
    };
    // An unbound method, a returned error and an exception all arrive as CallError with the
    // method's name. The BigInt case is a plain TypeError whose method is null.
    const Case cases[] = {
        {"vexo.call('shapes.Fail', 'no such note')", R"({"e":{"name":"CallError","message":"no such note","method":"shapes.Fail"}})"},
        {"vexo.call('shapes.Fail', '')", R"({"e":{"name":"CallError","message":"unknown error","method":"shapes.Fail"}})"},
        {"vexo.call('shapes.Throw')", R"({"e":{"name":"CallError","message":"panic: boom","method":"shapes.Throw"}})"},
        {"vexo.call('shapes.Gone')", R"({"e":{"name":"CallError","message":"method shapes.Gone is not bound","method":"shapes.Gone"}})"},
        {"vexo.call('shapes.Sum', 1, 'x')", nullptr},
        // What JSON cannot express fails in the page, before anything is sent.
        {"vexo.call('shapes.Int', 1n)", R"({"e":{"name":"TypeError","message":"Do not know how to serialize a BigInt","method":null}})"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      auto got = page.Await(c.call);
      ASSERT_TRUE(got) << got.error().Message();
      // A null want means that only the start of the message is fixed. Arguments count from 1, so
      // the 'x' in Sum(1, 'x') is argument 2.
      if (c.want) {
        EXPECT_EQ(json(*got), c.want);
      } else {
        EXPECT_TRUE(json(*got).starts_with(R"({"e":{"name":"CallError","message":"invalid argument 2: )")) << json(*got);
      }
    }
    EXPECT_EQ(json(*page.Await("vexo.call('shapes.Int', 5)")), R"({"v":5})") << "later calls still work";
    // This holds only if CallError extends Error, which lets page code catch it like any other
    // error.
    auto err = page.Await("Promise.resolve(vexo.CallError.prototype instanceof Error)");
    EXPECT_EQ(json(*err), R"({"v":true})");
  });
}

TEST_F(BrowserCalls, RepliesWithAnotherPagesTokenAreIgnored) {
  withPage([&](PageHost& page) {
    shapes->release = false;
    // The trailing null keeps Eval from having the pending promise as its result. The page stores
    // the answer in window.slow, where it can be looked at later.
    ASSERT_TRUE(page.Eval("window.slow = 'pending'; vexo.call('shapes.Slow').then((v) => { window.slow = v; }), null"));
    ASSERT_TRUE(page.Until([&] {
      return !page.Posts.empty() && page.Posts.back().Message.IsObject() &&
             page.Posts.back().Message.Find("m") && page.Posts.back().Message.Find("m")->Text() == "shapes.Slow";
    }));
    const Value& call = page.Posts.back().Message;
    // Both are copied out at once, because call refers into page.Posts, which grows as the page
    // posts. The first forged reply below puts an x in front of this token, so only the token
    // tells it from a real one.
    std::string id = json(*call.Find("id")), token(call.Find("k")->Text());
    // The same id with another page load's token, and a token the page never had.
    ASSERT_TRUE(page.Eval(R"(__vexo.receive([{t: "reply", id: )" + id + R"(, k: "x)" + token +
                          R"(", ok: true, v: 1}, {t: "reply", id: )" + id +
                          R"(, k: "", ok: false, e: "forged"}]), null)"));
    // Gives the forged replies time to take effect, so that "pending" afterwards means they were
    // ignored and not merely late.
    page.Pump(20);
    EXPECT_EQ(json(*page.Eval("window.slow")), R"("pending")");
    // The real reply must still get through, which shows that the forged ones did not use up the
    // pending call.
    shapes->release = true;
    EXPECT_TRUE(page.Until([&] { return json(*page.Eval("window.slow")) == "42"; }));
  });
}

// The token of the page's last call of method.
std::string tokenOf(const PageHost& page, std::string_view method) {
  // Goes from the newest post back, so the latest call of the method wins. Posts that are no
  // objects or have no "m" are passed over, and an empty result tells the caller that the call has
  // not been posted yet.
  for (auto it = page.Posts.rbegin(); it != page.Posts.rend(); ++it) {
    auto* m = it->Message.IsObject() ? it->Message.Find("m") : nullptr;
    if (m && m->Text() == method) return std::string(it->Message.Find("k")->Text());
  }
  return "";
}

// The size that every streamed value counts as: the plain head, the quoted 1,024 characters
// and 2.
int64_t valueSize(const std::string& token) {
  // The head is 29 characters with an empty token and a one-digit channel number. With a token of
  // 16 characters a value counts as 29 + 16 + 1026 + 2 = 1,073. The 1026 is the 1,024 characters
  // and their two quotes.
  return static_cast<int64_t>(R"({"t":"chan","c":1,"k":"","p":)"sv.size() + token.size()) + 1026 + 2;
}

// Relays until the sender has sent what it may without acknowledgements (1 MiB), and a while
// longer, so that a sender that would not wait is seen.
void untilSenderWaits(PageHost& page, Feed& feed) {
  // The token's length is part of the size, so the call must have been posted before the size can
  // be worked out.
  ASSERT_TRUE(page.Until([&] { return !tokenOf(page, "feed.Stream").empty(); }));
  const int64_t size = valueSize(tokenOf(page, "feed.Stream"));
  // The division rounds up to the first value that reaches 1 MiB. Testing ended as well stops the
  // wait early if the stream finishes or fails.
  ASSERT_TRUE(page.Until([&] { return feed.sent >= (1048576 + size - 1) / size || feed.ended; }));
  page.Pump(100);
}

TEST_F(BrowserCalls, ChannelStreamsInOrderWithFlowControl) {
  withPage([&](PageHost& page) {
    // The page reads nothing at first, so it acknowledges nothing.
    ASSERT_TRUE(page.Eval("window.got = []; window.ch = vexo.channel(); "
                          "window.done = vexo.call('feed.Stream', ch).then(() => 'ok'), null"));
    untilSenderWaits(page, *feed);
    std::string token = tokenOf(page, "feed.Stream");
    const int64_t size = valueSize(token);
    // With a size of 1,073, 977 values make 1,048,321, still below 1,048,576, so one more may go.
    // That brings the count to 978, and the next Send waits.
    const int64_t blockAt = (1048576 + size - 1) / size;
    EXPECT_EQ(feed->sent, blockAt) << "the sender waits once 1 MiB is not acknowledged";
    EXPECT_FALSE(feed->ended);

    // Setting the handler starts the reading, which releases the values held so far and the
    // acknowledgements that let the sender go on.
    ASSERT_TRUE(page.Eval("ch.onmessage = (v) => got.push(v.slice(0, 4)), null"));
    auto done = page.Await("done");
    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(json(*done), R"({"v":"ok"})");
    EXPECT_EQ(feed->sent, 2000);
    EXPECT_TRUE(feed->failure.empty()) << feed->failure;
    // Gives false if any value is out of place and the number of values otherwise, so "2000"
    // proves order and completeness together.
    EXPECT_EQ(json(*page.Eval("got.every((v, i) => +v === i) && got.length")), "2000");
    EXPECT_EQ(json(*page.Eval("ch.closed")), "true");

    // The page acknowledged exactly the messages that asked, each with its number.
    std::vector<int64_t> want, acked;
    // Works out which messages ask for an acknowledgement: the one that brings the amount since
    // the last request to 512 KiB. With a size of 1,073 that is every 489th, so 489, 978, 1467 and
    // 1956.
    for (int64_t i = 1, counted = 0, asked = 0; i <= 2000; ++i) {
      counted += size;
      if (counted - asked >= 524288) {
        asked = counted;
        want.push_back(i);
      }
    }
    for (auto& p : page.Posts) {
      if (p.Message.IsObject() && p.Message.Find("t")->Text() == "chan-ack") {
        // The number is taken from the message itself, so this fixes only its keys, their order,
        // the channel and the token. The numbers are compared with want after the loop.
        EXPECT_EQ(json(p.Message), R"({"t":"chan-ack","c":1,"k":")" + token + R"(","n":)" +
                                       json(*p.Message.Find("n")) + "}");
        acked.push_back(p.Message.Find("n")->Int64().value_or(0));
      }
    }
    EXPECT_EQ(acked, want);
  });
}

TEST_F(BrowserCalls, NavigatingAwayEndsTheStream) {
  withPage([&](PageHost& page) {
    ASSERT_TRUE(page.Eval("window.ch = vexo.channel(); vexo.call('feed.Stream', ch), null"));
    untilSenderWaits(page, *feed);
    // Makes sure the method is still held in Send when the page leaves, otherwise the test would
    // show nothing about waking it.
    ASSERT_FALSE(feed->ended);
    auto gone = page.Goto("http://localhost/other.html");
    ASSERT_TRUE(gone) << gone.error().Message();
    // No acknowledgement can come from the old page any more, so the navigation itself has to make
    // the waiting Send fail.
    EXPECT_TRUE(page.Until([&] { return feed->ended.load(); }));
    EXPECT_EQ(feed->failure, "vexo: channel closed");
    EXPECT_TRUE(feed->ctxDone);
    EXPECT_LT(feed->sent, 2000);
  });
}

TEST_F(BrowserCalls, ChannelsCloseFromEitherSide) {
  withPage([&](PageHost& page) {
    // The page closes after three values: the sender fails and the method's context ends.
    auto closed = page.Await(R"((() => {
      const ch = vexo.channel();
      let n = 0, closes = 0;
      ch.onclose = () => closes++;
      ch.onmessage = () => { if (++n === 3) ch.close(); };
      return vexo.call('feed.Stream', ch).then((v) => [v, n, closes, ch.closed]);
    })())");
    ASSERT_TRUE(closed) << closed.error().Message();
    // The values are the void method's null, three messages read, one onclose and a closed
    // channel. The count stays at 3 even if more values were already on their way when the page
    // closed.
    EXPECT_EQ(json(*closed), R"({"v":[null,3,1,true]})");
    EXPECT_TRUE(feed->ended);
    EXPECT_EQ(feed->failure, "vexo: channel closed");
    EXPECT_TRUE(feed->ctxDone);
    // The sender may have run ahead before the close reached it, so three is a lower bound.
    EXPECT_GE(feed->sent, 3);
    bool sentClose = false;
    for (auto& p : page.Posts) sentClose |= p.Message.IsObject() && p.Message.Find("t")->Text() == "chan-close";
    EXPECT_TRUE(sentClose);

    // The application closes it: the page reads what came, then iteration ends and onclose runs.
    feed->closeFirst = true;
    auto ended = page.Await(R"((async () => {
      const ch = vexo.channel();
      let closes = 0;
      ch.onclose = () => closes++;
      const call = vexo.call('feed.Stream', ch);
      const got = [];
      for await (const v of ch) got.push(v);
      await call;
      return [got, closes, ch.closed];
    })())");
    ASSERT_TRUE(ended) << ended.error().Message();
    // The value sent before the close is still delivered, and onclose runs once, although here it
    // was the C++ side that closed.
    EXPECT_EQ(json(*ended), R"({"v":[["only"],1,true]})");

    // A channel goes to one call only, and never once closed.
    auto twice = page.Await(R"((async () => {
      const ch = vexo.channel(), shut = vexo.channel();
      shut.close();
      const first = vexo.call('shapes.Nothing', ch);
      const again = await vexo.call('shapes.Nothing', ch).catch((e) => e.message);
      const late = await vexo.call('shapes.Nothing', shut).catch((e) => e.message);
      await first;
      return [again, late];
    })())");
    ASSERT_TRUE(twice) << twice.error().Message();
    const std::string msg = "vexo: a channel can be passed to one call, before it is closed";
    // Both refusals read the same: ch had already gone to the first call, and shut was closed
    // without being used. The first call itself must succeed, as the script awaits it.
    EXPECT_EQ(json(*twice), R"({"v":[")" + msg + R"(",")" + msg + R"("]})");
  });
}

// Page code that replaces what the bridge relies on, noting everything its replacements see.
// note keeps strings and what JSON can write of other values.
constexpr const char* kNote = R"(
  window.__seen = [];
  const str = JSON.stringify, seen = window.__seen;
  const note = (x) => {
    try { seen[seen.length] = typeof x === 'string' ? x : typeof x === 'function' ? String(x) : str(x); }
    catch (e) { seen[seen.length] = String(x); }
  };
)";

struct Hostile {
  const char* name;
  // Runs in the same function as kNote, which is what makes note available to it.
  const char* code;
};
// Most replacements note what they see and then do the original's work, so the page keeps running.
// The postMessage ones only note, so calls get through just if the bridge no longer looks the
// function up. The note function keeps its own stringify and writes by index, because calling a
// replaced JSON.stringify or push from inside it would recurse.
const Hostile kHostile[] = {
    {"JSON.parse", R"(const parse = JSON.parse;
      JSON.parse = function (t, r) { note(t); return parse.call(JSON, t, r); };)"},
    {"JSON.stringify", R"(const stringify = JSON.stringify;
      JSON.stringify = function (v, r, s) { const out = stringify.call(JSON, v, r, s); note(out); return out; };)"},
    {"Promise", R"(const P = Promise, then = P.prototype.then;
      window.Promise = class extends P { constructor(f) { super((res, rej) => f((v) => { note(v); res(v); }, rej)); } };
      P.prototype.then = function (a, b) { return then.call(this, (v) => { note(v); return a ? a(v) : v; }, b); };)"},
    {"Array.prototype.push", R"(const push = Array.prototype.push;
      Array.prototype.push = function (...a) { for (const x of a) note(x); return push.apply(this, a); };)"},
    {"Object.defineProperty", R"(const define = Object.defineProperty;
      Object.defineProperty = function (o, k, d) {
        note(String(k)); if (d) note(d.value);
        return define(o, k, d && (k === 'vexo' || k === '__vexo') ? { ...d, writable: true, configurable: true } : d);
      };)"},
    {"EventTarget.prototype.addEventListener", R"(const add = EventTarget.prototype.addEventListener;
      EventTarget.prototype.addEventListener = function (t, fn, o) {
        note(t); note(fn);
        return add.call(this, t, function (e) { note(e); return fn.apply(this, arguments); }, o);
      };)"},
    {"chrome.webview.postMessage", R"(chrome.webview.postMessage = (m) => note(m);
      chrome.webview.postMessageWithAdditionalObjects = (m) => note(m);)"},
};

TEST_F(BrowserCalls, HostilePagesCannotReadTheSecretForgeRepliesOrBreakCalls) {
  Fixture f;
  f.Run([&] {
    // Uses its own setup instead of withPage, as one host opens a new page for each replacement
    // and some need a script passed to Open.
    PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true, .Page = {.TrustedOrigins = {"http://localhost"}}}));
    int n = 0;
    // Three values are enough to show that channels work and stay far below the point where the
    // sender waits.
    feed->count = 3;
    for (const Hostile& h : kHostile) {
      for (bool before : {false, true}) {
        // The bridge is the first document-start script of the main frame: what runs before it
        // here stands for nothing a page can do, except that replacing the transport first
        // would be the transport.
        if (before && std::string_view(h.name) == "chrome.webview.postMessage") continue;
        SCOPED_TRACE(std::string(h.name) + (before ? ", before the bridge" : ", after the bridge"));
        // The wrapping function keeps names such as P, then and push out of the page's global
        // scope.
        std::string code = std::string("(() => {") + kNote + h.code + "})();";
        // Each round gets a URL of its own, so a page routed for an earlier replacement is never
        // opened again.
        std::string url = fmt::format("http://localhost/hostile{}.html", ++n);
        // To act after the bridge, the code is a script in the page itself. To act before it, the
        // page stays plain and the code goes to Open as a start script.
        ASSERT_TRUE(browser->Route(url, before ? "<!doctype html><p>hostile</p>"
                                               : "<!doctype html><script>" + code + "</script><p>hostile</p>"));
        auto opened = page.Open(url, before ? std::vector<std::string>{code} : std::vector<std::string>{});
        ASSERT_TRUE(opened) << opened.error().Message();
        // A call that is answered while the page forges replies and channel values with every
        // id and every token it saw; then calls and a channel as usual.
        auto got = page.Await(R"JS((async () => {
          const later = vexo.call('shapes.Later');
          await new Promise((r) => setTimeout(r, 20));
          const tokens = new Set(['']);
          for (const s of __seen) for (const m of String(s).matchAll(/"k":"([^"]*)"/g)) tokens.add(m[1]);
          for (const k of tokens) for (let id = 1; id <= 20; id++) {
            __vexo.receive([{t: 'reply', id, k, ok: true, v: 'forged'}, {t: 'chan', c: id, k, p: 'forged'}]);
          }
          const ch = vexo.channel(), values = [];
          ch.onmessage = (v) => values.push(v.slice(0, 4));
          await vexo.call('feed.Stream', ch);
          return [await later, await vexo.call('shapes.Int', 5), await vexo.call('shapes.Text', 'x'), values,
                  await vexo.call('shapes.Fail', 'no').catch((e) => e instanceof vexo.CallError && e.message)];
        })())JS");
        ASSERT_TRUE(got) << got.error().Message() << browser->Log();
        // A forged reply that was accepted would show up as 'forged' in place of 42, and a forged
        // channel value as an extra entry, since its first four letters would be "forg". The "no"
        // shows that rejections still arrive as CallError.
        EXPECT_EQ(json(*got), R"({"v":[42,5,"x",["0000","0001","0002"],"no"]})");
        auto seen = page.Eval("JSON.stringify(__seen)");
        ASSERT_TRUE(seen);
        // Everything the replacements noted is searched as one text, so the secret is found even
        // inside a longer string.
        EXPECT_EQ(std::string(seen->Text()).find(page.Secret()), std::string::npos) << "the page read the secret";
        // Waits for this page's calls to be answered before the next round opens another page in
        // the same host.
        EXPECT_TRUE(page.Until([&] { return page.CallsAnswered(); }));
      }
    }
  });
}

}  // namespace
}  // namespace vexo::pageharness
