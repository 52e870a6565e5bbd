/*
 * Checks the mapping between application URLs and their ".localhost" web forms in both directions
 * against literal inputs and results. The tests share one scheme predicate, and input that cannot
 * be mapped is expected back unchanged. AppURL and AppOrigin run over the same rows, and a few
 * URLs go through WebURL and back.
 */
#include "vexo/internal/schemehost/schemehost.h"

#include <gtest/gtest.h>

namespace vexo::schemehost {
namespace {

// Two of the names overlap on purpose of the lookup: "docs.vexo" ends in the label "vexo", so
// "a.docs.vexo.localhost" fits both. The comparison is case-sensitive, so mixed-case inputs match
// only because the scheme is lower-cased before the predicate is asked.
bool apps(std::string_view s) { return s == "vexo" || s == "docs.vexo" || s == "app"; }

TEST(SchemeHostTest, WebURL) {
  std::string l63(63, 'a'), l64(64, 'a');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253, the longest host validHost takes. The limit applies to
  // the host before ".vexo.localhost" is added, so the resulting web host may be longer.
  std::string long253 = std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                        std::string(63, 'd') + "." + std::string(61, 'e');
  struct Case {
    std::string in, want;
  };
  // Rows whose two strings are equal have no web form, for different reasons: a port's colon fails
  // validHost, "@" is refused before the scheme is looked up, "vexo:/no-host" lacks the "//" that
  // split needs, and a space stops split even in the path.
  std::vector<Case> cases = {
      {"vexo://localhost/index.html", "http://vexo.localhost/index.html"},
      {"vexo://app/x?y#z", "http://app.vexo.localhost/x?y#z"},
      {"VEXO://LocalHost/A", "http://vexo.localhost/A"},
      {"vexo://localhost", "http://vexo.localhost"},
      {"vexo://App.Example/p", "http://app.example.vexo.localhost/p"},
      {"vexo://localhost:8080/", "vexo://localhost:8080/"},
      {"vexo://user@localhost/", "vexo://user@localhost/"},
      {"vexo:opaque", "vexo:opaque"},
      {"vexo:/no-host", "vexo:/no-host"},
      {"https://localhost/", "https://localhost/"},
      {"other://localhost/", "other://localhost/"},
      {"vexo://" + l63 + "/", "http://" + l63 + ".vexo.localhost/"},
      {"vexo://" + l64 + "/", "vexo://" + l64 + "/"},
      {"vexo://-a/", "vexo://-a/"},
      {"vexo://a-/", "vexo://a-/"},
      {"vexo://a..b/", "vexo://a..b/"},
      {"vexo://a_b/", "vexo://a_b/"},
      {"vexo://" + long253 + "/", "http://" + long253 + ".vexo.localhost/"},
      {"vexo://x" + long253 + "/", "vexo://x" + long253 + "/"},
      {"vexo://a b/", "vexo://a b/"},
      {"vexo://localhost/a b", "vexo://localhost/a b"},
      // docs.vexo would take the web host "a.docs.vexo.localhost": vexo://a.docs has no web form.
      {"vexo://a.docs/", "vexo://a.docs/"},
      {"docs.vexo://a/", "http://a.docs.vexo.localhost/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WebURL(c.in, apps), c.want);
  }
}

TEST(SchemeHostTest, AppURLAndOrigin) {
  struct Case {
    std::string in, url, origin;
  };
  // AppOrigin maps only when nothing or a single "/" follows the host, so a row with a path
  // changes in url but not in origin. An unmapped result also keeps its upper case.
  std::vector<Case> cases = {
      {"http://vexo.localhost/a", "vexo://localhost/a", "http://vexo.localhost/a"},
      {"http://vexo.localhost", "vexo://localhost", "vexo://localhost"},
      {"http://vexo.localhost/", "vexo://localhost/", "vexo://localhost"},
      {"HTTP://APP.VEXO.LOCALHOST/x?y#z", "vexo://app/x?y#z", "HTTP://APP.VEXO.LOCALHOST/x?y#z"},
      {"http://app.vexo.localhost", "vexo://app", "vexo://app"},
      {"http://a.docs.vexo.localhost/", "docs.vexo://a/", "docs.vexo://a"},
      {"http://vexo.localhost:80/a", "http://vexo.localhost:80/a", "http://vexo.localhost:80/a"},
      {"http://u:p@vexo.localhost/a", "http://u:p@vexo.localhost/a", "http://u:p@vexo.localhost/a"},
      {"http://localhost/", "http://localhost/", "http://localhost/"},
      {"http://.localhost/", "http://.localhost/", "http://.localhost/"},
      {"https://vexo.localhost/", "https://vexo.localhost/", "https://vexo.localhost/"},
      {"http://other.localhost/", "http://other.localhost/", "http://other.localhost/"},
      {"http://-x.vexo.localhost/", "http://-x.vexo.localhost/", "http://-x.vexo.localhost/"},
      {"http://vexo.localhost.evil.com/", "http://vexo.localhost.evil.com/",
       "http://vexo.localhost.evil.com/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AppURL(c.in, apps), c.url);
    EXPECT_EQ(AppOrigin(c.in, apps), c.origin);
  }
  // Round trips.
  for (std::string u : {"vexo://localhost/index.html", "vexo://app/x?y#z", "docs.vexo://a/b"}) {
    EXPECT_EQ(AppURL(WebURL(u, apps), apps), u);
  }
}

TEST(SchemeHostTest, AppHostPrefersTheLongestScheme) {
  auto h = AppHost("a.docs.vexo.localhost", apps);
  EXPECT_TRUE(h.OK);
  EXPECT_EQ(h.Scheme, "docs.vexo");
  EXPECT_EQ(h.Name, "a");
  h = AppHost("vexo.localhost", apps);
  EXPECT_EQ(h.Scheme, "vexo");
  EXPECT_EQ(h.Name, "localhost");
  h = AppHost("docs.vexo.localhost", apps);
  EXPECT_EQ(h.Scheme, "docs.vexo");
  // The scheme is found here but the name is not valid, so Scheme is filled in while OK is false:
  // callers have to test OK.
  EXPECT_FALSE(AppHost("x_y.vexo.localhost", apps).OK);
  EXPECT_FALSE(AppHost("localhost.vexo.localhost", apps).OK);
  EXPECT_FALSE(AppHost("localhost", apps).OK);
  EXPECT_FALSE(AppHost("nothing.localhost", apps).OK);
  // nullptr makes an empty std::function, which throws when called; AppHost tests it first.
  EXPECT_FALSE(AppHost("vexo.localhost", nullptr).OK);
  EXPECT_TRUE(detail::validHost(std::string(63, 'a')));
  EXPECT_FALSE(detail::validHost("Upper"));
  EXPECT_FALSE(detail::validHost(""));
  EXPECT_FALSE(detail::validHost("a."));
}

}  // namespace
}  // namespace vexo::schemehost
