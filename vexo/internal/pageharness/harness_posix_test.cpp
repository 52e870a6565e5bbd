// The harness's own paths that the browser tests of other packages build on.
#include <gtest/gtest.h>

#include <algorithm>

#include "vexo/internal/pageharness/harness.h"
#include "vexo/internal/pageharness/harness_test_util.h"
#include "vexo/window/window_test_util.h"

namespace vexo::pageharness {
namespace {

// Requests under a host prefix reach the program, whose answer the page reads byte for byte.
TEST(PageHarness, RequestsUnderAHostPrefixAreAnsweredByTheProgram) {
  std::string why;
  Browser* browser = Browser::Shared(&why);
  if (!browser) GTEST_SKIP() << why;
  ASSERT_TRUE(browser->Request("host", {{"prefix", base::json::Value("http://localhost/served/")}}));
  window::testing::Fixture f;
  f.Run([&] {
    PageHost page(*browser, *f.backend, window::NewWindow({.Hidden = true}));
    std::vector<std::string> asked;
    page.OnRequest = [&](const base::json::Value& r) {
      std::string url(r.Find("url")->Text());
      asked.push_back(std::string(r.Find("method")->Text()) + " " + url);
      if (url.ends_with("/page.html")) return PageHost::Response{.Headers = {{"content-type", "text/html"}}, .Body = "<p>served</p>"};
      std::string body = url.ends_with("/one") ? std::string("\xff") : std::string("\0\x01\xfe\xff", 4) + "ab";
      return PageHost::Response{.Status = 201, .Headers = {{"x-kind", "bytes"}}, .Body = body};
    };
    auto opened = page.Open("http://localhost/served/page.html");
    ASSERT_TRUE(opened) << opened.error().Message();
    auto got = page.Await(R"(Promise.all(['bytes', 'one'].map(async (name) => {
      const r = await fetch(name, { method: 'POST', body: 'x' });
      return [r.status, r.headers.get('x-kind'), [...new Uint8Array(await r.arrayBuffer())]];
    })).then((v) => [document.body.textContent, v]))");
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(testing::json(*got), R"({"v":["served",[[201,"bytes",[0,1,254,255,97,98]],[201,"bytes",[255]]]]})");
    // The page sends its two requests together, so they may reach the program in either order.
    ASSERT_EQ(asked.size(), 3u);
    std::sort(asked.begin() + 1, asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"GET http://localhost/served/page.html",
                                               "POST http://localhost/served/bytes",
                                               "POST http://localhost/served/one"}));
  });
}

}  // namespace
}  // namespace vexo::pageharness
