// End to end over loopback HTTPS: a release signed and packed by the test (GNU tar, gzip),
// served by node with a certificate made at test time by openssl, checked and installed by the
// updater module in full, by delta, and by the full archive after a failed delta.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/update/builders_test.h"
#include "vexo/modules/updater.h"

namespace vexo::modules {
namespace {

using namespace update::testing;

// Returns 0 when the command succeeded. The redirections are appended as text, so they cover the
// last command of the string; pass a single command.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The suite shares one temporary directory, certificate and server, while SetUp gives each test a
// fresh installed copy and release tree. Whatever lands in the www folder is what the server
// offers; publish and delta write there.
class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = base::MkdirTemp(base::TempDir(), "update-e2e-").value();
    std::string pki = dir_ + "/pki";
    ASSERT_TRUE(base::MkdirAll(pki));
    ASSERT_EQ(run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1"
                  " -addext subjectAltName=IP:127.0.0.1 -keyout " + pki + "/key.pem -out " + pki + "/cert.pem"),
              0);
    ASSERT_TRUE(base::MkdirAll(dir_ + "/www/windows-amd64"));
    std::string script = base::SourcePath("vexo/modules/testdata/update_server.js");
    // With exec, node takes the place of the shell that popen starts, so pclose waits for the
    // server itself.
    FILE* p = popen(("exec node " + script + " " + dir_ + "/www " + pki + "/key.pem " + pki + "/cert.pem").c_str(), "r");
    ASSERT_NE(p, nullptr);
    server_ = p;
    // Blocks until the server has printed its port and process ID.
    ASSERT_EQ(std::fscanf(p, "%d %d", &port_, &pid_), 2);
    // Must precede the first request of the tests, which would otherwise reject the self-made
    // certificate.
    detail::setTestCAFile(pki + "/cert.pem");
  }
  static void TearDownTestSuite() {
    // The signal comes first because pclose waits for the process to end. The guards cover a setup
    // that stopped halfway.
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (server_) pclose(server_);
    detail::setTestCAFile("");
    (void)base::RemoveAll(dir_);
  }

  void SetUp() override {
    // The port is still 0 if the suite's setup gave up early, and no test can work without the
    // server.
    ASSERT_GT(port_, 0);
    app_ = dir_ + "/install/App";
    (void)base::RemoveAll(dir_ + "/install");
    ASSERT_TRUE(base::MkdirAll(app_ + "/lib"));
    ASSERT_TRUE(base::WriteFileAtomic(app_ + "/.vexo-version", "1.0\n"));
    ASSERT_TRUE(base::WriteFileAtomic(app_ + "/app", "old program"));
    // The same content as in the release below, so a delta can take this file from the installed
    // copy.
    ASSERT_TRUE(base::WriteFileAtomic(app_ + "/lib/data", "shared data"));
    // The release tree, packed as the release process packs it.
    std::string tree = dir_ + "/tree";
    (void)base::RemoveAll(tree);
    ASSERT_TRUE(base::MkdirAll(tree + "/lib"));
    ASSERT_TRUE(base::WriteFileAtomic(tree + "/.vexo-version", "1.1\n"));
    ASSERT_TRUE(base::WriteFileAtomic(tree + "/app", "new program"));
    ASSERT_TRUE(base::WriteFileAtomic(tree + "/lib/data", "shared data"));
    // With -C the names in the archive are relative to the root of the release, without the
    // temporary path.
    ASSERT_EQ(run("tar --format=ustar -czf " + dir_ + "/www/full.tar.gz -C " + tree + " .vexo-version app lib"), 0);
    archive_ = base::ReadFile(dir_ + "/www/full.tar.gz").value();
  }

  std::string url(std::string_view path) { return fmt::format("https://127.0.0.1:{}/{}", port_, path); }

  // Size and signature describe the real full archive whatever address is given, so a test with a
  // bad address fails because of the address and nothing else.
  void publish(std::string_view archiveURL, const std::vector<update::Delta>& deltas = {}) {
    update::Manifest m;
    m.Version = "1.1";
    m.URL = std::string(archiveURL);
    m.Size = static_cast<int64_t>(archive_.size());
    m.Signature = signFile(archive_);
    m.Deltas = deltas;
    ASSERT_TRUE(base::WriteFileAtomic(dir_ + "/www/windows-amd64/update-windows-amd64.json", update::WriteManifest(m)));
  }

  // Uses EXPECT because ASSERT returns without a value and does not compile in a function that
  // returns one. The delta applies to version 1.0, the one SetUp installs.
  update::Delta delta(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(base::WriteFileAtomic(dir_ + "/www/" + name, bytes));
    return {"1.0", url(name), static_cast<int64_t>(bytes.size()), signFile(bytes)};
  }

  // Production is set and the environment reads as empty, so the machine's own variables cannot
  // change the outcome; the sleep does nothing, so waits cost no time. The module holds a mutex
  // and cannot be copied or moved: returning the temporary directly builds it in the caller's
  // variable.
  UpdaterModule module(std::string feed = {}) {
    UpdaterSettings s;
    s.FeedURL = feed.empty() ? url("windows-amd64/update-windows-amd64.json") : feed;
    s.PublicKey = testKeyText();
    s.Production = "1";
    s.Version = "1.0";
    s.Getenv = [](const std::string&) { return std::nullopt; };
    s.Executable = app_ + "/app";
    s.Install.sleep = [](std::chrono::milliseconds) {};
    return UpdaterModule(s);
  }

  // Turns "no newer release" into an error, so the tests have a single result to look at.
  base::Result<> checkAndInstall(UpdaterModule& m) {
    auto u = TRY(m.Check({}));
    if (!u) return base::Fail(base::NewError("no update"));
    return u->Install({}, {});
  }

  std::string read(const std::string& rel) { return base::ReadFile(app_ + "/" + rel).value_or("<missing>"); }

  static inline std::string dir_;
  static inline FILE* server_ = nullptr;
  static inline int port_ = 0, pid_ = 0;
  std::string app_, archive_;
};

TEST_F(EndToEnd, FullInstall) {
  publish(url("full.tar.gz"));
  auto m = module();
  auto r = checkAndInstall(m);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(read("app"), "new program");
  EXPECT_EQ(read(".vexo-version"), "1.1\n");
  // Nothing but the application may remain in the parent folder, so working folders of the
  // installation must be gone.
  EXPECT_EQ(base::ReadDir(dir_ + "/install").value(), std::vector<std::string>{"App"});
}

TEST_F(EndToEnd, DeltaInstallAndFallback) {
  // The first two files carry their compressed content; lib/data carries none and names the
  // installed file it is taken from.
  std::vector<Entry> entries = {
      {.path = ".vexo-version", .content = "1.1\n", .data = deflateRaw("1.1\n")},
      {.path = "app", .content = "new program", .data = deflateRaw("new program")},
      {.path = "lib", .dir = true},
      {.path = "lib/data", .content = "shared data", .from = "lib/data"},
  };
  publish(url("full.tar.gz"), {delta("good.delta", deltaFile(index("1.0", "1.1", entries), entries))});
  auto m = module();
  ::testing::internal::CaptureStderr();
  auto r = checkAndInstall(m);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(read("app"), "new program");
  // The full archive would give the same files, so the silent log is what shows that the delta was
  // used: a fallback writes a line.
  EXPECT_EQ(log, "");

  // The first half left 1.1 installed, so the 1.0 copy is put back. The module can be used again
  // because its paths and its version setting are unchanged.
  SetUp();
  entries[3].sha256 = std::string(64, 'f');  // the installed file is not the one the delta expects
  publish(url("full.tar.gz"), {delta("bad.delta", deltaFile(index("1.0", "1.1", entries), entries))});
  ::testing::internal::CaptureStderr();
  r = checkAndInstall(m);
  log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(read("app"), "new program");
  EXPECT_NE(log.find("vexo: downloading the whole update, as its delta update failed: the delta update made lib/data wrong"),
            std::string::npos)
      << log;
  // The failure is reported once, in a single line.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(EndToEnd, HostileServer) {
  // This address is HTTPS and passes the first check; the refusal names another one, so it is the
  // redirect's target that was rejected.
  publish(url("to-http/full.tar.gz"));
  auto m = module();
  auto r = checkAndInstall(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "vexo: installing the update: refusing to download http://updates.example.com/full.tar.gz: updates need HTTPS");
  EXPECT_EQ(read("app"), "old program");

  // Here the feed itself fails, so the error comes from Check and carries its prefix, not the
  // installation's.
  auto loop = module(url("loop.json"));
  auto c = loop.Check({});
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Message().starts_with("vexo: checking for updates: http: GET ")) << c.error().Message();

  publish(url("missing.tar.gz"));
  r = checkAndInstall(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "vexo: installing the update: GET " + url("missing.tar.gz") + ": 404 Not Found");
  // Neither failed installation may leave anything beside the application.
  EXPECT_EQ(base::ReadDir(dir_ + "/install").value(), std::vector<std::string>{"App"});
}

}  // namespace
}  // namespace vexo::modules
