/*
 * Runs a Node child process that drives a real browser and joins its page to a headless window, so
 * that tests exercise both ends. Browser owns the process and talks to it over two pipes in lines
 * of JSON: a command with an id waits for the line bearing that id, while events queue in lines_
 * until taken. PageHost sits on top and moves traffic both ways: the scripts the window evaluated
 * go to the page, and the page's posts go to the window's handler. Nothing moves by itself, as
 * there is no reader thread: pipes are read inside Request, TakeEvents and the start-up loop, so a
 * test has to keep calling Pump, Until or a command.
 */
#include "vexo/internal/pageharness/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "vexo/base/base64.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/window.h"
#include "vexo/internal/schemehost/schemehost.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/page.h"
#include "vexo/window/window.h"

namespace vexo::pageharness {
namespace {

using base::json::Member;
using base::json::Value;
using Clock = std::chrono::steady_clock;

// Returns the first PATH entry holding an executable of that name, or an empty string. Empty
// entries are skipped rather than taken as the current directory.
std::string onPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string_view rest = path;
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    auto file = std::filesystem::path(dir) / name;
    if (!dir.empty() && access(file.c_str(), X_OK) == 0) return file.string();
  }
  return "";
}

// A member that is absent or not a string reads as "", so callers can compare it without checking
// first.
std::string text(const Value& v, std::string_view key) {
  auto* m = v.Find(key);
  return m && m->IsString() ? std::string(m->Text()) : "";
}

Value object(std::vector<Member> members) { return Value(std::move(members)); }

}  // namespace

// The start runs once, in the initialiser of a static. A failure is therefore final too: later
// calls get null and the same reason without another try.
Browser* Browser::Shared(std::string* why) {
  static std::string failure;
  static std::unique_ptr<Browser> shared = []() -> std::unique_ptr<Browser> {
    std::string dir = VEXO_PAGE_HARNESS_DIR;
    std::string node = onPath("node");
    if (node.empty()) {
      failure = "node is not installed (tools/deps.sh)";
      return nullptr;
    }
    if (onPath("chromium").empty() && !std::getenv("VEXO_CHROMIUM")) {
      failure = "chromium is not installed (tools/deps.sh installs Debian's chromium)";
      return nullptr;
    }
    if (!std::filesystem::exists(dir + "/node_modules/playwright-core/package.json")) {
      failure = "the npm packages of tools/page-harness are not installed (tools/deps.sh)";
      return nullptr;
    }
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the pipes' original descriptors out of the new program; the copies dup2
    // makes lack that flag and survive as its stdin and stdout. Otherwise the child would hold the
    // write end of its own stdin and not see it end.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
      failure = "no pipes";
      return nullptr;
    }
    std::string script = dir + "/harness.mjs";
    pid_t pid = fork();
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      execl(node.c_str(), "node", script.c_str(), static_cast<char*>(nullptr));
      // Reached when exec failed. _exit skips the exit handlers and stdio buffers copied from the
      // parent, which then sees the pipe end.
      _exit(127);
    }
    // The parent gives up the child's ends; while it held a write end of fromChild itself, a dead
    // child would not show as end of file.
    close(toChild[0]);
    close(fromChild[1]);
    // A harness that died must not kill the test with SIGPIPE; its failure is an error.
    signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<Browser> b(new Browser());
    b->pid_ = pid;
    b->in_ = toChild[1];
    b->out_ = fromChild[0];
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      if (!b->readLines(100)) break;
      for (auto it = b->lines_.begin(); it != b->lines_.end(); ++it) {
        std::string ev = text(*it, "ev");
        if (ev == "ready") {
          b->lines_.erase(it);
          return b;
        }
        if (ev == "fatal") {
          failure = "the page harness did not start: " + text(*it, "text");
          // Returning null here destroys b, and its destructor ends and reaps the child.
          return nullptr;
        }
      }
    }
    failure = "the page harness did not start (tools/page-harness/harness.mjs)";
    return nullptr;
  }();
  if (!shared && why) *why = failure;
  return shared.get();
}

Browser::~Browser() {
  if (in_ >= 0) {
    write("quit", 0, {});
    close(in_);
  }
  if (pid_ > 0) {
    // Up to 100 polls of 20 ms, about two seconds, for the child to leave by itself.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, WNOHANG);
  }
  if (out_ >= 0) close(out_);
}

// Reads whole lines for up to waitMs; false once the harness has gone.
bool Browser::readLines(int waitMs) {
  pollfd p{.fd = out_, .events = POLLIN, .revents = 0};
  auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    // Clamped at 0 because a negative timeout makes poll wait without limit. A waitMs of 0 thus
    // still picks up what has already arrived.
    int n = poll(&p, 1, std::max(left, 0));
    if (n <= 0) return true;
    char buf[65536];
    ssize_t got = read(out_, buf, sizeof buf);
    if (got <= 0) return false;
    buffer_.append(buf, static_cast<size_t>(got));
    size_t start = 0;
    // A read may end in the middle of a line. With "A\nB" in the buffer, A is parsed and the erase
    // below leaves B for the next read to complete.
    for (size_t nl; (nl = buffer_.find('\n', start)) != std::string::npos; start = nl + 1) {
      auto v = base::json::Parse(std::string_view(buffer_).substr(start, nl - start));
      if (!v) continue;
      if (text(*v, "ev") == "log") {
        log_ += text(*v, "text") + "\n";
        continue;
      }
      // The handler runs in the middle of this scan, so it must not call Request or TakeEvents: a
      // nested read would change buffer_ while start still points into it. Answer is fine, since
      // it just writes.
      if (text(*v, "ev") == "request" && onRequest_) {
        onRequest_(*v);
        continue;
      }
      lines_.push_back(std::move(*v));
    }
    buffer_.erase(0, start);
    // Log lines and handled requests are not queued, so a batch of nothing else keeps the loop
    // polling until the deadline.
    if (!lines_.empty()) return true;
  }
}

// Puts id and cmd in front of the arguments, as in {"id":7,"cmd":"goto","url":...}. An id of 0
// means no answer is wanted and is left out; nextID_ starts at 1, so it cannot clash.
void Browser::write(std::string_view cmd, int64_t id, std::vector<Member> args) {
  args.insert(args.begin(), Member{"cmd", Value(std::string(cmd))});
  if (id) args.insert(args.begin(), Member{"id", Value::Number(std::to_string(id))});
  auto line = base::json::Marshal(object(std::move(args)));
  if (!line) return;
  *line += '\n';
  std::string_view rest = *line;
  while (!rest.empty()) {
    // A pipe may take part of a long line, so the rest is written in further rounds.
    ssize_t n = ::write(in_, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

base::Result<Value> Browser::Request(std::string_view cmd, std::vector<Member> args,
                                     int timeoutMs) {
  int64_t id = nextID_++;
  write(cmd, id, std::move(args));
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
      auto* got = it->Find("id");
      // An event has no id and an unreadable one counts as 0; neither matches, and both stay
      // queued.
      if (!got || got->Int64().value_or(0) != id) continue;
      Value line = std::move(*it);
      lines_.erase(it);
      if (auto* ok = line.Find("ok"); ok && ok->IsBool() && ok->Bool().value_or(false)) {
        auto* v = line.Find("value");
        return v ? *v : Value();
      }
      return base::Fail(base::Errorf("page harness: {}: {}", cmd, text(line, "error")));
    }
    // Checked after the scan, so an answer already queued still counts when the time is up.
    if (Clock::now() > deadline) return base::Fail(base::Errorf("page harness: {}: no answer", cmd));
    if (!readLines(50)) return base::Fail(base::Errorf("page harness: {}: the harness has gone", cmd));
  }
}

void Browser::Send(std::string_view cmd, std::vector<Member> args) { write(cmd, 0, std::move(args)); }

std::vector<Value> Browser::TakeEvents(int waitMs) {
  // Waits when nothing is queued. With lines queued, a waitMs of 0 adds what is ready in the pipe,
  // and a larger one returns the queued events without reading.
  if (lines_.empty() || waitMs == 0) readLines(lines_.empty() ? waitMs : 0);
  std::vector<Value> out;
  for (auto it = lines_.begin(); it != lines_.end();) {
    // Lines without "ev" are answers and stay for the Request with their id.
    if (it->Find("ev")) {
      out.push_back(std::move(*it));
      it = lines_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

base::Result<> Browser::Route(const std::string& url, const std::string& body, const std::string& type) {
  TRY(Request("route", {{"url", Value(url)}, {"body", Value(body)}, {"type", Value(type)}}));
  return {};
}

void Browser::Answer(const Value& rid, int status, const std::vector<std::pair<std::string, std::string>>& headers,
                     std::string_view body, bool more) {
  // Pairs, not an object: a name may repeat (Vary, Set-Cookie).
  std::vector<Value> hs;
  for (auto& [k, v] : headers) hs.emplace_back(std::vector<Value>{Value(k), Value(v)});
  // Sent without waiting, because this may run from the request handler inside readLines. Base64
  // carries bodies that are not valid text through JSON.
  Send("respond", {{"rid", rid},
                   {"status", Value::Number(std::to_string(status))},
                   {"headers", Value(std::move(hs))},
                   {"body64", Value(base::Base64Encode(body))},
                   {"more", Value(more)}});
}

// w needs a headless native window by now, as the cast's result is used at once. The browser holds
// one request handler, so a second PageHost takes over the first one's requests, and destroying
// either clears it.
PageHost::PageHost(Browser& browser, headless::Backend& backend, std::shared_ptr<window::Window> w)
    : browser_(browser), backend_(backend), w_(std::move(w)) {
  native_ = std::dynamic_pointer_cast<headless::Window>(window::NativeOrNil(w_));
  handler_ = native_->Handler();
  secret_ = window::testing::PageSecret(*w_);
  browser_.SetRequestHandler([this](const Value& e) { respond(e); });
  // The window's evaluations with a result (Eval, FindInPage) run in the browser.
  native_->AsyncResult = [this](const std::string& script) -> base::Result<std::string> {
    // Earlier scripts must reach the page first. The script being evaluated is the last in
    // Evaluated and runs through the request below, so it is skipped here and counted as relayed.
    // With relayed_ 3 and five scripts, index 3 is sent and relayed_ ends at 5.
    relayScripts(true);
    ++relayed_;
    auto v = TRY(browser_.Request("eval", {{"script", Value("(async () => JSON.stringify(await " + script + "))()")}}));
    // JSON.stringify gives no string for undefined, which becomes JSON null.
    if (!v.IsString()) return std::string("null");
    return std::string(v.Text());
  };
}

PageHost::~PageHost() {
  // Both callbacks capture this, while the browser and the native window can outlive it.
  browser_.SetRequestHandler(nullptr);
  if (native_) native_->AsyncResult = nullptr;
}

void PageHost::relayScripts(bool exceptLast) {
  auto& scripts = native_->Evaluated;
  size_t end = scripts.size() - (exceptLast && !scripts.empty() ? 1 : 0);
  for (; relayed_ < end; ++relayed_) browser_.Send("run", {{"script", Value(scripts[relayed_])}});
}

void PageHost::handle(const Value& e) {
  std::string ev = text(e, "ev");
  if (ev == "nav") {
    // As the back end does, the toolkit sees application-scheme pages in their own form.
    handler_->NavigationCommitted(schemehost::AppURL(text(e, "url"), window::detail::isAppScheme));
  } else if (ev == "load") {
    ++Loads;
  } else if (ev == "post") {
    std::string t = text(e, "text");
    Post p{.Text = t};
    if (t.starts_with(secret_)) p.Text = t.substr(secret_.size());
    // Text that is not JSON leaves Message at its default and stays readable in Text.
    if (auto m = base::json::Parse(p.Text)) p.Message = std::move(*m);
    if (auto* files = e.Find("files"); files && files->IsArray()) {
      for (auto& f : files->Elements()) p.Files.emplace_back(f.Text());
    }
    // The fake host hands the dropped files over as the platform page would.
    if (!p.Files.empty()) native_->SetDroppedFiles(p.Files);
    Posts.push_back(std::move(p));
    // The window gets the text as posted, secret included; the stripped copy is for Posts.
    handler_->Message(t);
  }
}

void PageHost::respond(const Value& e) {
  // Runs while the browser's lines are being read. The event lasts for this call, so a Later
  // response has to copy its rid.
  Response r = OnRequest ? OnRequest(e) : Response{.Status = 404};
  if (!r.Later) browser_.Answer(*e.Find("rid"), r.Status, r.Headers, r.Body, false);
}

// The back end is drained before scripts are relayed, since its tasks may evaluate more, and after
// each event, so that one message's work is done before the next arrives. The last two steps send
// replies out before returning.
void PageHost::Pump(int waitMs) {
  backend_.Drain();
  relayScripts(false);
  for (auto& e : browser_.TakeEvents(waitMs)) {
    handle(e);
    backend_.Drain();
  }
  backend_.Drain();
  relayScripts(false);
}

bool PageHost::Until(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    Pump(5);
  }
  return true;
}

base::Result<> PageHost::Open(const std::string& url, const std::vector<std::string>& before) {
  // The window loads first, and its document-start scripts are read afterwards.
  TRY(w_->Page()->LoadURL(url));
  std::vector<Value> scripts;
  for (auto& s : before) scripts.emplace_back(s);
  for (auto& s : native_->UserScripts()) {
    // Document-start scripts of the browser run in every frame; the window's main-frame ones
    // keep to the main frame.
    scripts.emplace_back(s.AllFrames ? s.Source : "if (window === window.top) {\n" + s.Source + "\n}");
  }
  TRY(browser_.Request("open", {{"url", Value(url)}, {"scripts", Value(std::move(scripts))}}));
  // Navigation and load events that came in while the command waited are still queued; this hands
  // them to the window.
  Pump(0);
  return {};
}

base::Result<> PageHost::OpenServed(const std::string& appURL, int timeoutMs) {
  TRY(w_->Page()->LoadURL(appURL));
  std::string url = schemehost::WebURL(appURL, window::detail::isAppScheme);
  std::vector<Value> scripts;
  for (auto& s : native_->UserScripts()) {
    scripts.emplace_back(s.AllFrames ? s.Source : "if (window === window.top) {\n" + s.Source + "\n}");
  }
  // Taken before the start command, so a load that arrives early still counts: with Loads at 2,
  // the wait ends at 3.
  int before = Loads;
  TRY(browser_.Request("start", {{"url", Value(url)}, {"scripts", Value(std::move(scripts))}}));
  // Pumping keeps the back end running during the load, so answers it produces Later can still go
  // out.
  if (!Until([&] { return Loads > before; }, timeoutMs)) {
    return base::Fail(base::Errorf("page harness: {} did not load; page log:\n{}", url, browser_.Log()));
  }
  return {};
}

base::Result<> PageHost::Goto(const std::string& url) {
  TRY(browser_.Request("goto", {{"url", Value(url)}}));
  Pump(0);
  return {};
}

base::Result<Value> PageHost::Eval(const std::string& expression) {
  Pump(0);
  return browser_.Request("eval", {{"script", Value(expression)}});
}

base::Result<Value> PageHost::Await(const std::string& expression, int timeoutMs) {
  std::string slot = std::to_string(nextSlot_++);
  // Each call has its own slot number, so awaits do not mix. The line break before the bracket
  // keeps a trailing // comment in the expression from swallowing it.
  TRY(Eval("__harnessAwait(" + slot + ", () => (" + expression + "\n))"));
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The promise may depend on a reply from the window, which gets to the page through this
    // relay. A null slot means not settled yet.
    Pump(2);
    auto v = TRY(Eval("__harnessSlot(" + slot + ")"));
    if (!v.IsNull()) return v;
    if (Clock::now() > deadline) {
      return base::Fail(base::Errorf("page harness: {} did not settle; page log:\n{}", expression, browser_.Log()));
    }
  }
}

base::Result<> PageHost::Input(std::vector<Value> steps) {
  Pump(0);
  TRY(browser_.Request("input", {{"steps", Value(std::move(steps))}}));
  return {};
}

bool PageHost::CallsAnswered() const {
  for (const Post& p : Posts) {
    const Value& m = p.Message;
    if (!m.IsObject() || text(m, "t") != "call" || !m.Find("id")) continue;
    // Matched as text, so it has to follow the window's own member order and spacing: id 4 with k
    // "a" looks for {"t":"reply","id":4,"k":"a", in the evaluated scripts. A match shows that the
    // window replied, not that the page has received it.
    std::string reply = R"({"t":"reply","id":)" + base::json::Marshal(*m.Find("id")).value_or("") +
                        R"(,"k":)" + base::json::Marshal(Value(text(m, "k"))).value_or("") + ",";
    bool found = false;
    for (const std::string& script : native_->Evaluated) {
      if (script.find(reply) != std::string::npos) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// Gives one entry per post, so entry i belongs to Posts[from + i]; a from past the end gives an
// empty list.
std::vector<std::string> PageHost::Kinds(size_t from) const {
  std::vector<std::string> out;
  for (size_t i = from; i < Posts.size(); ++i) out.push_back(text(Posts[i].Message, "t"));
  return out;
}

}  // namespace vexo::pageharness
