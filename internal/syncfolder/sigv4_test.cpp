#include "internal/syncfolder/sigv4.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"

namespace plenith::syncfolder {
namespace {

namespace json = vexo::base::json;

HeaderList pairs(const json::Value* v) {
  HeaderList out;
  if (!v) return out;
  for (const json::Value& p : v->Elements()) {
    out.emplace_back(std::string(*p.Elements()[0].String()), std::string(*p.Elements()[1].String()));
  }
  return out;
}

std::string text(const json::Value& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  return v ? std::string(*v->String()) : std::string();
}

TEST(SigV4, EqualsTheReferenceSigner) {
  auto file = vexo::base::ReadFile(vexo::base::SourcePath("internal/syncfolder/testdata/sigv4_cases.json"));
  ASSERT_TRUE(file);
  auto doc = json::Parse(*file);
  ASSERT_TRUE(doc);
  Credentials keys{text(*doc, "accessKey"), text(*doc, "secretKey"), ""};
  // 20240309T170405Z
  auto when = std::chrono::sys_days(std::chrono::year(2024) / 3 / 9) + std::chrono::hours(17) +
              std::chrono::minutes(4) + std::chrono::seconds(5);
  int rows = 0;
  for (const json::Value& c : doc->Find("cases")->Elements()) {
    keys.Token = text(c, "token");
    signInput in{.Method = text(c, "method"),
                 .Endpoint = text(c, "endpoint"),
                 .Path = text(c, "path"),
                 .Query = pairs(c.Find("query")),
                 .Extra = pairs(c.Find("headers")),
                 .PayloadHash = text(c, "payloadHash"),
                 .Time = when,
                 .Region = text(c, "region"),
                 .Keys = &keys};
    signedRequest s = signV4(in);
    std::string name = text(c, "name");
    EXPECT_EQ(s.URL, text(c, "url")) << name;
    EXPECT_EQ(s.CanonicalRequest, text(c, "canonicalRequest")) << name;
    EXPECT_EQ(s.Authorization, text(c, "authorization")) << name;
    bool token = false, agent = false;
    for (const auto& [k, v] : s.Headers) {
      token |= k == "X-Amz-Security-Token";
      agent |= k == "User-Agent" && v == "Vellumor/0.1 S3Sync";
    }
    EXPECT_EQ(token, !keys.Token.empty()) << name;
    EXPECT_TRUE(agent) << name;
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

TEST(SigV4, Escaping) {
  EXPECT_EQ(escapeS3("/b/a b+c%d~e/\xc3\xbc//x", true), "/b/a%20b%2Bc%25d~e/%C3%BC//x");
  EXPECT_EQ(escapeS3("a/b=c&d", false), "a%2Fb%3Dc%26d");
}

}  // namespace
}  // namespace plenith::syncfolder
