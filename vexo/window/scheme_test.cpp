/*
 * Drives the scheme code end to end with a fake engine side: a test opens a hidden window under a
 * Fixture, registers a handler with HandleScheme or a folder with SetFrontend, and passes a
 * SchemeRequest to the window's native handler. A FakeResponder records the answer, and its Finish
 * delivers to a channel that the test awaits inside f.Run before it checks the result. Handlers
 * capture the test's locals, so each is removed before those locals go. The last test needs none
 * of this and calls DetectContentType directly.
 */
#include "vexo/window/scheme.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_scheme.h"
#include "vexo/window/page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

namespace fs = std::filesystem;
using testing::Fixture;

// Records what the engine would see of one answer.
struct FakeResponder : platform::SchemeResponder {
  // Names in order of arrival, so a test can check the sequence as well as which calls came.
  std::vector<std::string> calls;
  // Stays 0 until Respond, so a check for any real status also proves that a head was sent.
  int64_t status = 0;
  platform::Header header;
  std::string body;
  std::vector<size_t> writes;
  // A handler may read this while its answer is still streaming, hence the atomic; the plain
  // fields are checked only after done has delivered.
  std::atomic<int64_t> written = 0;
  loop::ResultChannel<int> done;
  std::function<void()> afterWrite;  // runs on the UI thread after each write

  // Only records: done is delivered by Finish alone, so a waiting test still needs a Finish after
  // this.
  void Fail(const base::Error&) override { calls.push_back("Fail"); }
  void Finish() override {
    calls.push_back("Finish");
    // Wakes the test in Await. The 1 carries no meaning, and the call is recorded first so that
    // the list is complete when the test reads it.
    detail::Loop().Deliver(done, 1);
  }
  void Respond(int64_t s, const platform::Header& h) override {
    calls.push_back("Respond");
    status = s;
    header = h;
  }
  void Write(const std::string& bytes) override {
    calls.push_back("Write");
    writes.push_back(bytes.size());
    body += bytes;
    ++written;
    // Runs last, so the hook finds this chunk already in body and already counted: written is 3
    // during the third write.
    if (afterWrite) afterWrite();
  }
  std::string get(std::string_view name) const { return HeaderGet(header, name); }
};

// The parts of a request that a test varies. Left alone they give a GET without headers and with a
// token that can never be stopped.
struct Ask {
  std::string method = "GET";
  std::string url;
  platform::Header header;
  std::stop_token stop;
};

// One request through the window handler, waited for on the UI thread.
std::shared_ptr<FakeResponder> serveOne(Fixture& f, const std::shared_ptr<Window>& w, Ask a) {
  auto r = std::make_shared<FakeResponder>();
  platform::SchemeRequest req{.Context = a.stop, .Method = a.method, .URL = a.url,
                              .Header = a.header, .Responder = r};
  f.Native(w)->Handler()->SchemeRequest(&req);
  // req lives in this stack frame, and waiting here keeps it alive until the answer has finished.
  detail::Loop().Await(r->done);
  return r;
}

TEST(SchemeTest, AnswersStreamInChunks) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    // Null during the first request, which is fine because the /big branch returns before it is
    // used.
    std::shared_ptr<FakeResponder> seen;
    std::atomic<int64_t> maxInFlight = 0;
    auto remove = HandleScheme("App", [&](ResponseWriter& rw, const Request& r) {
      if (r.Path == "/big") {
        (void)rw.Write(std::string(600000, 'a'));
        return;
      }
      // Many chunks: the handler never runs more than four ahead of the engine.
      auto* resp = seen.get();
      for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(rw.Write(std::string(detail::kSchemeBuffer, 'b')));
        // Writes that have returned less chunks the responder has taken. With six returned and two
        // taken it is 4. The count is read after the write returns, so chunks taken in between can
        // only lower the result.
        int64_t ahead = (i + 1) - resp->written.load();
        if (ahead > maxInFlight) maxInFlight = ahead;
      }
    });
    auto big = serveOne(f, w, {.url = "app://localhost/big"});
    EXPECT_EQ(big->calls, (std::vector<std::string>{"Respond", "Write", "Write", "Write", "Finish"}));
    // One Write of 600000 bytes is cut into pieces: 2 * 262144 = 524288, which leaves 75712 for
    // the last.
    EXPECT_EQ(big->writes, (std::vector<size_t>{262144, 262144, 75712}));
    // The handler never set a status or a type, so both are defaults, the type being found from
    // the body.
    EXPECT_EQ(big->status, 200);
    EXPECT_EQ(big->get("Content-Type"), "text/plain; charset=utf-8");

    // The responder must exist before the request for the handler to watch it.
    auto r = std::make_shared<FakeResponder>();
    seen = r;
    platform::SchemeRequest req{.Method = "GET", .URL = "app://localhost/many", .Responder = r};
    f.Native(w)->Handler()->SchemeRequest(&req);
    detail::Loop().Await(r->done);
    // Holding the handler back must not lose data: all 20 chunks arrive.
    EXPECT_EQ(r->body.size(), 20 * detail::kSchemeBuffer);
    EXPECT_LE(maxInFlight.load(), detail::kSchemeChunksInFlight);
    // The handler holds references to seen and maxInFlight, so it is unregistered before they go
    // out of scope.
    remove();
  });
}

TEST(SchemeTest, StatusesAndFailures) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto remove = HandleScheme("app", [](ResponseWriter& rw, const Request& r) {
      if (r.Path == "/html") {
        (void)rw.Write("<!DOCTYPE html><p>hi</p>");
      } else if (r.Path == "/empty") {
        rw.WriteHeader(204);
      } else if (r.Path == "/throw") {
        // Set before the throw to show that a failed handler's headers do not leak into the 500.
        HeaderSet(rw.Header(), "X-Half", "1");
        throw std::runtime_error("boom");
      } else if (r.Path == "/late-throw") {
        rw.WriteHeader(201);
        // The status was already chosen as 201, so the exception comes too late to turn the answer
        // into a 500.
        throw std::runtime_error("late");
      } else if (r.Path == "/info") {
        HeaderSet(rw.Header(), "Content-Type", "text/plain");
        (void)rw.Write(r.Method + " " + r.RequestURI + " " + r.RemoteAddr + " " +
                       std::to_string(r.ContentLength) + " " + r.RawQuery);
      }
    });
    auto html = serveOne(f, w, {.url = "app://localhost/html"});
    EXPECT_EQ(html->get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(html->calls, (std::vector<std::string>{"Respond", "Write", "Finish"}));
    auto empty = serveOne(f, w, {.url = "app://localhost/empty"});
    EXPECT_EQ(empty->status, 204);
    // An answer without a body gets no guessed type either.
    EXPECT_FALSE(HeaderHas(empty->header, "Content-Type"));
    auto thrown = serveOne(f, w, {.url = "app://localhost/throw"});
    EXPECT_EQ(thrown->status, 500);
    EXPECT_FALSE(HeaderHas(thrown->header, "X-Half"));
    // From a trusted origin the 500 keeps the CORS answer, or the page could not read it.
    thrown = serveOne(f, w, {.url = "app://localhost/throw", .header = {{"Origin", {"http://app.localhost"}}}});
    EXPECT_EQ(thrown->status, 500);
    EXPECT_EQ(thrown->get("Access-Control-Allow-Origin"), "http://app.localhost");
    EXPECT_EQ(thrown->get("Vary"), "Origin");
    EXPECT_FALSE(HeaderHas(thrown->header, "X-Half"));
    EXPECT_EQ(serveOne(f, w, {.url = "app://localhost/late-throw"})->status, 201);
    // No handler is registered for this scheme.
    EXPECT_EQ(serveOne(f, w, {.url = "nothing://localhost/"})->status, 404);
    // A space cannot be part of an HTTP method, so the request is refused as malformed; so is the
    // next one, whose %zz is not a hex escape.
    EXPECT_EQ(serveOne(f, w, {.method = "GE T", .url = "app://localhost/info"})->status, 400);
    EXPECT_EQ(serveOne(f, w, {.url = "app://localhost/%zz"})->status, 400);
    auto info = serveOne(f, w, {.method = "POST", .url = "app://localhost/info?x=1#frag",
                                .header = {{"content-length", {"12"}}}});
    // The fragment is dropped, while the query appears both in RequestURI and alone in RawQuery.
    // The length 12 comes from the header, found under its lower-case name, and RemoteAddr is
    // built from the window's id.
    EXPECT_EQ(info->body, "POST /info?x=1 vexo:" + std::to_string(detail::Of(*w).id) + " 12 x=1");
    // A declared body past the cap is refused before the handler.
    auto huge = serveOne(f, w, {.method = "POST", .url = "app://localhost/info",
                                .header = {{"Content-Length", {"999999999999"}}}});
    EXPECT_EQ(huge->status, 413);
    huge = serveOne(f, w, {.method = "POST", .url = "app://localhost/info",
                           .header = {{"Content-Length", {"999999999999"}}, {"Origin", {"http://vexo.localhost"}}}});
    EXPECT_EQ(huge->status, 413);
    // As with the 500, a refusal made before the handler still carries the CORS answer for a
    // trusted origin.
    EXPECT_EQ(huge->get("Access-Control-Allow-Origin"), "http://vexo.localhost");
    // The page went away: writes fail and the handler can stop.
    std::stop_source gone;
    // Requested before the request is sent, so already the handler's first write fails.
    gone.request_stop();
    // Empty until the handler runs, so comparing with false tells a failed write from a handler
    // that was never called.
    std::optional<bool> wrote;
    auto remove2 = HandleScheme("gone", [&](ResponseWriter& rw, const Request&) {
      wrote = rw.Write("x").has_value();
    });
    // serveOne returns only on Finish, so this also shows that an answer for a page already gone
    // is finished.
    serveOne(f, w, {.url = "gone://localhost/", .stop = gone.get_token()});
    EXPECT_EQ(wrote, false);
    remove2();
    remove();
  });
}

TEST(SchemeTest, CrossOriginRequests) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true, .Page = {.TrustedOrigins = {"https://good.example"}}});
    int calls = 0;
    auto remove = HandleScheme("app", [&](ResponseWriter& rw, const Request&) {
      ++calls;
      (void)rw.Write("ok");
    });
    platform::Header preflight = {{"Origin", {"https://good.example"}},
                                  {"Access-Control-Request-Method", {"PUT"}},
                                  {"Access-Control-Request-Headers", {"X-A"}}};
    auto r = serveOne(f, w, {.method = "OPTIONS", .url = "app://localhost/x", .header = preflight});
    EXPECT_EQ(r->status, 204);
    EXPECT_EQ(r->get("Access-Control-Allow-Origin"), "https://good.example");
    // The allowed method and headers echo what the preflight asked for.
    EXPECT_EQ(r->get("Access-Control-Allow-Methods"), "PUT");
    EXPECT_EQ(r->get("Access-Control-Allow-Headers"), "X-A");
    EXPECT_EQ(r->get("Access-Control-Max-Age"), "600");
    // The preflight was answered without running the handler.
    EXPECT_EQ(calls, 0);
    // The web form of an application origin is mapped back and trusted.
    r = serveOne(f, w, {.url = "app://localhost/x", .header = {{"Origin", {"http://vexo.localhost"}}}});
    EXPECT_EQ(r->get("Access-Control-Allow-Origin"), "http://vexo.localhost");
    EXPECT_EQ(calls, 1);
    // An untrusted origin never reaches the handler, not even with a simple request.
    preflight["Origin"] = {"https://evil.example"};
    r = serveOne(f, w, {.method = "OPTIONS", .url = "app://localhost/x", .header = preflight});
    EXPECT_EQ(r->status, 403);
    // Browsers send "null" for an opaque origin, such as a sandboxed frame, and it counts as
    // untrusted.
    r = serveOne(f, w, {.method = "POST", .url = "app://localhost/x", .header = {{"Origin", {"null"}}}});
    EXPECT_EQ(r->status, 403);
    // Still 1 from the request before: neither refused request ran the handler.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(HeaderHas(r->header, "Access-Control-Allow-Origin"));
    // Same origin needs no trust; the frontend's static files are open to GET.
    r = serveOne(f, w, {.method = "POST", .url = "app://localhost/x",
                        .header = {{"Origin", {"http://localhost.app.localhost"}}}});
    EXPECT_EQ(r->status, 403);  // not a web form: no second spelling of app://localhost
    r = serveOne(f, w, {.method = "POST", .url = "app://localhost/x",
                        .header = {{"Origin", {"http://app.localhost"}}}});
    EXPECT_EQ(r->status, 200);
    r = serveOne(f, w, {.url = "vexo://localhost/", .header = {{"Origin", {"https://evil.example"}}}});
    EXPECT_EQ(r->status, 404);  // reached the frontend: "No frontend"
    remove();
  });
}

// A handler streaming while its page goes: its writes fail, it stops, the answer finishes.
TEST(SchemeTest, StreamingWhileThePageCloses) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    std::atomic<int64_t> wrote = 0;
    std::atomic<bool> stopped = false;
    auto remove = HandleScheme("app", [&](ResponseWriter& rw, const Request&) {
      // A quarter of the buffer for each write, so the handler's writes and the responder's chunks
      // need not match one to one: wrote counts the former, r->written the latter.
      std::string chunk(detail::kSchemeBuffer / 4, 'x');
      while (rw.Write(chunk)) ++wrote;
      // The loop ends only when Write fails, so this flag proves that the handler saw the failure.
      stopped = true;
    });
    std::stop_source page;
    auto r = std::make_shared<FakeResponder>();
    platform::SchemeRequest req{.Context = page.get_token(), .Method = "GET",
                                .URL = "app://localhost/stream", .Responder = r};
    // The page goes at the third chunk: the UI thread takes chunks as fast as the handler
    // makes them, so a stop from the test's loop could come only after gigabytes.
    r->afterWrite = [&] {
      if (r->written.load() == 3) page.request_stop();
    };
    f.Native(w)->Handler()->SchemeRequest(&req);
    while (!page.stop_requested()) f.backend->Step();
    // The window goes while the answer may still be open. The wait below then shows that Finish
    // arrives all the same, and it keeps the captured locals alive until then.
    w->Destroy();
    detail::Loop().Await(r->done);
    EXPECT_TRUE(stopped);
    // Nothing may reach the responder after Finish.
    EXPECT_EQ(r->calls.back(), "Finish");
    remove();
  });
}

// A folder under the system's temporary directory, emptied first so that leftovers of an
// interrupted run cannot change the results, and removed at the end.
struct TempDir {
  fs::path dir;
  explicit TempDir(const std::string& name) : dir(fs::temp_directory_path() / name) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempDir() {
    // The error_code form does not throw on a failed removal; an exception leaving a destructor
    // would end the process.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::string& text) const {
    // The name may contain folders, as in site/docs/index.html.
    fs::create_directories((dir / name).parent_path());
    // Binary mode keeps line-end bytes as they are on Windows, and the temporary stream closes the
    // file at the end of the statement.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
};

TEST(SchemeTest, Frontend) {
  TempDir t("vexo_scheme_frontend");
  t.write("site/index.html", "<!doctype html><title>app</title>");
  t.write("site/app.js", "console.log(1)");
  // The PNG signature under a .bin name: the expected image/png has to come from the content.
  t.write("site/data.bin", std::string("\x89PNG\r\n\x1a\n....", 12));
  t.write("site/docs/index.html", "<p>docs</p>");
  // Lies beside the served folder site, so a case that returned this text would have left the
  // root.
  t.write("secret.txt", "secret");
  std::error_code ec;
  // Creating a link can need a privilege, so a failure only drops the /link.txt case below.
  fs::create_symlink(t.dir / "secret.txt", t.dir / "site" / "link.txt", ec);
  bool linked = !ec;
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    SetFrontend(nullptr);
    ASSERT_TRUE(base::Setenv("VEXO_FRONTEND_DIST", ""));
    auto none = serveOne(f, w, {.url = "vexo://localhost/"});
    EXPECT_EQ(none->status, 404);
    EXPECT_EQ(none->body, detail::kNoFrontendPage);
    // Pins the length too, so an edit to kNoFrontendPage has to change this number.
    EXPECT_EQ(none->body.size(), 366u);
    EXPECT_EQ(none->get("Content-Type"), "text/html; charset=utf-8");

    SetFrontend(DirFS((t.dir / "site").string()));
    struct Case {
      std::string path;
      int64_t status;
      std::string body, type;
    };
    // A path without a file gets index.html for /settings/profile, so that a page's own routes
    // load, but a 404 for /missing.js. The later cases cover parent steps, plain and escaped,
    // drive letters, a Windows device name and a zero byte.
    std::vector<Case> cases = {
        {"/", 200, "<!doctype html><title>app</title>", "text/html; charset=utf-8"},
        {"/app.js", 200, "console.log(1)", "text/javascript; charset=utf-8"},
        {"/data.bin", 200, std::string("\x89PNG\r\n\x1a\n....", 12), "image/png"},
        {"/docs/", 200, "<p>docs</p>", "text/html; charset=utf-8"},
        {"/settings/profile", 200, "<!doctype html><title>app</title>", "text/html; charset=utf-8"},
        {"/missing.js", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        // Nothing outside the root, however the path is spelled.
        {"/../secret.txt", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"/%2e%2e/secret.txt", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"/..%2fsecret.txt", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"/..%5csecret.txt", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"/C:%5cWindows%5cwin.ini", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"/C:/x.txt", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"/con.txt", 404, "404 page not found\n", "text/plain; charset=utf-8"},
        {"/app.js%00.png", 404, "404 page not found\n", "text/plain; charset=utf-8"},
    };
    if (linked) cases.push_back({"/link.txt", 404, "404 page not found\n", "text/plain; charset=utf-8"});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      // The path is joined on unchanged, so its escapes reach the frontend undecoded.
      auto r = serveOne(f, w, {.url = "vexo://localhost" + c.path});
      EXPECT_EQ(r->status, c.status);
      EXPECT_EQ(r->body, c.body);
      EXPECT_EQ(r->get("Content-Type"), c.type);
    }
    auto folder = serveOne(f, w, {.url = "vexo://localhost/docs?x=1"});
    EXPECT_EQ(folder->status, 301);
    // A folder asked for without its slash is redirected, since relative links in its index.html
    // would otherwise resolve one level too high. The query is kept.
    EXPECT_EQ(folder->get("Location"), "./docs/?x=1");
    auto part = serveOne(f, w, {.url = "vexo://localhost/app.js", .header = {{"Range", {"bytes=8-"}}}});
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "log(1)");
    // app.js holds the 14 bytes console.log(1). Offset 8 is the l of log and 13 the last byte,
    // because the range's end is inclusive.
    EXPECT_EQ(part->get("Content-Range"), "bytes 8-13/14");
    // A range without a start counts from the end: the last 3 bytes.
    auto tail = serveOne(f, w, {.url = "vexo://localhost/app.js", .header = {{"Range", {"bytes=-3"}}}});
    EXPECT_EQ(tail->body, "(1)");
    // Offset 99 lies past the 14 bytes, so nothing can be served.
    auto past = serveOne(f, w, {.url = "vexo://localhost/app.js", .header = {{"Range", {"bytes=99-"}}}});
    EXPECT_EQ(past->status, 416);
    auto head = serveOne(f, w, {.method = "HEAD", .url = "vexo://localhost/app.js"});
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    // HEAD reports the length that GET would send, with an empty body.
    EXPECT_EQ(head->get("Content-Length"), "14");
    EXPECT_EQ(serveOne(f, w, {.method = "DELETE", .url = "vexo://localhost/app.js"})->status, 405);
    // The frontend is not tied to this window, and its folder is deleted with t.
    SetFrontend(nullptr);
  });
}

TEST(SchemeTest, DetectContentType) {
  struct Case {
    std::string data, want;
  };
  // A literal becomes a std::string only up to its first zero byte, so cases where later bytes
  // count give their length. The video/mp4 literal is split after \x18 because the f of ftyp would
  // otherwise be read as another hex digit.
  std::vector<Case> cases = {
      {"", "text/plain; charset=utf-8"},
      {"  \n<HtMl><body>", "text/html; charset=utf-8"},
      {"<!-- c -->", "text/html; charset=utf-8"},
      {"<p>x", "text/html; charset=utf-8"},
      {"<pre>x", "text/plain; charset=utf-8"},  // no tag-terminating byte after "<P"
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xEF\xBB\xBFhi", "text/plain; charset=utf-8"},
      {"\xFE\xFF\x00h", "text/plain; charset=utf-16be"},
      {"\xFF\xFEh\x00", "text/plain; charset=utf-16le"},
      {"GIF89a....", "image/gif"},
      {std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"BM....", "image/bmp"},
      {std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp"},
      {std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), "audio/wave"},
      {"ID3\x04", "audio/mpeg"},
      {std::string("OggS\x00\x02", 6), "application/ogg"},
      {"\x1A\x45\xDF\xA3", "video/webm"},
      {std::string("\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp41isom", 24), "video/mp4"},
      {"wOF2....", "font/woff2"},
      {std::string("\x00\x01\x00\x00", 4), "font/ttf"},
      {"\x1F\x8B\x08\x00", "application/x-gzip"},
      {"PK\x03\x04", "application/zip"},
      {std::string("\x00\x61\x73\x6D\x01", 5), "application/wasm"},
      {"plain words\n", "text/plain; charset=utf-8"},
      {std::string("bin\x00ary", 7), "application/octet-stream"},
      {std::string(600, 'a') + std::string(1, '\x01'), "text/plain; charset=utf-8"},  // past 512
  };
  for (const auto& c : cases) {
    // Shortened because one case is 601 bytes long.
    SCOPED_TRACE(c.data.substr(0, 16));
    EXPECT_EQ(DetectContentType(c.data), c.want);
  }
}

}  // namespace
}  // namespace vexo::window
