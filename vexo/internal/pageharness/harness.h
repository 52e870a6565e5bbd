// Pages in a real browser against a window of the headless back end, for tests: the program
// starts tools/page-harness/harness.mjs (Node, playwright-core, Debian's chromium) and relays
// both ways, so that the page runs the bridge script the window really hands its platform page
// and the window's C++ side (messages, calls, replies, channels) is the product's.
//
// Adding to it: a page is a Route (or a host prefix answered by OnRequest); a browser command
// is a case in harness.mjs's command table, reached here through Request.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/json.h"
#include "vexo/base/error.h"

namespace vexo::headless {
class Backend;
class Window;
}  // namespace vexo::headless
namespace vexo::platform {
class WindowHandler;
}
namespace vexo::window {
class Window;
}

namespace vexo::pageharness {

// The browser of this test program, started on first use and kept until the program exits.
class Browser {
 public:
  // Null, with the reason in why, where node, chromium or the harness's npm packages are
  // missing or the browser would not start.
  static Browser* Shared(std::string* why);
  ~Browser();

  // Sends a command ({"cmd": cmd} and args) and waits for its answer's value; events that
  // arrive meanwhile are kept for TakeEvents.
  base::Result<base::json::Value> Request(std::string_view cmd,
                                          std::vector<base::json::Member> args = {},
                                          int timeoutMs = 30000);
  // A command without an answer.
  void Send(std::string_view cmd, std::vector<base::json::Member> args = {});
  // The events kept so far and those that arrive within waitMs (0: only those already read).
  std::vector<base::json::Value> TakeEvents(int waitMs);

  // Serves body at url (no query, no fragment).
  base::Result<> Route(const std::string& url, const std::string& body,
                       const std::string& type = "text/html; charset=utf-8");

  // Answers the page's requests under a host prefix as they arrive, also while a command
  // waits (a page's load waits for its document).
  void SetRequestHandler(std::function<void(const base::json::Value& request)> fn) {
    onRequest_ = std::move(fn);
  }

  // One part of the answer to the page's request rid (its request event's "rid"): the first
  // part's status and headers are the answer's; more: further parts follow, and the page reads
  // each as it comes. The browser outlives every page, so a late part only goes nowhere.
  void Answer(const base::json::Value& rid, int status,
              const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body,
              bool more);

  // The console and error lines of the pages so far, for failure messages.
  std::string Log() const { return log_; }

 private:
  Browser() = default;
  bool readLines(int waitMs);
  void write(std::string_view cmd, int64_t id, std::vector<base::json::Member> args);

  int pid_ = -1;
  int in_ = -1, out_ = -1;
  int64_t nextID_ = 1;
  std::string buffer_;
  std::deque<base::json::Value> lines_;
  std::string log_;
  std::function<void(const base::json::Value&)> onRequest_;
};

// One window whose platform page is the browser's page. UI thread only.
class PageHost {
 public:
  PageHost(Browser& browser, headless::Backend& backend, std::shared_ptr<window::Window> w);
  ~PageHost();

  // The application loads url in the window and the browser loads it with the document-start
  // scripts the window handed its platform page, after the scripts before (a page's own code
  // that would run first). Relays until the page has loaded.
  base::Result<> Open(const std::string& url, const std::vector<std::string>& before = {});
  // The page itself navigates to url.
  base::Result<> Goto(const std::string& url);
  // As Open, for a page whose requests OnRequest answers: the application loads appURL, the
  // browser its web form; relays until the page has loaded.
  base::Result<> OpenServed(const std::string& appURL, int timeoutMs = 20000);
  // Main-frame loads so far.
  int Loads = 0;

  // Relays for waitMs: the page's posts to the window, the window's scripts to the page.
  void Pump(int waitMs = 5);
  // Relays until done() holds or timeoutMs passed; answers done().
  bool Until(const std::function<bool()>& done, int timeoutMs = 10000);

  // Evaluates an expression in the page (after relaying what the window sent so far).
  base::Result<base::json::Value> Eval(const std::string& expression);
  // Evaluates an expression whose value may be a promise and relays until it settles: the
  // answer is {"v": value} or {"e": {"name", "message", "method"}}.
  base::Result<base::json::Value> Await(const std::string& expression, int timeoutMs = 10000);
  // Input and page methods of the browser, each step a method path and its arguments:
  // {"mouse.click", 10, 20}, {"keyboard.press", "Escape"}, {"emulateMedia", {...}}.
  base::Result<> Input(std::vector<base::json::Value> steps);

  // The messages the page posted, after its secret prefix (none stripped when it had another
  // prefix), parsed where they are JSON, in order; Files: the additional objects' names.
  struct Post {
    std::string Text;
    base::json::Value Message;
    std::vector<std::string> Files;
  };
  std::vector<Post> Posts;
  // Whether the window has answered every call the page posted (replies go out also after the
  // page went on): a test that ends before leaves a call's task running past its application.
  bool CallsAnswered() const;
  // The "t" of each post since index from.
  std::vector<std::string> Kinds(size_t from = 0) const;

  // Requests under a prefix given to the browser's host command, answered with the returned
  // status, headers and body; or, when it is Later, through Browser::Answer as the program has it.
  struct Response {
    int Status = 200;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    bool Later = false;
  };
  std::function<Response(const base::json::Value& request)> OnRequest;

  std::shared_ptr<window::Window> Win() const { return w_; }
  std::shared_ptr<headless::Window> Native() const { return native_; }
  const std::string& Secret() const { return secret_; }

 private:
  void relayScripts(bool exceptLast);
  void handle(const base::json::Value& event);
  void respond(const base::json::Value& request);

  Browser& browser_;
  headless::Backend& backend_;
  std::shared_ptr<window::Window> w_;
  std::shared_ptr<headless::Window> native_;
  std::shared_ptr<platform::WindowHandler> handler_;
  std::string secret_;
  size_t relayed_ = 0;
  int64_t nextSlot_ = 1;
};

}  // namespace vexo::pageharness
