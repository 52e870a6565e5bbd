// Channels: values a method streams to the page, flow-controlled by the page's
// acknowledgements so that a fast sender runs at most about 1 MiB ahead of what the page read.
#include "vexo/base/json_writer.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_service.h"

namespace vexo::window {

namespace detail {

namespace {

const base::Error& errChannelClosed = base::NewSentinel("vexo: channel closed");

std::string channelQuote(std::string_view s) {
  std::string out;
  base::json::AppendString(out, s);
  return out;
}

}  // namespace

std::shared_ptr<channel> newChannel(Window& w, const std::shared_ptr<std::stop_source>& pageCtx,
                                    std::stop_token callCtx, std::function<void()> cancel,
                                    int64_t id, std::string token) {
  // The channel is registered before its watch is made, and an early close is applied last, once
  // the watch is in place. That way a stop or close arriving at any point still marks it closed.
  auto c = std::make_shared<channel>();
  c->w = Of(w).self;
  c->id = id;
  c->token = std::move(token);
  c->ctx = callCtx;
  c->cancel = std::move(cancel);
  std::string start = R"({"t":"chan","c":)" + std::to_string(id) + R"(,"k":)" + channelQuote(c->token);
  c->head = start + R"(,"p":)";
  c->ackHead = start + R"(,"a":1,"p":)";
  State& s = Of(w);
  bool closedByPage = false;
  {
    std::lock_guard lock(s.mu);
    // Compared under the state lock: if the page has moved on since the call began, the channel is
    // never registered and starts out closed, so its first send fails.
    if (pageCtx && s.pageCtx == pageCtx) {
      s.channels[id] = c;
      if (auto it = s.closedEarly.find(id); it != s.closedEarly.end() && it->second == c->token) {
        s.closedEarly.erase(it);
        closedByPage = true;
      }
    } else {
      c->closed = true;
    }
  }
  std::weak_ptr<channel> weak = c;
  // If the call has already been stopped, the constructor runs the callback at once on this
  // thread. It takes the channel lock, so that lock must not be held here.
  auto watch = std::make_unique<std::stop_callback<std::function<void()>>>(
      callCtx, std::function<void()>([weak] {
        if (auto ch = weak.lock()) closeChannel(*ch, closeReason::ended);
      }));
  {
    std::unique_lock lock(c->mu);
    if (!c->closed) {
      c->stop = std::move(watch);
    }
  }
  // An unused watch goes here, outside the channel lock.
  watch.reset();
  if (closedByPage) closeChannel(*c, closeReason::page);
  return c;
}

base::Result<> channelSend(channel& c, std::string value) {
  bool ui = OnLoopThread();
  std::unique_lock lock(c.mu);
  // The limit is tested before the new value is counted, so a sender can overshoot by one message.
  // The loop thread skips the wait, since blocking it would stall the loop, and may go far past
  // the limit.
  while (!c.closed && !ui && c.sent - c.taken >= kUnackedMax && !c.ctx.stop_requested()) {
    c.cond.wait(lock);
  }
  if (c.closed || c.ctx.stop_requested()) return base::Fail(errChannelClosed);
  auto w = c.w.lock();
  if (!w) return base::Fail(errChannelClosed);
  c.seq++;
  c.sent += static_cast<int64_t>(c.head.size() + value.size() + 2);
  bool ask = false;
  if (c.sent - c.asked >= kAckEvery) {
    c.asked = c.sent;
    // Pairs the value's number with the byte total so far, so an acknowledgement by number can be
    // turned back into bytes.
    c.asks.push_back({c.seq, c.sent});
    ask = true;
  }
  // Under the channel lock, so that the messages of one channel keep their order.
  enqueue(*w, false, ask ? c.ackHead : c.head, std::move(value), "}");
  return {};
}

void ackChannel(channel& c, int64_t n) {
  {
    std::lock_guard lock(c.mu);
    // With asks {60, 65000} and {120, 130000}, n = 119 sets taken to 65000 and leaves the second
    // ask waiting. A repeated or older n pops nothing.
    while (!c.asks.empty() && c.asks.front().seq <= n) {
      c.taken = c.asks.front().sent;
      c.asks.pop_front();
    }
  }
  c.cond.notify_all();
}

void closeChannel(channel& c, closeReason why) {
  std::unique_ptr<std::stop_callback<std::function<void()>>> watch;
  {
    std::unique_lock lock(c.mu);
    if (why == closeReason::page && c.cancel) {
      // Cancelling closes the call's other channels through their watches, which take their
      // own locks only.
      auto cancel = c.cancel;
      lock.unlock();
      cancel();
      lock.lock();
    }
    // The first close wins, so the end message goes out at most once. After a page close, the
    // watch fired by cancel has usually closed the channel by now.
    if (c.closed) return;
    c.closed = true;
    if (why == closeReason::application) {
      if (auto w = c.w.lock()) {
        // Cuts the 5 characters of ,"p": off the head, giving for example
        // {"t":"chan","c":1,"k":"tok","end":true}.
        enqueue(*w, false, c.head.substr(0, c.head.size() - 5) + R"(,"end":true})", "", "");
      }
    }
    // A watch that fired is running this very close: it is destroyed with the channel.
    if (why != closeReason::ended) watch = std::move(c.stop);
  }
  c.cond.notify_all();
  // Destroying a stop callback waits for a run on another thread, and that run needs the channel
  // lock, so this happens after unlocking.
  watch.reset();
  if (auto w = c.w.lock()) {
    State& s = Of(*w);
    std::lock_guard lock(s.mu);
    // The id may be registered to a different channel, or this one may never have been registered,
    // so the pointer is compared too.
    if (auto it = s.channels.find(c.id); it != s.channels.end() && it->second.get() == &c) {
      s.channels.erase(it);
    }
  }
}

void channelClose(channel& c) { closeChannel(c, closeReason::application); }

std::shared_ptr<channel> findChannel(Window& w, int64_t id, const std::string& token) {
  State& s = Of(w);
  std::lock_guard lock(s.mu);
  auto it = s.channels.find(id);
  if (it == s.channels.end() || it->second->token != token) return nullptr;
  return it->second;
}

void pageClosedChannel(Window& w, int64_t id, const std::string& token) {
  State& s = Of(w);
  std::shared_ptr<channel> c;
  {
    std::lock_guard lock(s.mu);
    if (auto it = s.channels.find(id); it != s.channels.end()) {
      c = it->second;
    } else if (s.closedEarly.size() < kClosedEarlyMax || s.closedEarly.contains(id)) {
      // Remembered until newChannel makes a channel with this id and token. Once the table is
      // full, only ids already in it are updated.
      s.closedEarly[id] = token;
      return;
    } else {
      return;
    }
  }
  // Called without the state lock, which closeChannel takes itself.
  if (c->token == token) closeChannel(*c, closeReason::page);
}

}  // namespace detail

}  // namespace vexo::window
