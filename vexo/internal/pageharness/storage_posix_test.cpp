// Cookies and printing in a real browser: cookies a page sets through the application scheme
// read back with the DevTools protocol and through the toolkit's mapping, and pages printed with
// the toolkit's defaults, measured with poppler's tools.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "vexo/base/base64.h"
#include "vexo/internal/pageharness/harness.h"
#include "vexo/internal/pageharness/harness_test_util.h"
#include "vexo/internal/schemehost/schemehost.h"
#include "vexo/internal/webview2/cookies.h"
#include "vexo/internal/webview2/printing.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/page.h"
#include "vexo/window/scheme.h"
#include "vexo/window/window_test_util.h"

namespace vexo::pageharness {
namespace {

namespace fs = std::filesystem;
using base::json::Value;
using window::testing::Fixture;

// Gathers a scheme handler's reply in memory, so that serveApp can hand it to the browser in one
// piece once Finish has been called.
struct Answer : platform::SchemeResponder {
  int64_t status = 0;
  platform::Header header;
  std::string body;
  loop::ResultChannel<int> done;
  void Fail(const base::Error&) override {}
  // The delivered 1 carries no meaning; its arrival is what ends the Await in serveApp.
  void Finish() override { window::detail::Loop().Deliver(done, 1); }
  void Respond(int64_t s, const platform::Header& h) override {
    status = s;
    header = h;
  }
  void Write(const std::string& bytes) override { body += bytes; }
};

// Every request of the page through the window's serving.
void serveApp(PageHost& page) {
  page.OnRequest = [&page](const Value& e) {
    // Shared ownership, because the request holds the responder as well as this callback.
    auto r = std::make_shared<Answer>();
    platform::SchemeRequest req{.Method = testing::text(e, "method"),
                                .URL = schemehost::AppURL(testing::text(e, "url"), window::detail::isAppScheme),
                                .Responder = r};
    page.Native()->Handler()->SchemeRequest(&req);
    // Waits for Finish before the fields are read, since the handler need not be done when
    // SchemeRequest returns. The wait also keeps the local req alive for as long as the handler is
    // answering.
    window::detail::Loop().Await(r->done);
    return PageHost::Response{.Status = int(r->status), .Headers = testing::headerPairs(r->header), .Body = r->body};
  };
}

// Runs a shell command and returns its standard output. An empty result can mean that the pipe did
// not open or that the command printed nothing; the exit status is not looked at.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

class BrowserStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    browser = Browser::Shared(&why);
    // A skip in SetUp keeps the test body from running, so the tests use browser without checking
    // it for null.
    if (!browser) GTEST_SKIP() << why;
    ASSERT_TRUE(browser->Request("host", {{"prefix", Value("http://vexo.localhost/")}}));
    window::detail::resetRegistry();
  }
  Browser* browser = nullptr;
};

// The page fetches /set once for each line and then sets one more cookie from script. The
// browser's whole cookie list is then converted to toolkit cookies and compared field by field
// with a table.
TEST_F(BrowserStorage, CookiesThePageSetReadBackThroughTheMapping) {
  using std::chrono::system_clock;
  // Set-Cookie lines of every kind, one an answer; and the one the page's script sets.
  const std::vector<std::string> lines = {
      "plain=1; Path=/",
      "dom=2; Domain=vexo.localhost; Path=/; Max-Age=3600",
      "strict=3; SameSite=Strict; HttpOnly; Path=/x",
      "lax=4; SameSite=Lax; Expires=Wed, 01 Jan 2031 00:00:00 GMT; Path=/",
      "none=5; SameSite=None; Secure; Path=/",
      "UPPER=Six; Domain=VEXO.LOCALHOST; Path=/",
  };
  // The handler holds lines by reference, so it must be removed before lines goes out of scope.
  auto remove = window::HandleScheme("vexo", [&](window::ResponseWriter& w, const window::Request& r) {
    if (r.Path == "/set") {
      // The query is the index of the line to send: /set?2 answers with the strict cookie. An
      // index past the end makes at() throw.
      size_t n = size_t(std::stoi(r.RawQuery));
      window::HeaderSet(w.Header(), "Set-Cookie", lines.at(n));
      window::HeaderSet(w.Header(), "Content-Type", "text/plain");
      (void)w.Write("ok");
      return;
    }
    window::HeaderSet(w.Header(), "Content-Type", "text/html; charset=utf-8");
    (void)w.Write("<!doctype html><title>jar</title>");
  });
  Fixture f;
  f.Run([&] {
    PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true}));
    serveApp(page);
    ASSERT_TRUE(page.OpenServed("vexo://localhost/"));
    // Each fetch is awaited before the next, so all the answers have arrived by the time
    // document.cookie is returned.
    std::string js = "(async () => { for (let i = 0; i < " + std::to_string(lines.size()) +
                     "; i++) await fetch('/set?' + i);"
                     " document.cookie = 'script=7; path=/; max-age=60'; return document.cookie; })()";
    auto set = page.Await(js);
    ASSERT_TRUE(set) << set.error().Message();
    // Taken after the cookies were set, so a Max-Age cookie expires slightly earlier than now plus
    // its age; the 10 second tolerance below absorbs this.
    auto now = system_clock::now();
    // The protocol also lists HttpOnly cookies, which document.cookie hides from the page.
    auto all = browser->Request("cdp", {{"method", Value("Network.getAllCookies")}});
    ASSERT_TRUE(all) << all.error().Message();
    std::map<std::string, platform::Cookie> got;
    for (const auto& c : all->Find("cookies")->Elements()) {
      auto n = webview2::devToolsCookie(c);
      ASSERT_TRUE(n) << n.error().Message();
      auto t = webview2::readCookie(*n);
      ASSERT_TRUE(t) << t.error().Message();
      // Keyed by name alone, so the cookies of this test need distinct names; a repeated one would
      // overwrite the earlier entry.
      got[t->Name] = *t;
    }
    auto secs = [](system_clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    // A cookie set without a Domain attribute is host-only and keeps the bare host. One with
    // Domain gets a leading dot and a lower-case host, so VEXO.LOCALHOST reads back as
    // .vexo.localhost, while the name UPPER keeps its case.
    struct Want {
      std::string name, value, domain, path;
      int64_t expiresFromNow;  // -1: a session cookie; 0: the fixed date below
      bool secure, httpOnly;
      std::string sameSite;
      bool hostOnly;
    };
    const std::vector<Want> want = {
        {"plain", "1", "vexo.localhost", "/", -1, false, false, "", true},
        {"dom", "2", ".vexo.localhost", "/", 3600, false, false, "", false},
        {"strict", "3", "vexo.localhost", "/x", -1, false, true, "strict", true},
        {"lax", "4", "vexo.localhost", "/", 0, false, false, "lax", true},
        {"none", "5", "vexo.localhost", "/", -1, true, false, "none", true},
        {"UPPER", "Six", ".vexo.localhost", "/", -1, false, false, "", false},
        {"script", "7", "vexo.localhost", "/", 60, false, false, "", true},
    };
    for (const auto& w : want) {
      SCOPED_TRACE(w.name);
      // Has to stop the test here: the got[w.name] that follows would otherwise insert an empty
      // cookie and upset the size check at the end.
      ASSERT_TRUE(got.contains(w.name)) << base::json::Marshal(*all).value_or("");
      const auto& c = got[w.name];
      EXPECT_EQ(c.Value, w.value);
      EXPECT_EQ(c.Domain, w.domain);
      EXPECT_EQ(c.Path, w.path);
      EXPECT_EQ(c.Secure, w.secure);
      EXPECT_EQ(c.HTTPOnly, w.httpOnly);
      EXPECT_EQ(c.SameSite, w.sameSite);
      EXPECT_EQ(webview2::HostOnly(c), w.hostOnly);
      // A session cookie reads back with the default time point. For the fixed date, the cap of
      // 34560000 seconds from now is the smaller value as long as now is below 1890432000.
      if (w.expiresFromNow < 0) {
        EXPECT_EQ(c.Expires, system_clock::time_point{});
      } else if (w.expiresFromNow == 0) {
        // 2031-01-01 00:00:00 UTC, or the browser's cap of 400 days from now.
        EXPECT_NEAR(double(secs(c.Expires)), double(std::min<int64_t>(1924992000, secs(now) + 400 * 86400)), 10);
      } else {
        EXPECT_NEAR(double(secs(c.Expires) - secs(now)), double(w.expiresFromNow), 10);
      }
    }
    // Catches cookies that are in the browser but not in the table.
    EXPECT_EQ(got.size(), want.size());
    // The page sees what is not HttpOnly, and only under its path.
    EXPECT_EQ(set->Find("v")->Text().find("strict="), std::string_view::npos);
    EXPECT_NE(set->Find("v")->Text().find("plain=1"), std::string_view::npos);
  });
  // An ASSERT that fails inside the lambda returns from the lambda only, so the handler is removed
  // in that case too.
  remove();
}

// A word's rectangle in points, with y growing downwards from the top of the page.
struct Box {
  double xMin, yMin, xMax, yMax;
};

// The words of the first page and the page's size, from pdftotext -bbox.
std::map<std::string, Box> words(const std::string& html, double* w, double* h) {
  std::map<std::string, Box> out;
  std::smatch m;
  std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
  // Without a match w and h stay as the caller set them, so callers start them at 0.
  if (std::regex_search(html, m, page)) {
    *w = std::stod(m[1]);
    *h = std::stod(m[2]);
  }
  std::regex word(R"re(<word xMin="(-?[0-9.]+)" yMin="(-?[0-9.]+)" xMax="(-?[0-9.]+)" yMax="(-?[0-9.]+)">([^<]+)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
    // emplace keeps the first box of a word that occurs more than once.
    out.emplace((*it)[5], Box{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return out;
}

// Prints each case twice, with its margins and with none, and takes the shift of two words between
// the two files as the margin.
TEST_F(BrowserStorage, PrintedWithTheToolkitsDefaults) {
  if (run("command -v pdfinfo pdftotext").empty()) GTEST_SKIP() << "poppler-utils is not installed";
  // The styles clear the page's own margins, so only the print margins move the words. Northwest
  // shows the left and top edges, Northeast the right one.
  ASSERT_TRUE(browser->Route("http://localhost/print.html",
                             "<!doctype html><style>html,body{margin:0;padding:0}"
                             "p{margin:0;font:20px/1 sans-serif}.r{text-align:right}</style>"
                             "<p>Northwest</p><p class=r>Northeast</p>"));
  // The process ID keeps test runs at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("vexo-print-rows-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    std::string name;
    window::PDFOptions in;
    std::string size;      // pdfinfo's page size, as the browser made it
    double width, height;  // points
    double margin;         // points, on every side
  };
  // Points are inches times 72, so the default 0.4 inch is 28.8. A zero height drops the given
  // width too and falls back to Letter.
  const std::vector<Case> cases = {
      {"the defaults: US Letter, 0.4 inch", {}, "612 x 792 pts (letter)", 612, 792, 28.8},
      {"a zero height is Letter too", {.PageSize = {8.27, 0}}, "612 x 792 pts (letter)", 612, 792, 28.8},
      // The browser keeps sizes in its own device units: 8.27 x 11.69 inches become 595.92 x
      // 841.92 points.
      {"A4 with one-inch margins", {.PageSize = {8.27, 11.69}, .Margins = window::Margins{1, 1, 1, 1}},
       "595.92 x 841.92 pts (A4)", 595.92, 841.92, 72},
  };
  Fixture f;
  f.Run([&] {
    PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true}));
    ASSERT_TRUE(page.Open("http://localhost/print.html"));
    fs::path file = dir / "page.pdf";
    // Takes the options through the toolkit's own conversion to protocol parameters, prints, and
    // measures the file. Each call overwrites the same file, so everything needed from it is read
    // before returning.
    auto print = [&](const window::PDFOptions& o, std::string* info, double* w, double* h) {
      auto params = webview2::printToPDFParams(window::pdfOptions(o));
      auto parsed = base::json::Parse(params.value_or(""));
      EXPECT_TRUE(parsed);
      auto pdf = browser->Request("cdp", {{"method", Value("Page.printToPDF")}, {"params", parsed.value_or(Value())}});
      EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error().Message());
      // The stream is a temporary that closes at the end of this statement, so the file is
      // complete before pdfinfo opens it.
      std::ofstream(file, std::ios::binary) << base::Base64Decode(pdf ? testing::text(*pdf, "data") : "").value_or("");
      if (info) *info = run("pdfinfo '" + file.string() + "'");
      return words(run("pdftotext -bbox '" + file.string() + "' -"), w, h);
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::string info;
      double w = 0, h = 0, rw = 0, rh = 0;
      auto ws = print(c.in, &info, &w, &h);
      // The inner replace escapes dots and parentheses, turning (letter) into \(letter\);
      // unescaped, the parentheses would be a group and not match the printed ones.
      EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+" + std::regex_replace(c.size, std::regex("[.()]"), "\\$&"))))
          << info;
      EXPECT_NEAR(w, c.width, 0.01);
      EXPECT_NEAR(h, c.height, 0.01);
      // The same page size without margins: the glyphs' own bearings cancel out.
      window::PDFOptions bare = c.in;
      // Zero margins have to be set explicitly, because an unset field means the 0.4 inch default.
      bare.Margins = window::Margins{};
      auto ref = print(bare, nullptr, &rw, &rh);
      ASSERT_TRUE(ws.contains("Northwest") && ws.contains("Northeast") && ref.contains("Northwest") &&
                  ref.contains("Northeast"));
      // The browser keeps margins in whole points and lays them out in whole CSS pixels: 0.4 inch
      // (28.8 points) prints as 28 points, 37 pixels, 27.75 points; one inch exactly.
      double printed = std::floor(std::floor(c.margin) * 4 / 3) * 0.75;
      // Bounds the loss by rounding: 28.8 - 27.75 is 1.05 points, and for one inch 72 - 72 is 0.
      EXPECT_LE(c.margin - printed, 1.1);
      EXPECT_NEAR(ws["Northwest"].xMin - ref["Northwest"].xMin, printed, 0.1);  // left
      EXPECT_NEAR(ws["Northwest"].yMin - ref["Northwest"].yMin, printed, 0.1);  // top
      // A right margin moves the edge to the left, so here the page without margins has the larger
      // value.
      EXPECT_NEAR(ref["Northeast"].xMax - ws["Northeast"].xMax, printed, 0.1);  // right
    }
  });
  // With an error code, a failed cleanup does not throw and fail the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vexo::pageharness
