// The application scheme served to a real browser: every request of the page under the web form
// (http://vexo.localhost/, http://app.localhost/) goes to the window's own serving, answered
// through a responder that hands the browser what the engine would get.
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "vexo/base/base64.h"
#include "vexo/internal/pageharness/harness.h"
#include "vexo/internal/pageharness/harness_test_util.h"
#include "vexo/internal/schemehost/schemehost.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_scheme.h"
#include "vexo/window/scheme.h"
#include "vexo/window/window_test_util.h"

namespace vexo::pageharness {
namespace {

namespace fs = std::filesystem;
using base::json::Value;
using window::testing::Fixture;

// Collects one answer as the engine's responder sees it, and hands each part on to the browser
// as it comes (the page reads a streamed body while the handler still writes it).
struct Collector : platform::SchemeResponder {
  Browser* browser = nullptr;
  Value rid;
  int64_t status = 0;
  platform::Header header;
  std::string body;
  std::vector<size_t> writes;
  bool finished = false;
  void Fail(const base::Error&) override {}
  void Finish() override {
    finished = true;
    browser->Answer(rid, int(status), {}, "", false);
  }
  void Respond(int64_t s, const platform::Header& h) override {
    status = s;
    header = h;
    browser->Answer(rid, int(s), testing::headerPairs(h), "", true);
  }
  void Write(const std::string& bytes) override {
    writes.push_back(bytes.size());
    body += bytes;
    browser->Answer(rid, int(status), {}, bytes, true);
  }
};

struct StringBody : platform::ReadCloser {
  std::string data;
  size_t at = 0;
  explicit StringBody(std::string d) : data(std::move(d)) {}
  base::Result<std::string> Read(size_t max) override {
    std::string out = data.substr(at, max);
    at += out.size();
    return out;
  }
  void Close() override {}
};

// A WAV file of silence: seconds at 8 kHz, 16-bit mono.
std::string wav(int seconds) {
  uint32_t n = uint32_t(seconds) * 8000 * 2;
  std::string out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
  };
  out += "RIFF";
  u32(36 + n);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  out += "data";
  u32(n);
  for (uint32_t i = 0; i < n; ++i) out += char(i % 7 == 0 ? 1 : 0);
  return out;
}

class BrowserScheme : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    browser = Browser::Shared(&why);
    if (!browser) GTEST_SKIP() << why;
    ASSERT_TRUE(browser->Request("host", {{"prefix", Value("http://vexo.localhost/")}}));
    ASSERT_TRUE(browser->Request("host", {{"prefix", Value("http://app.localhost/")}}));
    window::detail::resetRegistry();
    dir = fs::temp_directory_path() / ("vexo-scheme-rows-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write("index.html",
          "<!doctype html><title>Front</title><script src=\"app.js\"></script>"
          "<video id=\"v\" preload=\"auto\" src=\"/clip.wav\"></video>");
    write("app.js", "window.appLoaded = 'yes';");
    clip = wav(10);
    write("clip.wav", clip);
    window::SetFrontend(window::DirFS(dir.string()));
    removeApp = window::HandleScheme("app", [this](window::ResponseWriter& w, const window::Request& r) {
      if (r.Path != "/favicon.ico") methods.push_back(r.Method);
      if (r.Path == "/stream") {
        std::string chunk(10000, '\0');
        for (int i = 0; i < 60; ++i) {
          for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = char((i * 10000 + k) % 251);
          if (!w.Write(chunk)) return;
        }
        return;
      }
      if (r.Path == "/throw") throw std::runtime_error("the handler failed");
      if (r.Path == "/slow") {
        (void)w.Write("first");
        w.Flush();
        // The rest only once the page has read the first part (bounded: a body held back whole
        // fails the row instead of hanging it).
        std::unique_lock lock(goMu);
        goCv.wait_for(lock, std::chrono::seconds(5), [&] { return go; });
        (void)w.Write("rest");
        return;
      }
      if (r.Path == "/page") {
        window::HeaderSet(w.Header(), "Content-Type", "text/html; charset=utf-8");
        (void)w.Write("<!doctype html><title>App</title><script src=\"http://vexo.localhost/app.js\"></script>");
        return;
      }
      if (r.Path == "/go") {
        std::lock_guard lock(goMu);
        go = true;
        goCv.notify_all();
        return;
      }
      std::string body;
      while (true) {
        auto got = r.Body->Read(4096);
        if (!got || got->empty()) break;
        body += *got;
      }
      window::HeaderSet(w.Header(), "Content-Type", "text/plain");
      window::HeaderSet(w.Header(), "X-App", "seen");
      (void)w.Write(r.Method + ":" + body + ":" + window::HeaderGet(r.Header, "X-Vexo"));
    });
  }
  void TearDown() override {
    if (removeApp) removeApp();
    window::SetFrontend(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::string& body) {
    std::ofstream(dir / name, std::ios::binary) << body;
  }

  // Each request of the page through the window's serving, as the back end hands it over.
  void serveThrough(PageHost& page) {
    page.OnRequest = [this, &page](const Value& e) {
      auto r = std::make_shared<Collector>();
      r->browser = browser;
      r->rid = *e.Find("rid");
      platform::SchemeRequest req{.Method = testing::text(e, "method"),
                                  .URL = schemehost::AppURL(testing::text(e, "url"), window::detail::isAppScheme),
                                  .Responder = r};
      if (auto* hs = e.Find("headers"); hs && hs->IsObject()) {
        for (const auto& m : hs->Members()) {
          if (m.value.IsString()) req.Header[window::CanonicalHeaderKey(m.key)].push_back(std::string(m.value.Text()));
        }
      }
      req.Body = std::make_shared<StringBody>(base::Base64Decode(testing::text(e, "body64")).value_or(""));
      page.Native()->Handler()->SchemeRequest(&req);
      // The browser's own favicon requests come when they come: not the page's.
      if (!req.URL.ends_with("/favicon.ico")) {
        seen.push_back(req.Method + " " + req.URL +
                       (window::HeaderHas(req.Header, "Range") ? " " + window::HeaderGet(req.Header, "Range") : ""));
        answers.push_back(r);
      }
      return PageHost::Response{.Later = true};
    };
  }

  Browser* browser = nullptr;
  fs::path dir;
  std::string clip;
  std::function<void()> removeApp;
  std::vector<std::string> methods, seen;
  std::vector<std::shared_ptr<Collector>> answers;
  std::mutex goMu;
  std::condition_variable goCv;
  bool go = false;
};

std::string asJSON(const Value& v) { return base::json::Marshal(v).value_or("?"); }

TEST_F(BrowserScheme, AFrontendPageItsScriptsRangesAndTheSinglePageFallback) {
  Fixture f;
  f.Run([&] {
    PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true}));
    serveThrough(page);
    auto opened = page.OpenServed("vexo://localhost/");
    ASSERT_TRUE(opened) << opened.error().Message() << fmt::format("\n{}", fmt::join(seen, "\n"));
    EXPECT_EQ(asJSON(*page.Eval("[document.title, window.appLoaded, location.href]")),
              R"(["Front","yes","http://vexo.localhost/"])");
    EXPECT_EQ(page.Native()->URL(), "vexo://localhost/");
    // The video element reads its file by ranges, and plays its ten seconds.
    auto d = page.Await(
        "new Promise((ok) => { const v = document.getElementById('v');"
        " if (v.readyState >= 1) ok(v.duration); else v.onloadedmetadata = () => ok(v.duration);"
        " v.onerror = () => ok('error ' + (v.error && v.error.code)); })");
    ASSERT_TRUE(d) << d.error().Message();
    EXPECT_EQ(asJSON(*d), R"({"v":10})") << browser->Log();
    bool ranged = false;
    for (size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].starts_with("GET vexo://localhost/clip.wav bytes=")) {
        ranged = true;
        EXPECT_EQ(answers[i]->status, 206) << seen[i];
        EXPECT_TRUE(window::HeaderGet(answers[i]->header, "Content-Range").starts_with("bytes ")) << seen[i];
      }
    }
    EXPECT_TRUE(ranged) << fmt::format("{}", fmt::join(seen, "\n"));
    // A range the page asks for itself, and the content types the browser was given.
    auto part = page.Await(
        "fetch('/clip.wav', {headers: {Range: 'bytes=40-47'}}).then(async (r) => [r.status,"
        " r.headers.get('content-range'), Array.from(new Uint8Array(await r.arrayBuffer()))])");
    ASSERT_TRUE(part);
    std::string want = "[206,\"bytes 40-47/" + std::to_string(clip.size()) + "\",[";
    for (int i = 40; i < 48; ++i) want += std::to_string(uint8_t(clip[size_t(i)])) + (i < 47 ? "," : "");
    EXPECT_EQ(asJSON(*part), R"({"v":)" + want + "]]}");
    auto types = page.Await(
        "Promise.all(['/app.js', '/'].map((u) => fetch(u).then((r) => r.headers.get('content-type'))))");
    EXPECT_EQ(asJSON(*types), R"({"v":["text/javascript; charset=utf-8","text/html; charset=utf-8"]})");

    // A client-side route without a file gets index.html; a missing file with an extension 404.
    ASSERT_TRUE(page.OpenServed("vexo://localhost/settings/profile"));
    EXPECT_EQ(asJSON(*page.Eval("[document.title, location.pathname]")), R"(["Front","/settings/profile"])");
    auto missing = page.Await("fetch('/missing.js').then(async (r) => [r.status, await r.text()])");
    EXPECT_EQ(asJSON(*missing), R"({"v":[404,"404 page not found\n"]})");
  });
}

TEST_F(BrowserScheme, StreamedBodiesFromAnotherOrigin) {
  Fixture f;
  f.Run([&] {
    PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true}));
    serveThrough(page);
    ASSERT_TRUE(page.OpenServed("vexo://localhost/"));
    // 600,000 bytes written without a flush reach the page whole, in three chunks.
    auto got = page.Await(
        "fetch('http://app.localhost/stream').then(async (r) => { const rd = r.body.getReader();"
        " let n = 0, bad = 0; for (;;) { const {done, value} = await rd.read(); if (done) break;"
        " for (const b of value) { if (b !== n % 251) bad++; n++; } } return [r.status, n, bad]; })");
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(asJSON(*got), R"({"v":[200,600000,0]})") << browser->Log();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back()->writes, (std::vector<size_t>{262144, 262144, 75712}));
    // What the handler flushes reaches the page while the handler still runs.
    auto parts = page.Await(
        "fetch('http://app.localhost/slow').then(async (r) => { const rd = r.body.getReader(), td = new TextDecoder();"
        " const first = td.decode((await rd.read()).value); await fetch('http://app.localhost/go'); let rest = '';"
        " for (;;) { const {done, value} = await rd.read(); if (done) break; rest += td.decode(value); }"
        " return [first, rest]; })");
    ASSERT_TRUE(parts) << parts.error().Message();
    EXPECT_EQ(asJSON(*parts), R"({"v":["first","rest"]})");
  });
}

// The browser applies CORS itself: a trusted page's request that needs a preflight goes through
// only on the serving's answer to it, and the page reads what that answer exposes.
TEST_F(BrowserScheme, ATrustedPagesPreflightIsAnsweredByTheServing) {
  Fixture f;
  f.Run([&] {
    PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true}));
    serveThrough(page);
    ASSERT_TRUE(page.OpenServed("vexo://localhost/"));
    size_t from = seen.size();
    auto put = page.Await(
        "fetch('http://app.localhost/put', {method: 'PUT', headers: {'X-Vexo': '1'}, body: 'abc'})"
        ".then(async (r) => [r.status, await r.text(), r.headers.get('x-app')])");
    ASSERT_TRUE(put) << put.error().Message();
    EXPECT_EQ(asJSON(*put), R"({"v":[200,"PUT:abc:1","seen"]})") << browser->Log();
    ASSERT_EQ(std::vector<std::string>(seen.begin() + long(from), seen.end()),
              (std::vector<std::string>{"OPTIONS app://localhost/put", "PUT app://localhost/put"}));
    const Collector& pre = *answers[from];
    EXPECT_EQ(pre.status, 204);
    for (auto [name, want] : std::vector<std::pair<std::string, std::string>>{
             {"Access-Control-Allow-Origin", "http://vexo.localhost"},
             {"Access-Control-Allow-Methods", "PUT"},
             {"Access-Control-Allow-Headers", "x-vexo"},
             {"Access-Control-Max-Age", "600"},
             {"Vary", "Origin"}}) {
      EXPECT_EQ(window::HeaderGet(pre.header, name), want) << name;
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"PUT"}));  // the preflight reached no handler
    // A handler that fails still answers with the serving's CORS headers: the page reads the 500
    // instead of a network failure.
    auto failed = page.Await("fetch('http://app.localhost/throw', {method: 'POST', body: 'x'}).then((r) => r.status)");
    EXPECT_EQ(asJSON(*failed), R"({"v":500})");
  });
}

TEST_F(BrowserScheme, AnUntrustedPageReachesNoHandlerOfAnotherOrigin) {
  Fixture f;
  f.Run([&] {
    PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true, .Page = {.Untrusted = true}}));
    serveThrough(page);
    ASSERT_TRUE(page.OpenServed("vexo://localhost/"));
    EXPECT_EQ(asJSON(*page.Eval("window.appLoaded")), R"("yes")");
    // Refused before any handler runs: the preflight of the request that needs one, the
    // simple requests themselves; none of the refusals carries CORS headers, so the browser
    // hands the page a network failure, not the answer.
    struct Row {
      const char* fetch;
      const char* served;
    };
    for (auto row : std::vector<Row>{
             {"fetch('http://app.localhost/stream')", "GET app://localhost/stream"},
             {"fetch('http://app.localhost/put', {method: 'PUT', headers: {'X-Vexo': '1'}, body: 'x'})",
              "OPTIONS app://localhost/put"},
             {"fetch('http://app.localhost/post', {method: 'POST', body: 'x'})", "POST app://localhost/post"},
             {"fetch('http://app.localhost/h', {method: 'HEAD'})", "HEAD app://localhost/h"}}) {
      SCOPED_TRACE(row.fetch);
      auto got = page.Await(std::string(row.fetch) + ".then((r) => 'read ' + r.status)");
      ASSERT_TRUE(got);
      EXPECT_EQ(asJSON(*got), R"({"e":{"name":"TypeError","message":"Failed to fetch","method":null}})");
      ASSERT_FALSE(answers.empty());
      EXPECT_EQ(seen.back(), row.served);
      EXPECT_EQ(answers.back()->status, 403);
      EXPECT_FALSE(window::HeaderHas(answers.back()->header, "Access-Control-Allow-Origin"));
    }
    EXPECT_TRUE(methods.empty());
    // Its own origin's files still load.
    auto own = page.Await("fetch('/app.js').then((r) => r.status)");
    EXPECT_EQ(asJSON(*own), R"({"v":200})");
    // From another origin the frontend's static files load as a script does (no CORS asked),
    // but the page may not read them, nor send the frontend anything else.
    ASSERT_TRUE(page.OpenServed("app://localhost/page"));
    EXPECT_EQ(asJSON(*page.Eval("[document.title, window.appLoaded]")), R"(["App","yes"])");
    for (const char* req : {"fetch('http://vexo.localhost/app.js')",
                            "fetch('http://vexo.localhost/app.js', {method: 'POST', body: 'x'})"}) {
      SCOPED_TRACE(req);
      auto got = page.Await(std::string(req) + ".then((r) => 'read ' + r.status)");
      EXPECT_EQ(asJSON(*got), R"({"e":{"name":"TypeError","message":"Failed to fetch","method":null}})");
    }
    EXPECT_EQ(seen.back(), "POST vexo://localhost/app.js");
    EXPECT_EQ(answers.back()->status, 403);
    EXPECT_EQ(methods, (std::vector<std::string>{"GET"}));  // the page itself
  });
}

}  // namespace
}  // namespace vexo::pageharness
