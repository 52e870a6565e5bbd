// The S3 store over the real HTTP client against s3rver, alone and behind the test front that
// checks signatures (s3rver does not), enforces write conditions and plays a hostile service
// (tools/s3-oracle/front.mjs). CTest
// starts the service first (tools/s3-oracle/fixture.sh) and names its ports in a file; each
// test keeps to a prefix of its own, faults included, so that tests run side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "internal/syncfolder/chunker.h"
#include "internal/syncfolder/engine.h"
#include "internal/syncfolder/s3.h"
#include "internal/syncfolder/transfer.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"
#include "vexo/internal/http/http.h"

namespace plenith::syncfolder {
namespace {

using vexo::base::Is;

constexpr std::string_view kBucket = "vellumor-test";
// s3rver's own keys.
const Credentials kKeys{"S3RVER", "S3RVER", ""};

struct service {
  int s3rver = 0, front = 0;
};

std::optional<service> running() {
#ifdef VEXO_S3_SERVICE
  std::ifstream in(VEXO_S3_SERVICE);
  service s;
  std::string name;
  int port = 0;
  while (in >> name >> port) (name == "front" ? s.front : s.s3rver) = port;
  if (s.front && s.s3rver) return s;
#endif
  return std::nullopt;
}

class S3Live : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = running();
    if (!s) {
      GTEST_SKIP() << "no S3 service: run through ctest, whose fixture starts tools/s3-oracle/fixture.sh "
                      "once tools/deps.sh has installed its packages";
    }
    svc = *s;
    prefix = "t" + newID();
  }

  std::string endpoint(int port) const { return "http://127.0.0.1:" + std::to_string(port); }

  std::unique_ptr<S3Store> open(int port, Credentials keys = kKeys) {
    auto s = NewS3({endpoint(port), "", std::string(kBucket), prefix}, keys);
    EXPECT_TRUE(s) << s.error().Message();
    return s ? std::move(*s) : nullptr;
  }

  // Turns on a fault of the front for the next times requests of this test's prefix (0: all).
  void fault(std::string_view name, int times = 0) {
    std::string url = fmt::format("{}/__front/fault?scope=/{}/{}/&name={}", endpoint(svc.front), kBucket, prefix, name);
    if (times > 0) url += "&times=" + std::to_string(times);
    auto r = client()->Get({}, {url, {}});
    ASSERT_TRUE(r && r->status == 204) << url;
  }
  void reset() {
    auto r = client()->Get({}, {fmt::format("{}/__front/reset?scope=/{}/{}/", endpoint(svc.front), kBucket, prefix), {}});
    ASSERT_TRUE(r && r->status == 204);
  }
  static std::shared_ptr<vexo::http::Client> client() {
    static auto c = vexo::http::NewClient({}).value();
    return c;
  }

  service svc;
  std::string prefix;
};

vexo::base::Result<std::string> putLive(S3Store& s, const std::string& key, const std::string& bytes,
                                    std::string_view cond) {
  vexo::base::StringReader r(bytes);
  return s.Write({}, key, r, static_cast<int64_t>(bytes.size()), cond);
}

vexo::base::Result<std::string> getLive(S3Store& s, const std::string& key) {
  ObjectBody b = TRY(s.Read({}, key));
  return vexo::base::ReadAll(*b.Body, 64 << 20);
}

std::string noiseLive(uint64_t x, size_t size) {
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    out += static_cast<char>(x >> 56);
  }
  return out;
}

TEST_F(S3Live, ConditionalWritesThroughTheFront) {
  auto s = open(svc.front);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->TestConnection({})) << "a service that keeps conditions passes";
  auto first = putLive(*s, ".vellumor/index.json", "one", kCreateOnly);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_TRUE(first->starts_with('"')) << *first;
  auto again = putLive(*s, ".vellumor/index.json", "two", kCreateOnly);
  ASSERT_FALSE(again);
  EXPECT_TRUE(Is(again.error(), ErrObjectChanged)) << again.error().Message();
  EXPECT_EQ(again.error().Message(), "S3 412: PreconditionFailed");
  auto second = putLive(*s, ".vellumor/index.json", "two", *first);
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_TRUE(Is(putLive(*s, ".vellumor/index.json", "three", *first).error(), ErrObjectChanged));
  auto body = s->Read({}, ".vellumor/index.json");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->ETag, *second);
  EXPECT_EQ(vexo::base::ReadAll(*body->Body).value(), "two");
  EXPECT_TRUE(putLive(*s, ".vellumor/index.json", "four", kUnconditional));
  EXPECT_EQ(*readMetadata({}, *s, ".vellumor/index.json"), "four");
  // An ETag for an object that is not there refuses the write too.
  EXPECT_TRUE(Is(putLive(*s, "gone", "x", *second).error(), ErrObjectChanged));

  auto missing = s->Read({}, "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrObjectMissing));
  EXPECT_EQ(missing.error().Message(), "S3 404: NoSuchKey");
  EXPECT_FALSE(*s->Exists({}, "none"));
  EXPECT_TRUE(*s->Exists({}, ".vellumor/index.json"));
  ASSERT_TRUE(s->Delete({}, ".vellumor/index.json"));
  EXPECT_FALSE(*s->Exists({}, ".vellumor/index.json"));
}

// A service that ignores If-None-Match (s3rver, behind the front told to pass conditions by:
// s3rver answers its bucket's HEAD by listing every object, which can meet another test's
// half-written one): the connection test refuses it.
TEST_F(S3Live, ConnectionTestRefusesAServiceWithoutConditions) {
  auto s = open(svc.front);
  ASSERT_TRUE(s);
  fault("ignore");
  auto t = s->TestConnection({});
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().Message(), "this service must support conditional writes to protect synced files");
  EXPECT_FALSE(*s->Exists({}, ".vellumor/probes/x"));
  reset();
  auto wrong = open(svc.front, {"S3RVER", "not the secret", ""});
  auto denied = wrong->TestConnection({});
  ASSERT_FALSE(denied);
  // A HEAD's answer has no body: the reason phrase stands for the code.
  EXPECT_EQ(denied.error().Message(), "S3 403: Forbidden");
  EXPECT_EQ(wrong->Read({}, "any").error().Message(), "S3 403: SignatureDoesNotMatch");
  auto stranger = open(svc.front, {"SOMEONE", "S3RVER", ""});
  EXPECT_EQ(stranger->Read({}, "any").error().Message(), "S3 403: InvalidAccessKeyId");
  auto other = NewS3({endpoint(svc.front), "", "no-such-bucket", ""}, kKeys).value()->TestConnection({});
  ASSERT_FALSE(other);
  EXPECT_TRUE(Is(other.error(), ErrObjectMissing)) << other.error().Message();
}

// Keys the signature must escape exactly as the service does: it recomputes the signature from
// the path it received.
TEST_F(S3Live, EscapedKeysRoundTrip) {
  auto s = open(svc.front);
  ASSERT_TRUE(s);
  for (std::string key : {"a b", "plus+sign", "per%cent", "tilde~", "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac",
                          "semi;colon=eq&amp", "deep/er/path.txt", "(paren) 'quote' !*"}) {
    ASSERT_TRUE(putLive(*s, key, "body of " + key, kCreateOnly)) << key;
    auto back = getLive(*s, key);
    ASSERT_TRUE(back) << key << ": " << back.error().Message();
    EXPECT_EQ(*back, "body of " + key);
  }
}

TEST_F(S3Live, MultipartUploads) {
  auto s = open(svc.front);
  ASSERT_TRUE(s);
  const int64_t M = 1 << 20;
  for (int64_t size : {8 * M, 20 * M + 3}) {
    std::string bytes = noiseLive(static_cast<uint64_t>(size), static_cast<size_t>(size));
    auto etag = putLive(*s, "big" + std::to_string(size), bytes, kUnconditional);
    ASSERT_TRUE(etag) << etag.error().Message();
    EXPECT_TRUE(etag->starts_with('"')) << *etag;
    auto back = getLive(*s, "big" + std::to_string(size));
    ASSERT_TRUE(back) << back.error().Message();
    EXPECT_TRUE(*back == bytes) << size;
  }
  // A part without an ETag aborts the upload.
  fault("noetag");
  auto lost = putLive(*s, "noetag", std::string(9 * M, 'x'), kUnconditional);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().Message(), "S3 did not return a part ETag");
  reset();
  EXPECT_FALSE(*s->Exists({}, "noetag"));
}

// What a hostile or broken service answers: each comes back as an error (or the bytes as sent),
// never as success with other bytes, and no message carries the secret or the signature.
TEST_F(S3Live, HostileAnswers) {
  auto s = open(svc.front, {"S3RVER", "S3RVER", ""});
  ASSERT_TRUE(s);
  const std::string bytes = "{\"version\":1,\"files\":{}}";
  ASSERT_TRUE(putLive(*s, "meta.json", bytes, kCreateOnly));
  struct row {
    std::string_view fault;
    std::string_view want;  // the error's text; empty: success with the bytes as stored
  };
  for (const row& r : {row{"redirect", "S3 307: Temporary Redirect"}, row{"5xx", "S3 503: SlowDown"},
                       row{"bigerror", "S3 500: Internal Server Error"}, row{"truncate", "*"},
                       row{"weak", ""}, row{"noetag", ""}}) {
    SCOPED_TRACE(r.fault);
    fault(r.fault);
    auto back = s->Read({}, "meta.json");
    std::string text;
    if (back) {
      auto all = vexo::base::ReadAll(*back->Body);
      if (all) {
        EXPECT_EQ(r.want, "");
        EXPECT_EQ(*all, bytes);
        if (r.fault == "weak") {
          EXPECT_TRUE(back->ETag.starts_with("W/\"")) << back->ETag;
        }
        if (r.fault == "noetag") {
          EXPECT_EQ(back->ETag, "");
        }
      } else {
        text = all.error().Message();
      }
    } else {
      text = back.error().Message();
    }
    if (!r.want.empty()) {
      EXPECT_NE(text, "");
      if (r.want != "*") {
        EXPECT_EQ(text, r.want);
      }
    }
    EXPECT_EQ(text.find("S3RVER"), std::string::npos) << text;
    EXPECT_EQ(text.find("Signature="), std::string::npos) << text;
    reset();
  }
  // A weak ETag is passed through exactly, and the front compares it as it is.
  fault("weak", 1);
  auto weak = putLive(*s, "meta.json", bytes, kUnconditional);
  ASSERT_TRUE(weak);
  EXPECT_TRUE(weak->starts_with("W/")) << *weak;
  EXPECT_TRUE(Is(putLive(*s, "meta.json", bytes, *weak).error(), ErrObjectChanged));
  reset();

  // Bodies altered on the way (compressed although identity was asked, or changed) fail the
  // connection test; so does a service that ignores conditions behind the same front.
  for (std::string_view f : {"gzip", "altered"}) {
    fault(f);
    auto t = s->TestConnection({});
    ASSERT_FALSE(t) << f;
    EXPECT_EQ(t.error().Message(), "S3 returned different bytes from the uploaded test file") << f;
    reset();
  }
  fault("ignore");
  auto t = s->TestConnection({});
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().Message(), "this service must support conditional writes to protect synced files");
  reset();
}

TEST_F(S3Live, StopEndsASlowBody) {
  auto s = open(svc.front);
  ASSERT_TRUE(s);
  ASSERT_TRUE(putLive(*s, "slow", std::string(4096, 's'), kCreateOnly));
  fault("slow");
  std::stop_source stop;
  auto body = s->Read(stop.get_token(), "slow");
  ASSERT_TRUE(body) << body.error().Message();
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  auto all = vexo::base::ReadAll(*body->Body);
  ASSERT_FALSE(all);
  EXPECT_TRUE(Is(all.error(), vexo::base::ErrCanceled)) << all.error().Message();
  reset();
}

// Chunks through the real client: a chunk altered on the way never reaches the folder.
TEST_F(S3Live, ChunkTransfersVerifyWhatTheyDownload) {
  std::string top = *vexo::base::MkdirTemp("", "s3live");
  Engine a, b;
  for (Engine* e : {&a, &b}) {
    std::string name = e == &a ? "a" : "b";
    e->Root = top + "/" + name + "/root";
    e->StateDir = top + "/" + name + "/state";
    e->Store = std::shared_ptr<Store>(open(svc.front).release());
    ASSERT_TRUE(vexo::base::MkdirAll(e->Root));
    ASSERT_TRUE(vexo::base::MkdirAll(e->StateDir + "/transfer"));
  }
  std::string bytes = noiseLive(7, 3 << 20);
  ASSERT_TRUE(vexo::base::WriteFileAtomic(a.Root + "/f.bin", bytes));
  auto scanned = scan(a, {}, false);
  ASSERT_TRUE(scanned);
  auto entry = uploadContent({}, a, "f.bin", a.StateDir + "/transfer", scanned->Files["f.bin"]);
  ASSERT_TRUE(entry) << entry.error().Message();
  fault("altered", 1);
  auto bad = downloadChunks({}, b, b.StateDir + "/transfer", *entry);
  EXPECT_FALSE(bad);
  reset();
  auto good = downloadChunks({}, b, b.StateDir + "/transfer", *entry);
  ASSERT_TRUE(good) << good.error().Message();
  EXPECT_TRUE(vexo::base::ReadFile(*good).value() == bytes);
  EXPECT_FALSE(vexo::base::Exists(b.Root + "/f.bin").value_or(true));
  (void)vexo::base::RemoveAll(top);
}

#ifndef _WIN32
// Objects our client writes, multipart too, read by awscli and s3cmd, and theirs read by ours.
// Both sign their own requests, which the front checks as it checks ours.
TEST_F(S3Live, OtherClientsReadOursAndWeReadTheirs) {
  for (const char* tool : {"/usr/bin/aws", "/usr/bin/s3cmd"}) {
    if (!vexo::base::Exists(tool).value_or(false)) GTEST_SKIP() << tool << " is not installed: run tools/deps.sh";
  }
  auto s = open(svc.front);
  ASSERT_TRUE(s);
  std::string dir = *vexo::base::MkdirTemp("", "s3interop");
  std::string config = dir + "/aws.conf";
  ASSERT_TRUE(vexo::base::WriteFileAtomic(config, "[default]\nregion = us-east-1\ns3 =\n  addressing_style = path\n"));
  const std::string url = fmt::format("s3://{}/{}/", kBucket, prefix);
  const std::string aws = fmt::format(
      "env AWS_ACCESS_KEY_ID=S3RVER AWS_SECRET_ACCESS_KEY=S3RVER AWS_CONFIG_FILE={} AWS_SHARED_CREDENTIALS_FILE=/dev/null "
      "/usr/bin/aws --no-cli-pager --endpoint-url {} s3 cp --only-show-errors",
      config, endpoint(svc.front));
  const std::string s3cmd = fmt::format(
      "/usr/bin/s3cmd --config=/dev/null --access_key=S3RVER --secret_key=S3RVER --host=127.0.0.1:{0} "
      "--host-bucket=127.0.0.1:{0} --no-ssl --region=us-east-1 --quiet",
      svc.front);
  auto run = [&](const std::string& command) {
    std::string line = command + " >" + dir + "/out 2>&1";
    int rc = std::system(line.c_str());
    EXPECT_EQ(rc, 0) << line << "\n" << vexo::base::ReadFile(dir + "/out").value_or("");
  };
  const std::string small = noiseLive(3, 1000), large = noiseLive(4, (20 << 20) + 3);
  ASSERT_TRUE(putLive(*s, "ours-small", small, kCreateOnly));
  ASSERT_TRUE(putLive(*s, "ours-large", large, kUnconditional));
  for (std::string_view key : {"ours-small", "ours-large"}) {
    const std::string& want = key == "ours-small" ? small : large;
    run(fmt::format("{} {}{} {}/aws-{}", aws, url, key, dir, key));
    EXPECT_TRUE(vexo::base::ReadFile(fmt::format("{}/aws-{}", dir, key)).value_or("") == want) << "awscli " << key;
    run(fmt::format("{} get {}{} {}/s3cmd-{}", s3cmd, url, key, dir, key));
    EXPECT_TRUE(vexo::base::ReadFile(fmt::format("{}/s3cmd-{}", dir, key)).value_or("") == want) << "s3cmd " << key;
  }
  // Theirs, large enough for both to upload in parts.
  ASSERT_TRUE(vexo::base::WriteFileAtomic(dir + "/theirs", large));
  run(fmt::format("{} {}/theirs {}aws-theirs", aws, dir, url));
  run(fmt::format("{} put {}/theirs {}s3cmd-theirs", s3cmd, dir, url));
  for (std::string key : {"aws-theirs", "s3cmd-theirs"}) {
    auto back = getLive(*s, key);
    ASSERT_TRUE(back) << key << ": " << back.error().Message();
    EXPECT_TRUE(*back == large) << key;
  }
  (void)vexo::base::RemoveAll(dir);
}
#endif

}  // namespace
}  // namespace plenith::syncfolder

namespace plenith::syncfolder {
namespace {

// Replaces the folder index before each of the next `races` conditional index writes, as
// another device would; S3 ETags follow the content, so the new index differs in white space.
class racingStore final : public Store {
 public:
  explicit racingStore(std::shared_ptr<S3Store> s) : inner(std::move(s)) {}
  vexo::base::Result<bool> Exists(std::stop_token stop, const std::string& key) override { return inner->Exists(stop, key); }
  vexo::base::Result<ObjectBody> Read(std::stop_token stop, const std::string& key) override {
    return inner->Read(stop, key);
  }
  vexo::base::Result<std::string> Write(std::stop_token stop, const std::string& key, vexo::base::ReaderAt& body,
                                        int64_t size, std::string_view condition) override {
    if (key == kIndexKey && races > 0) {
      --races;
      std::string bytes = TRY(getLive(*inner, key));
      TRY(putLive(*inner, key, bytes + std::string(static_cast<size_t>(++replaced), ' '), kUnconditional));
    }
    return inner->Write(stop, key, body, size, condition);
  }
  std::shared_ptr<S3Store> inner;
  int races = 0;
  int replaced = 0;
};

TEST_F(S3Live, TwoEnginesSyncThroughTheFront) {
  std::string top = *vexo::base::MkdirTemp("", "s3engines");
  vexo::base::ScopeExit clean([&] { (void)vexo::base::RemoveAll(top); });
  auto store = std::make_shared<racingStore>(std::shared_ptr<S3Store>(open(svc.front)));
  std::map<std::string, Engine> dev;
  for (const char* n : {"a", "b"}) {
    Engine& e = dev[n];
    e.Root = top + "/" + n + "/folder";
    e.StateDir = top + "/" + n + "/state";
    ASSERT_TRUE(vexo::base::MkdirAll(e.Root));
    e.Identity = "live";
    e.Device = n;
    e.Store = store;
  }
  auto put = [&](const char* d, const std::string& rel, const std::string& text) {
    ASSERT_TRUE(vexo::base::WriteFileAtomic(dev[d].Root + "/" + rel, text));
  };
  auto read = [&](const char* d, const std::string& rel) {
    return vexo::base::ReadFile(dev[d].Root + "/" + rel).value_or("<missing>");
  };
  auto sync = [&](const char* d) {
    Report r;
    auto ok = syncfolder::Run(dev[d], {}, false, r);
    EXPECT_TRUE(ok) << d << ": " << ok.error().Message();
    return r;
  };
  put("a", "f.txt", "start");
  put("a", "big.bin", noiseLive(7, 3 << 20));
  EXPECT_EQ(sync("a").Uploaded, 2);
  EXPECT_EQ(sync("b").Downloaded, 2);
  EXPECT_EQ(read("b", "big.bin"), read("a", "big.bin"));

  put("a", "f.txt", "edit on a");
  put("b", "f.txt", "edit on b");
  sync("b");
  Report r = sync("a");
  EXPECT_EQ(r.Conflicts, 1);
  EXPECT_EQ(r.Downloaded, 1);
  EXPECT_EQ(read("a", "f.txt"), "edit on b");
  EXPECT_EQ(read("a", conflictName("f.txt", "a", {.Hash = digest("edit on a")}, {.Hash = digest("edit on b")})),
            "edit on a");

  // The index replaced during three attempts: the fourth publishes; during four: the run gives up.
  put("a", "f.txt", "raced");
  store->races = 3;
  EXPECT_EQ(sync("a").Uploaded, 1);
  put("a", "f.txt", "raced again");
  store->races = 4;
  Report lost;
  auto ok = syncfolder::Run(dev["a"], {}, false, lost);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().Message(), "remote folder kept changing; sync will retry shortly");
  // A compressing service's weak ETag is refused before anything is published.
  fault("weak", 1);
  Report weak;
  ok = syncfolder::Run(dev["b"], {}, false, weak);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().Message(), "S3 returned a weak ETag for its folder index; disable compression for this endpoint");
  reset();
  sync("a");
  sync("b");
  EXPECT_EQ(read("b", "f.txt"), "raced again");
}

}  // namespace
}  // namespace plenith::syncfolder
