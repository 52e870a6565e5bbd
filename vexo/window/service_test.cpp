/*
 * Drives bound services end to end: a test binds C++ methods, feeds raw call messages into a
 * headless window's handler as a page would, and reads the replies from the messages that window
 * has recorded. Calls run on pool threads, so replies are matched by id and waited for while the
 * backend is drained. The registry is shared by the whole process, so the tests that bind or call
 * services reset it before they start. Two further tests touch no window and compare the shortcuts
 * for plain arguments and plain call messages with the general reader, in value and in error text.
 */
#include "vexo/window/service.h"

#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/plugin/plugin.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_service.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {

struct Item {
  std::string Name;
  int64_t Count = 0;
};
// Pages see the lower-case names. A zero Count is left out, so Echo of an item with only a name
// gives back only the name, while the 2 set by Find is written.
inline auto JsonFields(tsgen::Tag<Item>) {
  return tsgen::Fields<Item>("Item", tsgen::Field<&Item::Name>("Name", "name"),
                             tsgen::Field<&Item::Count>("Count", "count,omitempty"));
}
// Compiles as a parameter because the static checks look only at the parameter's own type; the
// nested channel is found when the method is bound.
struct HoldsChannel {
  Channel<int64_t> c;
};
inline auto JsonFields(tsgen::Tag<HoldsChannel>) {
  return tsgen::Fields<HoldsChannel>("HoldsChannel", tsgen::Field<&HoldsChannel::c>("c"));
}

namespace {

using testing::Fixture;

// Each method stands for one signature form or outcome the binding and the dispatcher must handle.
// BadResult, TwoValues, Three and TakesHolder exist only to be refused by Bind.
struct Notes {
  // The context is not counted among the page's arguments: n is argument 1 and s argument 2 in
  // error messages.
  std::string Join(const CallContext&, int64_t n, std::string s) {
    return std::to_string(n) + "[" + s + "]";
  }
  void Touch() { ++touched; }
  base::Result<Item> Find(std::string name) {
    if (name.empty()) return base::Fail(base::NewError("no name"));
    return Item{name, 2};
  }
  int64_t Sum(Variadic<int64_t> xs) {
    int64_t t = 0;
    for (auto x : xs.Values) t += x;
    return t;
  }
  int64_t Throw() { throw std::runtime_error("boom"); }
  std::map<bool, int64_t> BadResult() { return {}; }
  // resultOf counts two results here with no error among them, so makeMethod leaves the invocation
  // empty and marks secondNotError for the check at binding.
  std::tuple<int64_t, int64_t> TwoValues() { return {}; }
  std::tuple<int64_t, int64_t, int64_t> Three() { return {}; }
  void TakesHolder(HoldsChannel) {}
  Item Echo(Item i) { return i; }
  // Atomic because Touch runs on pool threads, possibly beside other calls and the test's own
  // read.
  std::atomic<int> touched = 0;
};

// The messages the page received so far, by "t".
std::vector<base::json::Value> received(headless::Window& page, std::string_view t) {
  std::vector<base::json::Value> out;
  for (auto& m : testing::pageMessages(page.Evaluated)) {
    // Messages without a "t" member are skipped; the rest keep the order in which they were
    // recorded.
    if (auto* k = m.Find("t"); k && k->Text() == t) out.push_back(std::move(m));
  }
  return out;
}

// Polls up to 5000 times with a sleep of 1 ms, so it gives up after about five seconds at the
// earliest. The backend is drained before each check, and the sleep leaves time for the pool
// threads to finish their calls.
template <typename F>
bool waitFor(Fixture& f, F ready) {
  for (int i = 0; i < 5000; ++i) {
    f.backend->Drain();
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Splices the pieces in without escaping: args must already be JSON text, and method and token
// must need no escapes. For example, 3, "notes.Touch" and "[]" give
// {"t":"call","id":3,"k":"tok","m":"notes.Touch","a":[]}.
std::string callText(int64_t id, std::string_view method, std::string_view args,
                     std::string_view token = "tok") {
  return R"({"t":"call","id":)" + std::to_string(id) + R"(,"k":")" + std::string(token) +
         R"(","m":")" + std::string(method) + R"(","a":)" + std::string(args) + "}";
}

// A hidden window with a loaded page, seen from the page's side. In this unnamed namespace the
// name hides the Page class that service.h declares.
struct Page {
  Fixture& f;
  std::shared_ptr<Window> w;
  std::shared_ptr<headless::Window> native;
  std::shared_ptr<platform::WindowHandler> h;

  // The commit is reported by hand after LoadHTML. With about:blank committed the page's calls are
  // accepted; committing a remote address later makes the same window refuse them.
  Page(Fixture& f, WindowOptions o = {.Hidden = true}) : f(f) {
    w = NewWindow(o);
    native = f.Native(w);
    h = native->Handler();
    w->Page()->LoadHTML("<p/>", "");
    h->NavigationCommitted("about:blank");
  }
  // The handler expects the window's own prefix before the message text, so tests pass only the
  // JSON.
  void send(const std::string& msg) { h->Message(detail::Of(*w).secret + msg); }
  // The reply to call id, waiting for it.
  std::optional<base::json::Value> reply(int64_t id) {
    // The recorded messages are read afresh on each round, so replies can be asked for in any
    // order and more than once. Stays empty if none arrives before waitFor gives up.
    std::optional<base::json::Value> out;
    waitFor(f, [&] {
      for (auto& r : received(*native, "reply")) {
        if (r.Find("id")->Text() == std::to_string(id)) out = r;
      }
      return out.has_value();
    });
    return out;
  }
  // Folds a reply into one string to compare: the JSON of its value, "error: " and the message, or
  // "(no reply)". A missing or non-boolean "ok" counts as failure, and "e" must then be present.
  std::string result(int64_t id) {
    auto r = reply(id);
    if (!r) return "(no reply)";
    if (r->Find("ok")->Bool().value_or(false)) return *base::json::Marshal(*r->Find("v"));
    return "error: " + std::string(r->Find("e")->Text());
  }
};

TEST(ServiceTest, BindingRules) {
  detail::resetRegistry();
  auto notes = std::make_shared<Notes>();
  // Success becomes an empty string, so one comparison covers both outcomes.
  auto err = [](base::Result<> r) { return r ? std::string() : r.error().Message(); };
  // The null pointer is typed so that T can be deduced. Describe then builds no methods and only
  // records that there is no value.
  EXPECT_EQ(err(Bind("notes", std::shared_ptr<Notes>(), Method("Touch", &Notes::Touch))),
            "vexo: cannot bind nil");
  EXPECT_EQ(err(Bind("no-tes", notes, Method("Touch", &Notes::Touch))),
            R"(vexo: service name "no-tes" is not a valid identifier)");
  // Touch is valid and comes first, yet must not stay registered when BadResult fails; the lookup
  // further down checks that.
  EXPECT_EQ(err(Bind("notes", notes, Method("Touch", &Notes::Touch),
                     Method("BadResult", &Notes::BadResult))),
            "vexo: notes.BadResult: result: map key type bool cannot be encoded as JSON");
  EXPECT_EQ(err(Bind("notes", notes, Method("TakesHolder", &Notes::TakesHolder))),
            "vexo: notes.TakesHolder: parameter 1: type HoldsChannel holds a Channel, which can "
            "only be a parameter");
  EXPECT_EQ(err(Bind("notes", notes, Method("TwoValues", &Notes::TwoValues))),
            "vexo: notes.TwoValues: the second result must be an error");
  EXPECT_EQ(err(Bind("notes", notes, Method("Three", &Notes::Three))),
            "vexo: notes.Three: methods may return at most a value and an error");
  EXPECT_EQ(err(Bind("notes", notes)), "vexo: service has no exported methods to bind");
  // A failed binding left nothing behind: the name is free.
  EXPECT_EQ(detail::lookupMethod("notes.Touch"), nullptr);
  EXPECT_EQ(err(Bind("notes", notes, Method("Touch", &Notes::Touch))), "");
  EXPECT_EQ(err(Bind("notes", notes, Method("Touch", &Notes::Touch))),
            "vexo: a service named notes is already bound");
  // Found straight after a reset and without a Bind here: the window's own service does not depend
  // on the test's registrations.
  EXPECT_NE(detail::lookupMethod("vexo:window.SetTitle"), nullptr);
  detail::resetRegistry();
}

TEST(ServiceTest, CallsAndReplies) {
  detail::resetRegistry();
  auto notes = std::make_shared<Notes>();
  ASSERT_TRUE(Bind("notes", notes, Method("Join", &Notes::Join), Method("Touch", &Notes::Touch),
                   Method("Find", &Notes::Find), Method("Sum", &Notes::Sum),
                   Method("Throw", &Notes::Throw), Method("Echo", &Notes::Echo)));
  Fixture f;
  f.Run([&] {
    Page p(f);
    struct Case {
      std::string method, args, want;
    };
    // A missing argument takes its type's default, so [1] joins to 1[], and surplus ones are
    // ignored, as the true after "x" is. Errors count arguments from one: the "x" in [1,"x"] has
    // index 1 and is named argument 2. Null in place of the array works as an empty list.
    std::vector<Case> cases = {
        {"notes.Join", "[1]", R"("1[]")"},
        {"notes.Join", R"([7,"x",true])", R"("7[x]")"},
        {"notes.Touch", "[]", "null"},
        {"notes.Find", R"(["a"])", R"({"name":"a","count":2})"},
        {"notes.Find", R"([""])", "error: no name"},
        {"notes.Sum", "[1,2,3]", "6"},
        {"notes.Sum", R"([1,"x"])",
         "error: invalid argument 2: json: cannot read a string into an integer"},
        {"notes.Join", R"(["1"])",
         "error: invalid argument 1: json: cannot read a string into an integer"},
        {"notes.Echo", R"([{"name":"n","name":"m"}])",
         "error: invalid argument 1: json: repeated member \"name\""},
        {"notes.Echo", R"([{"name":"\u2028<"}])", R"({"name":"\u2028<"})"},
        {"notes.Throw", "[]", "error: panic: boom"},
        {"notes.Missing", "[]", "error: method notes.Missing is not bound"},
        {"plugin:gone.X", "[]",
         "error: the gone plugin is not used: call vexo.Use with it before App.Run"},
        {"notes.Touch", "null", "null"},
    };
    // The 14 calls are sent before any reply is read, which stays below kCallsInFlight. They may
    // end in any order, so the loop below looks each one up by id.
    for (size_t i = 0; i < cases.size(); ++i) {
      p.send(callText(static_cast<int64_t>(i + 1), cases[i].method, cases[i].args));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].method + " " + cases[i].args);
      EXPECT_EQ(p.result(static_cast<int64_t>(i + 1)), cases[i].want);
    }
    // The reply's form: id, the page's token, ok and the value.
    auto r = p.reply(3);
    // Id 3 belongs to the third case, notes.Touch, whose lack of a result is sent as null.
    ASSERT_TRUE(r);
    EXPECT_EQ(*base::json::Marshal(*r), R"({"t":"reply","id":3,"k":"tok","ok":true,"v":null})");

    // Messages that cannot be decoded get no reply.
    size_t before = received(*p.native, "reply").size();
    // The faults in turn: a repeated id, a lone surrogate escape, a stray x where the object
    // should close, a raw byte that is not UTF-8, and a fractional id. The fourth is an ordinary
    // literal because a raw one would keep \xff as four characters.
    for (std::string bad : {
             R"({"t":"call","id":90,"id":91,"k":"tok","m":"notes.Touch","a":[]})",
             R"({"t":"call","id":92,"k":"\ud800","m":"notes.Touch","a":[]})",
             R"({"t":"call","id":93,"k":"tok","m":"notes.Touch","a":[] x)",
             "{\"t\":\"call\",\"id\":94,\"k\":\"\xff\",\"m\":\"notes.Touch\",\"a\":[]}",
             R"({"t":"call","id":1.5,"k":"tok","m":"notes.Touch","a":[]})",
         }) {
      p.send(bad);
    }
    p.send(callText(95, "notes.Touch", "[]"));
    EXPECT_EQ(p.result(95), "null");
    // The count before was taken once all cases had been answered, so the single new reply is that
    // of id 95.
    EXPECT_EQ(received(*p.native, "reply").size(), before + 1);

    // A page the window does not trust is refused, naming the option that would allow it.
    p.h->NavigationCommitted("https://remote.example/");
    // This service needs no binding by the test, so the refusal comes from the page's origin and
    // not from a missing method.
    p.send(callText(96, "vexo:window.IsMaximized", "[]"));
    EXPECT_NE(p.result(96).find("PageOptions.TrustedOrigins"), std::string::npos);
    // An untrusted window refuses at once, on the UI thread.
    WindowOptions uo{.Hidden = true};
    uo.Page.Untrusted = true;
    Page u(f, uo);
    // Id 1 is free to use again: replies are searched in this window's messages only. The method
    // is bound, so only the page's setting can refuse it.
    u.send(callText(1, "notes.Touch", "[]"));
    EXPECT_NE(u.result(1).find("PageOptions.Untrusted"), std::string::npos);
  });
  detail::resetRegistry();
}

// Arguments read without a reader give exactly what the reader gives, value or error.
template <typename T>
void expectSameAsReader(std::string_view raw) {
  SCOPED_TRACE(std::string(raw));
  // decodeArg tries plainArg first and falls back to the reader, so a difference can only come
  // from a text the shortcut accepted.
  auto plain = detail::decodeArg<T>(raw, 0);
  auto read = tsgen::detail::readText<T>(raw, {}, false);
  // On a mismatch this leaves the helper, so the branches below never take a value or an error
  // that is not there.
  ASSERT_EQ(plain.has_value(), read.has_value());
  if (read) {
    EXPECT_EQ(*plain, *read);
  } else {
    EXPECT_EQ(plain.error().Message(), detail::invalidArgument(0, read.error()).Message());
  }
}

TEST(ServiceTest, PlainArgumentsReadAsTheReaderReadsThem) {
  // Covers the ends of int64_t and one past its maximum, and 2147483648, one past int32_t, where
  // plainArg gives nothing and the reader words the error. The 30-digit number is cut by length:
  // plainNumberEnd scans at most 25 characters, reaches 25, and returns 0 because that exceeds 24.
  for (std::string_view raw :
       {"0", "-0", "7", "-12", "1.5", "0.1", "-0.30000000000000004", "1234.56", "01", "1.", "-",
        "1e3", "2E-2", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "2147483648", "123456789012345678901234567890", "17976931348623157" "0000000000000000000000.5",
        "null", "true", "\"7\""}) {
    expectSameAsReader<double>(raw);
    expectSameAsReader<float>(raw);
    expectSameAsReader<int64_t>(raw);
    expectSameAsReader<int32_t>(raw);
  }
  // Among the raw bytes, C3 alone is a cut-off UTF-8 sequence and ED A0 80 encodes a surrogate,
  // both invalid, while F0 9F 98 80 is a valid four-byte character. Texts with a backslash go to
  // the reader.
  for (std::string_view raw :
       {R"("")", R"("plain")", R"("Überblick")", R"("日本語のメモ")", R"("a\"b")", R"("tab\tn")",
        R"("\u00e9")", "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xF0\x9F\x98\x80\"", "null", "12",
        R"(["a"])"}) {
    expectSameAsReader<std::string>(raw);
  }
  // The common forms never reach the reader.
  EXPECT_EQ(detail::plainArg<double>("1234.56"), 1234.56);
  EXPECT_EQ(detail::plainArg<int64_t>("-12"), -12);
  EXPECT_EQ(detail::plainArg<std::string>(R"("Überblick")"), "Überblick");
  // An empty result means "let the reader decide", not an error: 1e3 is a valid double, but
  // plainNumberEnd stops after the 1, short of the whole text.
  EXPECT_FALSE(detail::plainArg<double>("1e3"));
  EXPECT_FALSE(detail::plainArg<std::string>(R"("a\nb")"));
}

// The call messages the page script writes are read without the general reader, to the same
// message; every other form (and every fault) is the general reader's, word for word.
TEST(ServiceTest, PlainCallsReadAsTheReaderReadsThem) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  struct row {
    std::string text;
    bool plain;  // read without the general reader
  };
  // The nesting rows mark the depth limit of the plain path: the object and the "a" array add two
  // levels, so nested(62) makes 64 and is taken, while nested(63) makes 65 and is left to the
  // general reader. In a raw literal \xC3 is a backslash, an x and two digits, which is no JSON
  // escape.
  std::vector<row> rows = {
      {R"({"t":"call","id":1,"k":"tok","m":"notes.Join","a":[7,"x"]})", true},
      {R"({"t":"call","id":42,"k":"tok","m":"vexo:window.Close","a":[]})", true},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[-0.5,true,false,null,"Überblick",""]})", true},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[{"name":"x","count":2},[1,2],"a\"b"]})", true},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[1e3, 2 ,"\u00e9"]}  )" "\n", true},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[)" + nested(62) + "]}", true},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[)" + nested(63) + "]}", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[01]})", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[1,]})", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[1}})", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":["\xC3"]})", false},
      // A lone surrogate is refused before either reading.
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":["\ud800"]})", true},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[1]} x)", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[1])", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":null})", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[1],"a":[2]})", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.B","a":[1],"x":0})", false},
      {R"({"id":3,"t":"call","k":"tok","m":"a.B","a":[1]})", false},
      {R"({"t":"call","id":0,"k":"tok","m":"a.B","a":[1]})", false},
      {R"({"t":"call","id":007,"k":"tok","m":"a.B","a":[1]})", false},
      {R"({"t":"call","id":-1,"k":"tok","m":"a.B","a":[1]})", false},
      {R"({"t":"call","id":12345678901234567890,"k":"tok","m":"a.B","a":[1]})", false},
      {R"({"t":"call","id":3,"k":"t\"ok","m":"a.B","a":[1]})", false},
      {R"({"t":"call","id":3,"k":"tok","m":"a.\u0042","a":[1]})", false},
      {R"({"t":"call","id":3,"k":"tok","m":"ä.B","a":[1]})", false},
      {R"({"t":"reply","id":3,"k":"tok","m":"a.B","a":[1]})", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    detail::callMessage plain;
    // The flag tells which path takes the text, not whether the call is valid: "a":null is false
    // here, yet such a call succeeds in CallsAndReplies.
    EXPECT_EQ(detail::plainCall(r.text, plain), r.plain);
    auto fast = detail::decodeCall(r.text);
    auto general = detail::readCall(r.text);
    ASSERT_EQ(fast.has_value(), general.has_value());
    // When both readings fail there is no message to compare, only the error text, which must not
    // reveal which path was tried.
    if (!general) {
      EXPECT_EQ(fast.error().Message(), general.error().Message());
      continue;
    }
    EXPECT_EQ(fast->t, general->t);
    EXPECT_EQ(fast->id, general->id);
    EXPECT_EQ(fast->k, general->k);
    EXPECT_EQ(fast->m, general->m);
    EXPECT_EQ(fast->a, general->a);
  }
}

TEST(ServiceTest, WindowServiceActsOnTheCallingWindow) {
  detail::resetRegistry();
  Fixture f;
  f.Run([&] {
    Page p(f);
    // The message names no window; the call must act on the one whose handler received it.
    p.send(callText(1, "vexo:window.SetTitle", R"(["Notes"])"));
    EXPECT_EQ(p.result(1), "null");
    // Read only after the reply has arrived, when the title is known to be set.
    EXPECT_EQ(p.w->Title(), "Notes");
    p.send(callText(2, "vexo:window.IsMaximized", "[]"));
    EXPECT_EQ(p.result(2), "false");
  });
}

TEST(ServiceTest, PluginServicesBindUnderTheirPluginName) {
  detail::resetRegistry();
  auto notes = std::make_shared<Notes>();
  Fixture f;  // installs the binder
  // An int is not a described service, so use must fail with an error that names the plug-in.
  auto bad = plugin::Process().use({.Name = "bridge-test-bad", .Service = std::any(42)});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            "vexo: plugin bridge-test-bad: cannot bind plugin:bridge-test-bad: its service is not "
            "described with window::Describe");
  // Describe only collects the methods; use does the binding, under "plugin:" and the plug-in's
  // name, which is how the page calls it below.
  ASSERT_TRUE(plugin::Process().use(
      {.Name = "bridge-test", .Service = std::any(Describe("", notes, Method("Touch", &Notes::Touch)))}));
  f.Run([&] {
    Page p(f);
    p.send(callText(1, "plugin:bridge-test.Touch", "[]"));
    EXPECT_EQ(p.result(1), "null");
    // The bound method shares ownership of this same object, so the page's call shows in its
    // counter.
    EXPECT_EQ(notes->touched, 1);
  });
  detail::resetRegistry();
}

TEST(ServiceTest, CallsInFlightAreBounded) {
  detail::resetRegistry();
  // Holds its callers until the test opens it, which keeps a known number of calls in flight.
  struct Slow {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> running = 0;
    void Wait() {
      running++;
      std::unique_lock lock(mu);
      // The predicate lets a call that starts only after the opening return at once, so calls
      // still queued for a pool thread at that moment do not hang.
      cv.wait(lock, [&] { return open; });
    }
  };
  auto slow = std::make_shared<Slow>();
  ASSERT_TRUE(Bind("slow", slow, Method("Wait", &Slow::Wait)));
  Fixture f;
  f.Run([&] {
    Page p(f);
    // Sends 65 calls: the first 64 fill the page's allowance and the last goes over it.
    for (int i = 1; i <= kCallsInFlight + 1; ++i) p.send(callText(i, "slow.Wait", "[]"));
    // Awaited while the gate is still shut, so none of the 64 can have ended and made room.
    EXPECT_NE(p.result(kCallsInFlight + 1).find("too many calls in flight"), std::string::npos);
    {
      // Set under the mutex so that a waiter between testing open and going to sleep cannot miss
      // the notification.
      std::lock_guard lock(slow->mu);
      slow->open = true;
    }
    slow->cv.notify_all();
    // The refused call must not have disturbed the 64 accepted ones.
    for (int i = 1; i <= kCallsInFlight; ++i) EXPECT_EQ(p.result(i), "null");
    // Ended calls give their places back. The gate stays open, so this one returns without
    // waiting.
    p.send(callText(100, "slow.Wait", "[]"));
    EXPECT_EQ(p.result(100), "null");
  });
  detail::resetRegistry();
}

}  // namespace
}  // namespace vexo::window
