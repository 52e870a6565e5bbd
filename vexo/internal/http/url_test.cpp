/*
 * Checks URL parsing, reference resolution, IP literals and SecureOrLoopback against tables of
 * inputs. Most rows carry their input into the failure message, so a new case usually needs just a
 * new row.
 */
#include "vexo/internal/http/url.h"

#include <gtest/gtest.h>

#include "vexo/internal/http/http.h"

namespace vexo::http {
namespace {

TEST(URL, PartsAndResolution) {
  auto u = ParseURL("HTTPS://user:pw@[::1]:8443/a/b/c?q=1#frag").value();
  EXPECT_EQ(u.scheme, "https");
  EXPECT_EQ(u.userInfo, "user:pw");
  EXPECT_EQ(u.host, "::1");
  EXPECT_EQ(u.port, "8443");
  EXPECT_EQ(u.path, "/a/b/c?q=1");
  EXPECT_EQ(u.HostPort(), "[::1]:8443");
  // These fail at different steps: no scheme, empty host, port above 65535, unclosed bracket, a
  // space, and a letter in the port.
  for (const char* bad : {"no-scheme", "https:///x", "https://h:99999/", "https://[::1/", "https://a b/",
                          "https://h:8x/"}) {
    EXPECT_FALSE(ParseURL(bad)) << bad;
  }
  // The last row climbs past the root and must stop there.
  struct Row {
    const char* ref;
    const char* want;
  } rows[] = {
      {"d", "https://h/a/b/d"},          {"../d", "https://h/a/d"},   {"/x/./y/../z", "https://h/x/z"},
      {"?q", "https://h/a/b/c?q"},        {"//o.example/p", "https://o.example/p"},
      {"http://p.example:81/", "http://p.example:81/"}, {"../../../..", "https://h/"},
  };
  // The base has a query of its own, so the rows also show that "?old" does not survive into a
  // result.
  auto b = ParseURL("https://h/a/b/c?old").value();
  for (const Row& r : rows) EXPECT_EQ(Resolve(b, r.ref).value().String(), r.want) << r.ref;
}

TEST(IP, LiteralsAndLoopback) {
  struct Row {
    const char* text;
    bool valid, loopback;
  } rows[] = {
      {"127.0.0.1", true, true},    {"127.255.0.9", true, true}, {"10.1.2.3", true, false},
      {"::1", true, true},          {"::ffff:127.0.0.2", true, true}, {"fe80::1", true, false},
      {"1:2:3:4:5:6:7:8", true, false}, {"::", true, false},
      {"256.1.1.1", false, false},  {"1.2.3", false, false},     {"01.2.3.4", false, false},
      {"1:2:3:4:5:6:7:8:9", false, false}, {"1::2::3", false, false}, {"localhost", false, false},
      {"1:", false, false},
  };
  for (const Row& r : rows) {
    auto ip = ParseIP(r.text);
    EXPECT_EQ(ip.has_value(), r.valid) << r.text;
    // Refused literals have no address to test, so their loopback column is unused.
    if (ip) {
      EXPECT_EQ(IsLoopbackIP(*ip), r.loopback) << r.text;
    }
  }
}

TEST(SecureOrLoopback, Schemes) {
  for (const char* ok : {"https://example.com/x", "http://127.0.0.1:8080/", "http://localhost/", "http://[::1]/"}) {
    EXPECT_TRUE(SecureOrLoopback(ok)) << ok;
  }
  // "LOCALHOST" is expected to fail, so the name is matched in lower case, and a mere "localhost"
  // prefix is not enough.
  for (const char* bad : {"http://192.168.1.1/", "http://LOCALHOST/", "ftp://example.com/", "file:///etc/passwd",
                          "http://localhost.example.com/"}) {
    EXPECT_FALSE(SecureOrLoopback(bad)) << bad;
  }
}

}  // namespace
}  // namespace vexo::http
