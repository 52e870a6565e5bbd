#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/page.h"
#include "vexo/window/internal_service.h"
#include "vexo/window/service.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using testing::Fixture;

// A method that streams count values of about 1 KB and remembers how its sending ended.
struct Feed {
  int count = 2000;
  std::atomic<int> sent = 0;
  std::string failure;
  std::atomic<bool> ended = false, ctxDone = false;
  void reset() {
    sent = 0;
    failure.clear();
    ended = false;
    ctxDone = false;
  }
  void Stream(const CallContext& ctx, Channel<std::string> out) {
    for (int i = 0; i < count; ++i) {
      std::string v = fmt::format("{:04}", i) + std::string(1018, 'x');
      if (auto r = out.Send(v); !r) {
        failure = r.error().Message();
        break;
      }
      sent++;
    }
    ctxDone = ctx.Done();
    ended = true;
  }
};

// The page's side: every message the window evaluated, in order, read once.
struct FakePage {
  Fixture& f;
  std::shared_ptr<Window> w;
  std::shared_ptr<headless::Window> native;
  std::shared_ptr<platform::WindowHandler> h;
  std::vector<base::json::Value> messages;

  explicit FakePage(Fixture& f) : f(f) {
    w = NewWindow({.Hidden = true});
    native = f.Native(w);
    h = native->Handler();
    w->Page()->LoadHTML("<p/>", "");
    h->NavigationCommitted("about:blank");
    native->Evaluated.clear();
  }
  void send(const std::string& m) { h->Message(detail::Of(*w).secret + m); }
  void pump() {
    f.backend->Drain();
    for (auto& m : testing::pageMessages(native->Evaluated)) messages.push_back(std::move(m));
    native->Evaluated.clear();
  }
  // Pumps until pred holds or nothing new arrived for a while (a sender that waits).
  template <typename F>
  bool settle(F pred, int quietMs = 60) {
    size_t last = messages.size();
    int quiet = 0;
    for (int i = 0; i < 10000 && quiet < quietMs; ++i) {
      pump();
      if (pred()) return true;
      quiet = messages.size() == last ? quiet + 1 : 0;
      last = messages.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
  bool has(std::string_view t) {
    for (auto& m : messages) {
      if (m.Find("t")->Text() == t) return true;
    }
    return false;
  }
};

std::string text(const base::json::Value& m, std::string_view key) {
  auto* v = m.Find(key);
  return v ? std::string(v->Text()) : "";
}

TEST(ChannelTest, StreamsInOrderAndWaitsForThePage) {
  detail::resetRegistry();
  auto feed = std::make_shared<Feed>();
  ASSERT_TRUE(Bind("feed", feed, Method("Stream", &Feed::Stream)));
  Fixture f;
  f.Run([&] {
    FakePage p(f);
    p.send(R"({"t":"call","id":1,"k":"tok","m":"feed.Stream","a":[1]})");
    const std::string head = R"({"t":"chan","c":1,"k":"tok","p":)";
    int64_t counted = 0, sinceAsk = 0, acked = 0, maxUnacked = 0;
    std::optional<int64_t> askedAt;
    int next = 0;
    size_t read = 0;
    bool ended = false, replied = false, endBeforeReply = false;
    int asks = 0;
    while (!replied) {
      // The page reads slowly: it acknowledges only once the sender had to wait.
      p.settle([] { return false; });
      if (p.messages.size() == read) {
        ADD_FAILURE() << "the stream stalled after " << next << " values";
        break;
      }
      std::optional<int64_t> ackUpTo;
      for (; read < p.messages.size(); ++read) {
        auto& m = p.messages[read];
        std::string t = text(m, "t");
        if (t == "reply") {
          replied = true;
          endBeforeReply = ended;
          EXPECT_EQ(*base::json::Marshal(m), R"({"t":"reply","id":1,"k":"tok","ok":true,"v":null})");
          continue;
        }
        ASSERT_EQ(t, "chan");
        if (m.Find("end")) {
          ended = true;
          continue;
        }
        std::string v(m.Find("p")->Text());
        EXPECT_EQ(v.substr(0, 4), fmt::format("{:04}", next));
        ++next;
        int64_t size = static_cast<int64_t>(head.size() + v.size() + 2 + 2);
        counted += size;
        sinceAsk += size;
        maxUnacked = std::max(maxUnacked, counted - acked);
        bool asked = m.Find("a") != nullptr;
        EXPECT_EQ(asked, sinceAsk >= detail::kAckEvery) << "value " << next;
        if (asked) {
          sinceAsk = 0;
          ++asks;
          ackUpTo = next;
          askedAt = counted;
        }
      }
      if (ackUpTo) {
        p.send(R"({"t":"chan-ack","c":1,"k":"tok","n":)" + std::to_string(*ackUpTo) + "}");
        acked = *askedAt;
      }
    }
    EXPECT_EQ(next, 2000);
    EXPECT_TRUE(endBeforeReply);
    EXPECT_EQ(asks, static_cast<int>(counted / detail::kAckEvery));
    // At most 1 MiB and one message ahead of the page.
    EXPECT_LE(maxUnacked, detail::kUnackedMax + 1100);
    EXPECT_GE(maxUnacked, detail::kUnackedMax);
    EXPECT_TRUE(feed->failure.empty()) << feed->failure;
    EXPECT_TRUE(detail::Of(*p.w).channels.empty());
  });
  detail::resetRegistry();
}

TEST(ChannelTest, EndsFromEitherSide) {
  detail::resetRegistry();
  auto feed = std::make_shared<Feed>();
  ASSERT_TRUE(Bind("feed", feed, Method("Stream", &Feed::Stream)));
  Fixture f;
  f.Run([&] {
    // The page closes the channel while the sender waits: Send fails, the call's context ends.
    {
      FakePage p(f);
      p.send(R"({"t":"call","id":1,"k":"tok","m":"feed.Stream","a":[1]})");
      p.settle([] { return false; });
      EXPECT_FALSE(feed->ended);
      p.send(R"({"t":"chan-close","c":1,"k":"wrong"})");  // another page's token: nothing
      p.settle([&] { return feed->ended.load(); }, 20);
      EXPECT_FALSE(feed->ended);
      p.send(R"({"t":"chan-close","c":1,"k":"tok"})");
      EXPECT_TRUE(p.settle([&] { return p.has("reply"); }));
      EXPECT_EQ(feed->failure, "vexo: channel closed");
      EXPECT_TRUE(feed->ctxDone);
      // Closed by the page: no end message goes back.
      for (auto& m : p.messages) EXPECT_EQ(m.Find("end"), nullptr);
    }
    // A close that arrives before the call made its channel closes it right after.
    {
      feed->reset();
      FakePage p(f);
      p.send(R"({"t":"chan-close","c":5,"k":"tok"})");
      p.send(R"({"t":"call","id":2,"k":"tok","m":"feed.Stream","a":[5]})");
      EXPECT_TRUE(p.settle([&] { return p.has("reply"); }));
      EXPECT_EQ(feed->sent, 0);
      EXPECT_EQ(feed->failure, "vexo: channel closed");
    }
    // Navigating away mid-stream ends the channel and releases the waiting sender.
    {
      feed->reset();
      FakePage p(f);
      p.send(R"({"t":"call","id":3,"k":"tok","m":"feed.Stream","a":[1]})");
      p.settle([] { return false; });
      EXPECT_FALSE(feed->ended);
      p.h->NavigationCommitted("about:blank");
      EXPECT_TRUE(p.settle([&] { return feed->ended.load(); }));
      EXPECT_EQ(feed->failure, "vexo: channel closed");
      EXPECT_TRUE(detail::Of(*p.w).channels.empty());
    }
    // A channel argument that is no id.
    {
      FakePage p(f);
      p.send(R"({"t":"call","id":4,"k":"tok","m":"feed.Stream","a":["x"]})");
      EXPECT_TRUE(p.settle([&] { return p.has("reply"); }));
      EXPECT_EQ(text(p.messages.back(), "e"), "invalid argument 1: not a Channel");
    }
  });
  detail::resetRegistry();
}

TEST(ChannelTest, SendingOnTheUIThreadNeverWaits) {
  Fixture f;
  f.Run([&] {
    FakePage p(f);
    auto& s = detail::Of(*p.w);
    std::shared_ptr<std::stop_source> ctx;
    {
      std::lock_guard lock(s.mu);
      ctx = s.pageCtx;
    }
    std::stop_source call;
    auto c = detail::newChannel(*p.w, ctx, call.get_token(), [&] { call.request_stop(); }, 7, "tok");
    std::string v(4000, 'y');
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(detail::channelSend(*c, v)) << i;
    EXPECT_GT(c->sent - c->taken, detail::kUnackedMax);
    // The page's context has moved on: a channel made for the old one is closed at once.
    p.h->NavigationCommitted("about:blank");
    auto stale = detail::newChannel(*p.w, ctx, call.get_token(), [] {}, 8, "tok");
    EXPECT_FALSE(detail::channelSend(*stale, "1"));
  });
}

}  // namespace
}  // namespace vexo::window
