#include "internal/syncfolder/s3xml.h"

#include <gtest/gtest.h>

#include "internal/syncfolder/store.h"

namespace plenith::syncfolder {
namespace {

TEST(S3XML, RootChildren) {
  auto e = xmlRootChildren(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
      "<Code>AccessDenied</Code><Message>No &amp; &lt;way&gt; &#233;&#x1F600;</Message>"
      "<Detail><Inner>x</Inner>y</Detail><Empty/><!-- note --><s3:Key><![CDATA[a<b]]></s3:Key></Error>");
  ASSERT_TRUE(e) << e.error().Message();
  EXPECT_EQ(e->at("Code"), "AccessDenied");
  EXPECT_EQ(e->at("Message"), "No & <way> \xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(e->at("Detail"), "xy");
  EXPECT_EQ(e->at("Empty"), "");
  EXPECT_EQ(e->at("Key"), "a<b");
  auto up = xmlRootChildren("<InitiateMultipartUploadResult><Bucket>b</Bucket><UploadId>2~x</UploadId>"
                            "</InitiateMultipartUploadResult>");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->at("UploadId"), "2~x");

  for (const char* bad : {"", "plain text", "<a>", "<a></b>", "<a><b></a></b>", "<a/><b/>",
                          "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "<a><b>&bogus;</b></a>", "<a><b>&#0;</b></a>",
                          "<a><b>&#x110000;</b></a>", "text<a/>"}) {
    EXPECT_FALSE(xmlRootChildren(bad)) << bad;
  }
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<a>";
  EXPECT_FALSE(xmlRootChildren(deep));
}

TEST(S3XML, CompletionList) {
  EXPECT_EQ(completeMultipartXML({{1, "\"e1\""}, {2, "<&>"}}),
            "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>&quot;e1&quot;</ETag></Part>"
            "<Part><PartNumber>2</PartNumber><ETag>&lt;&amp;&gt;</ETag></Part></CompleteMultipartUpload>");
  auto back = xmlRootChildren(completeMultipartXML({{7, "\"x\""}}));
  ASSERT_TRUE(back);
}

TEST(S3XML, ErrorsOfAnswers) {
  struct row {
    int64_t status;
    std::string body, text;
    bool missing, changed;
  };
  const row rows[] = {
      {404, "", "S3 404: Not Found", true, false},
      {412, "<Error><Code>PreconditionFailed</Code></Error>", "S3 412: PreconditionFailed", false, true},
      {409, "not xml", "S3 409: Conflict", false, true},
      {403, "<Error><Code>AccessDenied</Code><Message>m</Message></Error>", "S3 403: AccessDenied", false, false},
      {307, "", "S3 307: Temporary Redirect", false, false},
      {500, "<Error><Code>a\nb</Code></Error>", "S3 500: ab", false, false},
      {503, "<Error><Code></Code></Error>", "S3 503: Service Unavailable", false, false},
  };
  for (const row& r : rows) {
    vexo::base::Error e = s3ErrorOf(r.status, r.body);
    EXPECT_EQ(e.Message(), r.text);
    EXPECT_EQ(vexo::base::Is(e, ErrObjectMissing), r.missing) << r.text;
    EXPECT_EQ(vexo::base::Is(e, ErrObjectChanged), r.changed) << r.text;
    const s3Error* d = vexo::base::As<s3Error>(e);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Status, r.status);
  }
}

}  // namespace
}  // namespace plenith::syncfolder
