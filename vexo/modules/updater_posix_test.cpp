/*
 * Exercises the updater from manifest to installed program without a real feed. An in-memory
 * UpdateSource supplies manifests and archives for the version and install checks, while a
 * loopback server answers when httpGet itself is under test. The Module fixture builds a temporary
 * directory holding App/app, plus settings whose environment lookup reads a map; its tests adjust
 * these and build an UpdaterModule from them. Check has to come first, since the Update it returns
 * does the installing.
 */
#include "vexo/modules/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/internal/http/loopback_server_test.h"
#include "vexo/internal/update/builders_test.h"
#include "vexo/launch/launch.h"

namespace vexo::modules {
namespace {

using http::testing::LoopbackServer;

struct FakeSource final : UpdateSource {
  std::string manifest;
  std::optional<base::Error> fail;
  std::map<std::string, std::string> files;
  base::Result<std::unique_ptr<base::Reader>> Manifest(std::stop_token, bool) override {
    if (fail) return base::Fail(*fail);
    return std::make_unique<base::StringReader>(manifest);
  }
  base::Result<std::unique_ptr<base::Reader>> Open(std::stop_token, std::string_view address) override {
    auto it = files.find(std::string(address));
    if (it == files.end()) return base::Fail(base::Errorf("GET {}: 404 Not Found", address));
    return std::make_unique<base::StringReader>(it->second);
  }
};

// The checks below succeed with the plain words "key" and "s" as key and signature, so making
// checkUpdate parse or verify either would turn them into failures.
base::Result<std::optional<Update>> check(const std::string& manifest, std::string_view running = "1.0.0") {
  auto source = std::make_shared<FakeSource>();
  source->manifest = manifest;
  return checkUpdate({}, source, "key", running, false);
}

TEST(CheckUpdate, VersionsAndManifests) {
  std::string full = R"({"version":"1.1.0","url":"https://u/a","size":1,"signature":"s","notes":"n",
                        "date":"2024-05-06T07:08:09.5+02:00"})";
  auto u = check(full);
  ASSERT_TRUE(u) << u.error().Message();
  ASSERT_TRUE(u->has_value());
  EXPECT_EQ((*u)->Version, "1.1.0");
  EXPECT_EQ((*u)->Notes, "n");
  // 07:08:09.5 at +02:00 is 05:08:09.5 UTC, so both the offset and the half second have to survive
  // parsing.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>((*u)->Date.time_since_epoch()).count(),
            1714972089500);
  EXPECT_FALSE(check(full, "1.1.0").value().has_value());
  // The running version may carry a leading v and leave out the patch number: v1.2 ranks above
  // 1.1.0, so nothing is offered.
  EXPECT_FALSE(check(full, "v1.2").value().has_value());
  // An unreadable date does not reject the update but leaves Date at the epoch. The size is
  // missing too, and the check still succeeds.
  auto noDate = check(R"({"version":"2","url":"u","signature":"s","date":"yesterday"})");
  ASSERT_TRUE(noDate && noDate->has_value());
  EXPECT_EQ((*noDate)->Date.time_since_epoch().count(), 0);

  EXPECT_EQ(check(R"({"Version":"9","url":"u","signature":"s"})").error().Message(),
            "vexo: checking for updates: incomplete manifest");
  // The notes alone are 1,048,576 bytes, which puts the manifest just over 1 MiB, and it must be
  // rejected. The comparison stops at the prefix, leaving the wording of the reason free.
  std::string huge = R"({"version":"9","url":"u","signature":"s","notes":")" + std::string(1 << 20, 'x') + "\"}";
  auto big = check(huge);
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().Message().starts_with("vexo: checking for updates: ")) << big.error().Message();
  EXPECT_TRUE(check("not json").error().Message().starts_with("vexo: checking for updates: "));
  auto source = std::make_shared<FakeSource>();
  source->fail = base::NewError("GET x: 503 Service Unavailable");
  EXPECT_EQ(checkUpdate({}, source, "k", "1", false).error().Message(),
            "vexo: checking for updates: GET x: 503 Service Unavailable");
}

class Module : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = base::MkdirTemp(base::TempDir(), "updater-test-").value();
    ASSERT_TRUE(base::MkdirAll(tmp_ + "/App"));
    ASSERT_TRUE(base::WriteFileAtomic(tmp_ + "/App/app", "old program"));
    s_.FeedURL = "https://updates.example.com/windows-amd64/update-windows-amd64.json";
    s_.PublicKey = update::testing::testKeyText();
    s_.Production = "1";
    s_.Version = "1.0";
    // The lambda reads env_ through this at each call, so copies of s_ see later changes to the
    // map and must not outlive the fixture.
    s_.Getenv = [this](const std::string& n) -> std::optional<std::string> {
      if (auto it = env_.find(n); it != env_.end()) return it->second;
      return std::nullopt;
    };
    s_.Executable = tmp_ + "/App/app";
    s_.Install.sleep = [](std::chrono::milliseconds) {};
  }
  void TearDown() override {
    // Enabled can leave the directory at 0555, where a user other than root cannot remove App, so
    // write permission comes back first.
    chmod(tmp_.c_str(), 0755);
    (void)base::RemoveAll(tmp_);
  }
  std::string tmp_;
  UpdaterSettings s_;
  std::map<std::string, std::string> env_;
};

TEST_F(Module, Enabled) {
  EXPECT_TRUE(UpdaterModule(s_).Enabled());
  EXPECT_EQ(base::ReadDir(tmp_).value(), std::vector<std::string>{"App"});
  struct Case {
    const char* what;
    std::function<void(UpdaterSettings&, std::map<std::string, std::string>&)> change;
    bool want;
  } cases[] = {
      {"no feed", [](auto& s, auto&) { s.FeedURL.clear(); }, false},
      {"no key", [](auto& s, auto&) { s.PublicKey.clear(); }, false},
      {"development build", [](auto& s, auto&) { s.Production = ""; }, false},
      {"production by VEXO_ENV", [](auto& s, auto& e) { s.Production = ""; e["VEXO_ENV"] = "production"; }, true},
      {"an AppImage", [](auto&, auto& e) { e["APPIMAGE"] = "/x.AppImage"; }, false},
      {"unknown executable", [](auto& s, auto&) { s.Executable.clear(); }, false},
  };
  for (const Case& c : cases) {
    UpdaterSettings s = s_;
    // The settings are a copy, but the environment is the fixture's own map; without the restore,
    // APPIMAGE or VEXO_ENV would leak into later cases.
    auto saved = env_;
    c.change(s, env_);
    EXPECT_EQ(UpdaterModule(s).Enabled(), c.want) << c.what;
    env_ = saved;
  }
  // Root ignores permission bits, so this part is skipped there. The parent of App loses its write
  // bit, not App itself, and that alone must disable updates.
  if (geteuid() != 0) {
    chmod(tmp_.c_str(), 0555);
    EXPECT_FALSE(UpdaterModule(s_).Enabled());
  }
  env_["APPIMAGE"] = "/x.AppImage";
  EXPECT_EQ(UpdaterModule(s_).installTarget().error().Message(), "vexo: AppImages cannot update themselves");
  s_.Production = "";
  env_.clear();
  EXPECT_EQ(UpdaterModule(s_).Check({}).error().Message(), "vexo: updates are not enabled for this build");
}

TEST_F(Module, CheckAndInstallThroughTheSource) {
  using namespace update::testing;
  // Header sizes must equal the data: "1.1" is 3 bytes and "new program" is 11. The 1024 zero
  // bytes are the two empty 512-byte blocks that end a tar archive.
  std::string archive = gzip(tarHeader(".vexo-version", '0', 3) + tarData("1.1") + tarHeader("app", '0', 11, {}, 0755) +
                             tarData("new program") + std::string(1024, '\0'));
  auto source = std::make_shared<FakeSource>();
  source->files["https://u/a.tar.gz"] = archive;
  source->manifest = fmt::format(R"({{"version":"1.1","url":"https://u/a.tar.gz","size":{},"signature":"{}"}})",
                                 archive.size(), signFile(archive));
  UpdaterModule m(s_);
  m.SetSource(source);
  auto u = m.Check({});
  ASSERT_TRUE(u) << u.error().Message();
  ASSERT_TRUE(u->has_value());
  ASSERT_TRUE((*u)->Install({}, {}));
  EXPECT_EQ(base::ReadFile(tmp_ + "/App/app").value(), "new program");

  // The same Update fetches again but keeps the size from its manifest, so one added byte must
  // make the second install fail.
  source->files["https://u/a.tar.gz"] += "!";
  auto again = (*u)->Install({}, {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(),
            fmt::format("vexo: installing the update: downloaded {} bytes, want {}", archive.size() + 1, archive.size()));
}

TEST_F(Module, LeftoversAndRelaunch) {
  ASSERT_TRUE(base::WriteFileAtomic(tmp_ + "/App/.app.old-1", "x"));
  // Runs the work inline, so the cleanup has finished before the directory is read.
  s_.Go = [](std::function<void()> fn) { fn(); };
  UpdaterModule m(s_);
  m.CleanUpdateLeftovers();
  EXPECT_EQ(base::ReadDir(tmp_ + "/App").value(), std::vector<std::string>{"app"});
  s_.DevMarker = true;
  EXPECT_EXIT(UpdaterModule(s_).RelaunchNow(), ::testing::ExitedWithCode(75), "");
}

// The environment may point the feed and its key elsewhere only in a test build: a release
// trusts its built-in key alone.
TEST(DefaultSettings, TestFeedFromTheEnvironmentOnlyInTestBuilds) {
  ASSERT_TRUE(base::Setenv("VEXO_TEST_UPDATE_FEED", "http://127.0.0.1:1/update.json"));
  ASSERT_TRUE(base::Setenv("VEXO_TEST_UPDATE_KEY", "other-key"));
  ASSERT_TRUE(base::Setenv("VEXO_TEST_UPDATE_DEV", "1"));
  // The settings must be built while the variables are set; removing them before the comparisons
  // keeps them from later tests in this process.
  UpdaterSettings s = DefaultUpdaterSettings();
  (void)base::Unsetenv("VEXO_TEST_UPDATE_FEED");
  (void)base::Unsetenv("VEXO_TEST_UPDATE_KEY");
  (void)base::Unsetenv("VEXO_TEST_UPDATE_DEV");
#ifdef VEXO_UPDATE_TEST_FEED
  EXPECT_EQ(s.FeedURL, "http://127.0.0.1:1/update.json");
  EXPECT_EQ(s.PublicKey, "other-key");
  EXPECT_TRUE(s.DevMarker);
#else
  EXPECT_EQ(s.FeedURL, launch::Build().UpdateFeedURL);
  EXPECT_EQ(s.PublicKey, launch::Build().UpdatePublicKey);
  EXPECT_EQ(s.DevMarker, launch::ProcessInfo().Dev);
#endif
}

// Answers the updater's GETs and records their heads.
void serve(const std::string& head, int fd, LoopbackServer&) {
  // Skips "GET " and stops at the next space: in "GET /m.json HTTP/1.1" that space is at index 11,
  // which gives the 7 characters "/m.json".
  std::string path = head.substr(4, head.find(' ', 4) - 4);
  if (path == "/m.json") {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  } else if (path == "/away") {
    LoopbackServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: http://updates.example.com/m.json\r\nContent-Length: 0\r\n\r\n");
  } else {
    LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
}

TEST(HTTPGet, SchemesStatusesAndHeaders) {
  LoopbackServer server(serve);
  auto body = httpGet({}, server.URL("/m.json"));
  ASSERT_TRUE(body) << body.error().Message();
  EXPECT_EQ(base::ReadAll(**body).value(), "{}");
  std::string head = server.Heads().at(0);
  EXPECT_NE(head.find("\r\nUser-Agent: vexo-updater\r\n"), std::string::npos);
  EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 4) << head;  // request line, Host, User-Agent, end

  auto local = httpGet({}, "http://localhost:" + std::to_string(server.Port()) + "/m.json");
  EXPECT_TRUE(local) << local.error().Message();
  EXPECT_EQ(httpGet({}, server.URL("/gone")).error().Message(), "GET " + server.URL("/gone") + ": 404 Not Found");
  // A private address gets no exception from HTTPS. Upper-case LOCALHOST is refused as well,
  // although netproxy's IsLoopback lower-cases its argument and would accept it.
  for (std::string refused : {"http://192.168.1.1/m.json", "http://LOCALHOST/m.json", "ftp://example.com/m.json"}) {
    EXPECT_EQ(httpGet({}, refused).error().Message(), "refusing to download " + refused + ": updates need HTTPS");
  }
  // The first request may use plain HTTP because the server is on loopback. The redirect's target
  // is judged anew, and the error names that target, not the address asked for.
  EXPECT_EQ(httpGet({}, server.URL("/away")).error().Message(),
            "refusing to download http://updates.example.com/m.json: updates need HTTPS");
}

}  // namespace
}  // namespace vexo::modules
