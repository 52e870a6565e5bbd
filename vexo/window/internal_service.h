// The page half of calls and channels inside the window package: dispatch, replies and the
// flow-controlled channels of a page.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/json.h"
#include "vexo/window/internal.h"
#include "vexo/window/service.h"

namespace vexo::window::detail {

// Message JSON from a page: at most 64 MiB, nested at most 64 deep.
inline constexpr base::json::Limits kMessageLimits{.maxBytes = size_t{64} << 20, .maxDepth = 64};

// Flow control: an acknowledgement is asked for every 512 KiB; a sender off the UI thread waits
// while 1 MiB is unacknowledged.
inline constexpr int64_t kAckEvery = 524'288;
inline constexpr int64_t kUnackedMax = 1'048'576;
// Closes the page made before the call that makes the channel arrived.
inline constexpr size_t kClosedEarlyMax = 1024;

enum class closeReason { application = 0, page = 1, ended = 2 };

struct channelAsk {
  int64_t seq = 0, sent = 0;
};

struct channel {
  std::weak_ptr<Window> w;
  int64_t id = 0;
  std::string token;
  std::stop_token ctx;
  std::function<void()> cancel;
  std::string head, ackHead;

  std::mutex mu;
  std::condition_variable cond;
  bool closed = false;
  std::unique_ptr<std::stop_callback<std::function<void()>>> stop;
  int64_t seq = 0, sent = 0, taken = 0, asked = 0;
  std::deque<channelAsk> asks;
};

// A channel of a call: entered in the window's open channels while pageCtx is still the
// window's page, else made closed.
std::shared_ptr<channel> newChannel(Window& w, const std::shared_ptr<std::stop_source>& pageCtx,
                                    std::stop_token callCtx, std::function<void()> cancel,
                                    int64_t id, std::string token);
void closeChannel(channel& c, closeReason why);
void ackChannel(channel& c, int64_t n);
// The page's chan-close and chan-ack.
void pageClosedChannel(Window& w, int64_t id, const std::string& token);
std::shared_ptr<channel> findChannel(Window& w, int64_t id, const std::string& token);

// A reply: its head appended to out; its value and tail follow (views into r and constants).
struct replyRest {
  std::string_view value, tail;
};
replyRest appendReplyHead(std::string& out, int64_t id, const std::string& token,
                          const base::Result<std::string>& r);

// The call message: "t", "id", "k", "m" and each argument of "a" as its JSON text, a view
// into the message.
struct callMessage {
  std::string t;
  int64_t id = 0;
  std::string k, m;
  std::vector<std::string_view> a;
};
base::Result<callMessage> decodeCall(std::string_view text);
// The general reading of decodeCall; and the form the page script writes read into c without
// the general reader (false for any other form, or a fault, which the general reading words).
base::Result<callMessage> readCall(std::string_view text);
bool plainCall(std::string_view text, callMessage& c);

// Dispatch of one call message (the text after the secret).
void handleCall(const std::shared_ptr<Window>& w, const std::shared_ptr<std::stop_source>& pageCtx,
                std::string_view text, bool trusted);
// From handleMessage: inline for an untrusted window, else on the call pool.
void startCall(Window& w, std::string_view text);

void registerWindowService();
// Binds "vexo:window" and installs the plug-in binder, once per process.
void installServices();

}  // namespace vexo::window::detail
