/*
 * Exercises an S3Store against an in-memory bucket in place of the network. Each test hands a
 * fakeS3 to store(), which shares ownership, so the test can still read its objects and log or
 * flip its switches while acting through the store's own calls. Send records the request, splits
 * its URL into path and query, and picks the answer by method and query; the objects map carries
 * state from one request to the next.
 */
#include "internal/syncfolder/s3.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/syncfolder/s3xml.h"

namespace plenith::syncfolder {
namespace {

// A bucket in memory behind the transport, with switches for services that ignore write
// conditions or answer with a redirect.
class fakeS3 final : public Transport {
 public:
  struct sent {
    std::string method, url;
    int64_t size;
  };
  bool ignoreConditions = false;
  bool redirect = false;
  std::map<std::string, std::string> objects;  // by path
  std::vector<sent> log;

  vexo::base::Result<s3Answer> Send(std::stop_token, const s3Outgoing& r) override {
    log.push_back({r.Method, r.URL, r.Size});
    auto header = [&](std::string_view name) -> std::optional<std::string> {
      for (const auto& [k, v] : r.Headers) {
        if (k == name) return v;
      }
      return std::nullopt;
    };
    EXPECT_TRUE(header("Authorization").has_value());
    if (redirect) return answer(307, "");
    std::string url = r.URL.substr(r.URL.find('/', 8));
    std::string path = url.substr(0, url.find('?'));
    std::string query = url.find('?') == std::string::npos ? "" : url.substr(url.find('?') + 1);
    std::string body;
    if (r.Body) {
      body.resize(static_cast<size_t>(r.Size));
      (void)r.Body->ReadAt(std::span(body.data(), body.size()), 0);
    }
    auto it = objects.find(path);
    // A path with no second slash, such as /bkt, is the bucket itself and exists without any
    // object.
    if (r.Method == "HEAD") return path.find('/', 1) == std::string::npos || it != objects.end() ? answer(200, "") : answer(404, "");
    if (r.Method == "GET") return it == objects.end() ? answer(404, "<Error><Code>NoSuchKey</Code></Error>") : answer(200, it->second, etag(it->second));
    if (r.Method == "DELETE") {
      if (query.empty()) objects.erase(path);
      return answer(204, "");
    }
    if (r.Method == "POST" && query == "uploads=") return answer(200, "<R><UploadId>up1</UploadId></R>");
    if (r.Method == "POST") {
      EXPECT_TRUE(xmlRootChildren(body));
      std::string whole;
      // The map is ordered by part number, so the parts join correctly whatever order they arrived
      // in.
      for (auto& [k, v] : parts) whole += v;
      objects[path] = whole;
      parts.clear();
      return answer(200, "<R><ETag>\"done\"</ETag></R>");
    }
    if (query.starts_with("partNumber=")) {
      // Skips the 11 characters of partNumber=; stoi stops at the first non-digit, so parameters
      // after the number are ignored.
      parts[std::stoi(query.substr(11))] = body;
      return answer(200, "", "\"p\"");
    }
    if (!ignoreConditions) {
      if (header("If-None-Match") && it != objects.end()) return answer(412, "<Error><Code>PreconditionFailed</Code></Error>");
      if (auto m = header("If-Match"); m && (it == objects.end() || etag(it->second) != *m)) return answer(412, "");
    }
    objects[path] = body;
    return answer(200, "", etag(body));
  }

 private:
  // Derived from the bytes alone: rewriting the same content keeps the tag, so a test needs
  // different bytes to see a change.
  static std::string etag(const std::string& b) { return "\"" + std::to_string(std::hash<std::string>{}(b)) + "\""; }
  static s3Answer answer(int64_t status, std::string body, std::string etag = "") {
    return {status, std::move(etag), std::make_unique<vexo::base::StringReader>(std::move(body))};
  }
  // Shared by all uploads and emptied on completion, so the fake handles one multipart upload at a
  // time.
  std::map<int, std::string> parts;
};

std::unique_ptr<S3Store> store(std::shared_ptr<fakeS3> t, std::string prefix = "/pre/") {
  auto s = NewS3({"http://127.0.0.1:9000/", "", "bkt", prefix}, {"AK", "SK", ""}, t);
  EXPECT_TRUE(s);
  return std::move(*s);
}

vexo::base::Result<std::string> put(S3Store& s, const std::string& key, const std::string& bytes,
                                    std::string_view cond) {
  vexo::base::StringReader r(bytes);
  return s.Write({}, key, r, static_cast<int64_t>(bytes.size()), cond);
}

TEST(S3Store, ConstructionAndObjectPaths) {
  auto t = std::make_shared<fakeS3>();
  auto s = store(t);
  EXPECT_EQ(s->Config().Endpoint, "http://127.0.0.1:9000");
  EXPECT_EQ(s->Config().Region, "us-east-1");
  // object() gives the path unescaped; escaping shows up in the URL, where the space becomes %20
  // and the plus %2B.
  EXPECT_EQ(s->object("a b/c+d"), "/bkt/pre/a b/c+d");
  EXPECT_EQ(store(t, "")->object("k"), "/bkt/k");
  EXPECT_TRUE(vexo::base::Is(NewS3({"https://h", "r", "b", ""}, {"AK", "", ""}, t).error(), ErrNoCredentials));
  EXPECT_EQ(NewS3({"http://h", "r", "b", ""}, {"AK", "SK", ""}, t).error().Message(), "S3 connections require HTTPS");
  ASSERT_TRUE(put(*s, "a b+c", "x", kUnconditional));
  EXPECT_EQ(t->log.back().url, "http://127.0.0.1:9000/bkt/pre/a%20b%2Bc");
}

TEST(S3Store, ConditionsAndErrors) {
  auto t = std::make_shared<fakeS3>();
  auto s = store(t);
  auto first = put(*s, "k", "one", kCreateOnly);
  ASSERT_TRUE(first);
  EXPECT_TRUE(vexo::base::Is(put(*s, "k", "two", kCreateOnly).error(), ErrObjectChanged));
  // first holds the tag of "one", which still matches here; this write makes it stale, so the same
  // tag fails next.
  EXPECT_TRUE(put(*s, "k", "two", *first));
  EXPECT_TRUE(vexo::base::Is(put(*s, "k", "three", *first).error(), ErrObjectChanged));
  auto missing = s->Read({}, "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "S3 404: NoSuchKey");
  EXPECT_TRUE(vexo::base::Is(missing.error(), ErrObjectMissing));
  EXPECT_FALSE(*s->Exists({}, "none"));
  EXPECT_TRUE(*s->Exists({}, "k"));
  EXPECT_EQ(*readMetadata({}, *s, "k"), "two");
  t->redirect = true;
  EXPECT_EQ(s->Read({}, "k").error().Message(), "S3 307: Temporary Redirect");
}

TEST(S3Store, MultipartOnlyForLargeUnconditionalWrites) {
  auto t = std::make_shared<fakeS3>();
  auto s = store(t);
  struct row {
    int64_t size;
    std::string_view cond;
    std::vector<int64_t> parts;  // empty: one PUT
  };
  const int64_t M = 1 << 20;
  // 8 MiB is the first size to be split and also the part size; 20 MiB gives 8 + 8 + 4. A
  // create-only condition keeps even 20 MiB in a single PUT.
  for (const row& r : {row{8 * M, kUnconditional, {8 * M}}, row{8 * M - 1, kUnconditional, {}},
                       row{20 * M, kUnconditional, {8 * M, 8 * M, 4 * M}}, row{20 * M, kCreateOnly, {}}}) {
    t->log.clear();
    std::string bytes(static_cast<size_t>(r.size), 'q');
    bytes[5] = 'x';
    // All rows share one bucket, so the create-only 20 MiB row needs a key of its own; on the key
    // of the row before it, it would be answered 412.
    std::string key = "obj" + std::to_string(r.size) + (r.cond.empty() ? "c" : "u");
    ASSERT_TRUE(put(*s, key, bytes, r.cond)) << r.size;
    std::vector<int64_t> parts;
    for (const auto& l : t->log) {
      if (l.url.find("partNumber=") != std::string::npos) parts.push_back(l.size);
    }
    EXPECT_EQ(parts, r.parts) << r.size;
    EXPECT_EQ(t->objects.at("/bkt/pre/" + key), bytes);
  }
}

TEST(S3Store, ConnectionTest) {
  auto t = std::make_shared<fakeS3>();
  auto s = store(t);
  EXPECT_TRUE(s->TestConnection({}));
  EXPECT_TRUE(t->objects.empty()) << "the probe is deleted";
  t->ignoreConditions = true;
  EXPECT_EQ(s->TestConnection({}).error().Message(),
            "this service must support conditional writes to protect synced files");
  // The probe object must be gone after a failed test too, not just after a successful one.
  EXPECT_TRUE(t->objects.empty());
}

}  // namespace
}  // namespace plenith::syncfolder
