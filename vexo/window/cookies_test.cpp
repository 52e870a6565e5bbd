/*
 * Runs the cookie calls against a headless platform whose jar the test installs and reads
 * directly. Listing first fails for want of a jar; then three cookies are set, listed through
 * filters, and removed. The steps share one jar and build on each other, so the counts near the
 * end depend on the cookies stored earlier.
 */
#include <gtest/gtest.h>

#include "vexo/internal/headless/services.h"
#include "vexo/window/page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using testing::Fixture;

TEST(CookiesTest, TheModuleFiltersWhatThePlatformLists) {
  Fixture f;
  f.Run([&] {
    auto& app = f.backend->HeadlessApp();
    // Without the engine's cookies: the platform's error, never an empty list.
    auto none = Cookies().List();
    ASSERT_FALSE(none);
    EXPECT_TRUE(base::Is(none.error(), platform::ErrUnsupported()));
    EXPECT_EQ(CookiesModule().List().error().Message(),
              "vexo: cookies: a CookiesModule of no session; use vexo.Cookies or Session.Cookies");
    EXPECT_FALSE(CookiesModule().Clear());

    // An empty jar differs from none: from here on the calls succeed.
    app.Jar = std::make_shared<std::vector<platform::Cookie>>();
    auto jar = Cookies();
    auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1767139200));
    ASSERT_TRUE(jar.Set({.Name = "a", .Value = "1", .Domain = "vexo.localhost", .Path = "/",
                         .Expires = at, .Secure = true, .SameSite = CookieSameSite::Strict}));
    // Same name and path as the first cookie, but the leading dot makes it another domain, so it
    // is added and does not replace value 1.
    ASSERT_TRUE(jar.Set({.Name = "a", .Value = "2", .Domain = ".vexo.localhost", .Path = "/"}));
    ASSERT_TRUE(jar.Set({.Name = "b", .Value = "3", .Domain = "vexo.localhost", .Path = "/x",
                         .HTTPOnly = true, .SameSite = CookieSameSite::Lax}));
    // The jar keeps SameSite as text, and a cookie that leaves it unset is stored with an empty
    // string.
    EXPECT_EQ((*app.Jar)[0].SameSite, "strict");
    EXPECT_EQ((*app.Jar)[1].SameSite, "");

    struct Case {
      std::string name;
      CookieFilter filter;
      std::vector<std::string> values;
    };
    // Filter fields combine, so name "a" with path "/x" finds nothing although each matches alone.
    // The URL case still returns all three values; only the recorded URL shows that it was passed
    // on.
    for (const auto& c : std::vector<Case>{
             {"all", {}, {"1", "2", "3"}},
             {"by name", {.Name = "a"}, {"1", "2"}},
             {"a domain cookie is not the host's", {.Name = "a", .Domain = ".vexo.localhost"}, {"2"}},
             {"by path", {.Path = "/x"}, {"3"}},
             {"nothing matches", {.Name = "a", .Path = "/x"}, {}},
             {"the URL goes to the platform", {.URL = "http://vexo.localhost/x"}, {"1", "2", "3"}},
         }) {
      SCOPED_TRACE(c.name);
      auto got = jar.List(c.filter);
      ASSERT_TRUE(got);
      std::vector<std::string> values;
      for (const auto& k : *got) values.push_back(k.Value);
      EXPECT_EQ(values, c.values);
      EXPECT_EQ(app.CookieURLs.back(), c.filter.URL);
    }
    auto first = jar.List({.Name = "a", .Domain = "vexo.localhost"});
    ASSERT_TRUE(first && first->size() == 1);
    EXPECT_EQ((*first)[0].Expires, at);
    EXPECT_TRUE((*first)[0].Secure);
    EXPECT_EQ((*first)[0].SameSite, CookieSameSite::Strict);

    // Domain takes part in the match: the host's own "a" stays, which leaves two of three cookies.
    ASSERT_TRUE(jar.Delete({.Name = "a", .Domain = ".vexo.localhost", .Path = "/"}));
    EXPECT_EQ(jar.List()->size(), 2u);
    ASSERT_TRUE(jar.Clear());
    EXPECT_TRUE(jar.List()->empty());

    // A named session needs a store of its own, which this platform cannot make.
    auto work = std::make_shared<Session>();
    work->Name = "work";
    auto named = CookiesModule(work).List();
    ASSERT_FALSE(named);
    EXPECT_TRUE(base::Is(named.error(), platform::ErrUnsupported()));
    // The failed call must not leave the session counted as attached.
    EXPECT_EQ(work->attached, 0);
  });
}

}  // namespace
}  // namespace vexo::window
