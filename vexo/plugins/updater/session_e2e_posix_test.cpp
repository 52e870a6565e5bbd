// One user session end to end over loopback HTTPS: the release signed and packed by the test
// (GNU tar, gzip), served by the core's test server with a certificate made by openssl, checked,
// offered, installed through the real module and relaunched, answered by a scripted front end.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/update/builders_test.h"
#include "vexo/modules/updater.h"
#include "vexo/plugins/updater/settings_fixture_test.h"
#include "vexo/plugins/updater/session.h"

namespace vexo::updater {
namespace {

// Returns the status from std::system, so 0 means that the command ran and succeeded. Its output
// is thrown away.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(Loopback, UserSessionInstallsAndRelaunches) {
  std::string dir = base::MkdirTemp(base::TempDir(), "updater-loopback-").value();
  std::string pki = dir + "/pki", www = dir + "/www", app = dir + "/install/App";
  ASSERT_TRUE(base::MkdirAll(pki));
  ASSERT_TRUE(base::MkdirAll(www));
  ASSERT_TRUE(base::MkdirAll(app));
  ASSERT_EQ(run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1"
                " -addext subjectAltName=IP:127.0.0.1 -keyout " + pki + "/key.pem -out " + pki + "/cert.pem"),
            0);
  // popen starts a shell; exec puts node in its place, so that pclose waits for the server itself.
  FILE* server = popen(("exec node " + base::SourcePath("vexo/modules/testdata/update_server.js") + " " + www + " " +
                        pki + "/key.pem " + pki + "/cert.pem")
                           .c_str(),
                       "r");
  ASSERT_NE(server, nullptr);
  int port = 0, pid = 0;
  // Blocks until the server has printed its port and process id. The port is needed for the
  // addresses below.
  ASSERT_EQ(std::fscanf(server, "%d %d", &port, &pid), 2);
  modules::detail::setTestCAFile(pki + "/cert.pem");

  ASSERT_TRUE(base::WriteFileAtomic(app + "/.vexo-version", "1.0\n"));
  ASSERT_TRUE(base::WriteFileAtomic(app + "/app", "old program"));
  std::string tree = dir + "/tree";
  ASSERT_TRUE(base::MkdirAll(tree));
  ASSERT_TRUE(base::WriteFileAtomic(tree + "/.vexo-version", "1.1\n"));
  ASSERT_TRUE(base::WriteFileAtomic(tree + "/app", "new program"));
  ASSERT_EQ(run("tar --format=ustar -czf " + www + "/full.tar.gz -C " + tree + " .vexo-version app"), 0);
  // Size and signature are taken from the bytes tar wrote, so the archive must be finished before
  // the manifest is built.
  std::string archive = base::ReadFile(www + "/full.tar.gz").value();
  update::Manifest m;
  m.Version = "1.1";
  m.Notes = "## 1.1\n\n- Faster";
  m.URL = fmt::format("https://127.0.0.1:{}/full.tar.gz", port);
  m.Size = static_cast<int64_t>(archive.size());
  m.Signature = update::testing::signFile(archive);
  ASSERT_TRUE(base::WriteFileAtomic(www + "/update.json", update::WriteManifest(m)));

  auto s = testing::settingsFor(fmt::format("https://127.0.0.1:{}/update.json", port), app + "/app");
  modules::UpdaterModule module(s);

  base::FakeClock clock;
  std::vector<std::string> titles;
  int relaunched = 0;
  Host h;
  h.Clock = &clock;
  h.UserData = [&]() -> base::Result<std::string> { return dir; };
  h.AppName = "Vellumor";
  h.Version = "1.0";
  h.Enabled = [&] { return module.Enabled(); };
  h.Check = releaseChecker(module);
  // Runs the flow inline, so CheckForUpdates returns when the session is over and the expectations
  // below need no waiting.
  h.Go = [](std::function<void()> fn) { fn(); };
  h.Relaunch = [&] { ++relaunched; };
  h.ViewSet = [&](frontend::Session& session, const frontend::View& v) {
    if (titles.empty() || titles.back() != v.Title) titles.push_back(v.Title);
    // The answer is given while set is still running, before the flow calls wait; the session
    // keeps it until then. Screens with neither button get no answer.
    for (const char* action : {"install", "relaunch"}) {
      for (const auto& b : v.Buttons) {
        if (b.Action == action) session.Respond(v.Prompt, action, false);
      }
    }
  };
  {
    // The opener does nothing, so the session runs without a window and the ViewSet hook alone
    // drives it. The block ends the updater before the results are read.
    Updater u({.DisableAutomaticChecks = true}, [](auto) {}, h);
    u.CheckForUpdates();
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Checking for updates…", "A new version of Vellumor is available!",
                                              "Downloading update…", "Installing update…", "Ready to Relaunch"}));
  EXPECT_EQ(base::ReadFile(app + "/app").value_or(""), "new program");
  // App alone is left in the folder: the install has cleared away whatever it put beside it.
  EXPECT_EQ(base::ReadDir(dir + "/install").value(), std::vector<std::string>{"App"});
  EXPECT_EQ(relaunched, 1);

  modules::detail::setTestCAFile("");
  // The signal comes first, because pclose waits for the server to exit.
  kill(pid, SIGTERM);
  pclose(server);
  (void)base::RemoveAll(dir);
}

}  // namespace
}  // namespace vexo::updater
