/*
 * Runs ParseEndpoint over a table of accepted and refused texts, comparing either the four fields
 * of the connection or the exact message. A second test goes the other way, joining connections
 * back into URLs, and ends by wiping a set of credentials.
 */
#include "internal/settings/syncfolders.h"

#include <gtest/gtest.h>

namespace plenith::settings {
namespace {

TEST(ParseEndpoint, SplitsAndValidates) {
  // Spelled out instead of taken from kExampleEndpoint, so a change of that constant fails the
  // rows whose message contains it.
  const std::string example = "https://s3.us-west-2.amazonaws.com/my-bucket";
  struct row {
    std::string text;
    Connection want;
    // Empty means the text must parse; otherwise want is ignored and the message must match
    // exactly.
    std::string err;
  };
  // A host with no region in it gives us-east-1. In the mixed-case row the scheme and region come
  // out lower-cased while the endpoint keeps the host's case.
  const row rows[] = {
      {"  https://s3.eu-central-1.example.com/papers/2024/notes/ ",
       {"https://s3.eu-central-1.example.com", "eu-central-1", "papers", "2024/notes"}},
      {"https://storage.example.com/papers", {"https://storage.example.com", "us-east-1", "papers", ""}},
      {"HTTPS://S3.ap-south-1.Example.com:8443/b", {"https://S3.ap-south-1.Example.com:8443", "ap-south-1", "b", ""}},
      {"http://127.0.0.1:4569/bucket/pre", {"http://127.0.0.1:4569", "us-east-1", "bucket", "pre"}},
      {"http://localhost/bucket", {"http://localhost", "us-east-1", "bucket", ""}},
      {"http://[::1]:9000/bucket", {"http://[::1]:9000", "us-east-1", "bucket", ""}},
      {"", {}, "enter an S3 endpoint such as " + example},
      {"s3.example.com/bucket", {}, "the S3 endpoint must be a URL such as " + example},
      {"ftp://s3.example.com/bucket", {}, "the S3 endpoint must be a URL such as " + example},
      {"https://user:pw@s3.example.com/bucket", {}, "the S3 endpoint must be a URL such as " + example},
      {"https://s3.example.com/bucket?x=1", {}, "the S3 endpoint must be a URL such as " + example},
      {"https://s3.example.com/bucket#top", {}, "the S3 endpoint must be a URL such as " + example},
      {"https:///bucket", {}, "the S3 endpoint must be a URL such as " + example},
      {"https://s3.example.com", {}, "enter a bucket name"},
      {"https://s3.example.com//", {}, "enter a bucket name"},
      {"http://s3.example.com/bucket", {}, "S3 connections require HTTPS"},
      {"https://s3.example.com/bucket/../other", {}, "the endpoint path must not contain . or .. components"},
      {"https://s3.example.com/./bucket", {}, "the endpoint path must not contain . or .. components"},
  };
  for (const row& r : rows) {
    auto c = ParseEndpoint(r.text);
    if (!r.err.empty()) {
      // ASSERT ends the whole test at this row, because error() on the next line needs a failed
      // result.
      ASSERT_FALSE(c) << r.text;
      EXPECT_EQ(c.error().Message(), r.err) << r.text;
      continue;
    }
    ASSERT_TRUE(c) << r.text << ": " << c.error().Message();
    EXPECT_EQ(c->Endpoint, r.want.Endpoint) << r.text;
    EXPECT_EQ(c->Region, r.want.Region) << r.text;
    EXPECT_EQ(c->Bucket, r.want.Bucket) << r.text;
    EXPECT_EQ(c->Prefix, r.want.Prefix) << r.text;
  }
}

TEST(ParseEndpoint, URLJoinsTheConnectionBack) {
  // Slashes around the prefix are dropped when joining, and an empty prefix adds none.
  EXPECT_EQ((Connection{"https://s3.example.com", "", "b", "/a/b/"}).URL(), "https://s3.example.com/b/a/b");
  EXPECT_EQ((Connection{"https://s3.example.com", "", "b", ""}).URL(), "https://s3.example.com/b");
  // An endpoint that cannot be split comes back as it is, without bucket and prefix.
  EXPECT_EQ((Connection{"not an endpoint", "", "b", "p"}).URL(), "not an endpoint");
  auto c = ParseEndpoint("https://s3.example.com/b/x/y");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->URL(), "https://s3.example.com/b/x/y");
  Credentials k{"a", "secret", "t"};
  Wipe(k);
  EXPECT_TRUE(k.AccessKey.empty() && k.SecretKey.empty() && k.Token.empty());
}

}  // namespace
}  // namespace plenith::settings
