// The Sync page against a real S3 endpoint through the sync engine's manager: run by
// tools/s3-oracle/run.sh, which starts a local S3 service and names it in VEXO_S3_ENDPOINT
// (with VEXO_S3_ACCESS_KEY and VEXO_S3_SECRET_KEY); skipped without it, as in make test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "internal/settings/syncfake_test.h"
#include "internal/syncfolder/manager.h"

namespace plenith::settings {
namespace {

using testing::syncPage;

// Credentials kept in memory for the test's lifetime.
class keptSecrets final : public syncfolder::SecretStore {
 public:
  vexo::base::Result<> Delete(const std::string& id) override {
    std::lock_guard lock(mu_);
    keys_.erase(id);
    return {};
  }
  vexo::base::Result<Credentials> Get(const std::string& id) override {
    std::lock_guard lock(mu_);
    auto it = keys_.find(id);
    if (it == keys_.end()) return vexo::base::Fail(ErrCredentialsMissing);
    return it->second;
  }
  vexo::base::Result<> Set(const std::string& id, const Credentials& k) override {
    std::lock_guard lock(mu_);
    keys_[id] = k;
    return {};
  }

 private:
  std::mutex mu_;
  std::map<std::string, Credentials> keys_;
};

// The sync engine's manager over a library folder, its settings beside it.
std::shared_ptr<Manager> realManager(const std::string& libraryDir) {
  auto m = syncfolder::NewManager(
      {.Dir = libraryDir + "/.settings", .DefaultRoot = libraryDir, .Secrets = std::make_shared<keptSecrets>()});
  if (!m) return nullptr;
  (*m)->Start();
  return *m;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

TEST(SyncRealS3, AddEditPauseResumeAndRemove) {
  const std::string endpoint = env("VEXO_S3_ENDPOINT");
  if (endpoint.empty()) GTEST_SKIP() << "no S3 endpoint: run tools/s3-oracle/run.sh";
  const std::string access = env("VEXO_S3_ACCESS_KEY"), secret = env("VEXO_S3_SECRET_KEY");
  std::shared_ptr<Manager> real;
  syncPage p([&](SyncSettings& h) {
    real = realManager(vexo::base::MkdirTemp("", "sync-library-").value());
    h.Manager = real;
    h.Clock = nullptr;  // real time: the store's requests take it
  });
  ASSERT_TRUE(real) << "no sync engine in this build: the manager and its S3 store (NewS3, Test) "
                       "that these cases drive are not there";
  auto add = [&](std::string ep, std::string a, std::string s) {
    EXPECT_TRUE(p.click("Add S3 Folder"));
    p.v.endpoint = std::move(ep);
    p.v.credentials = {std::move(a), std::move(s), ""};
    p.t->Frame();
    EXPECT_TRUE(p.click("Add Folder"));
    p.finish();
  };
  add(endpoint + "/wrong", access, secret + "-wrong");
  EXPECT_NE(p.v.problem, "");
  EXPECT_TRUE(real->Folders().empty() || real->Folders().size() == 1) << "nothing added";
  size_t before = real->Folders().size();
  ASSERT_TRUE(p.click("Cancel"));
  add(endpoint.substr(0, endpoint.rfind('/')), access, secret);
  EXPECT_EQ(p.v.problem, "enter a bucket name");
  ASSERT_TRUE(p.click("Cancel"));
  add(endpoint + "/notes", access, secret);
  ASSERT_EQ(p.v.problem, "");
  ASSERT_EQ(real->Folders().size(), before + 1);
  Folder f = real->Folders().back();
  // The manager's worker syncs a new folder at once; its menu waits for that run.
  auto idle = [&] {
    for (int i = 0; i < 1000 && real->Status(f.ID).Running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    p.t->Frame();
  };
  idle();
  ASSERT_TRUE(p.pick("Actions for " + f.Name, "Connection…"));
  p.finish();
  p.v.name = "Renamed";
  p.t->Frame();
  ASSERT_TRUE(p.click("Save"));
  p.finish();
  EXPECT_EQ(p.v.problem, "");
  EXPECT_EQ(real->Folders().back().Name, "Renamed");
  for (const char* item : {"Pause Sync", "Resume Sync"}) {
    idle();
    ASSERT_TRUE(p.pick("Actions for Renamed", item)) << item;
    p.finish();
    EXPECT_EQ(p.v.problem, "") << item;
  }
  EXPECT_TRUE(real->Folders().back().Auto);
  add(endpoint + "/second", access, secret);
  idle();
  ASSERT_TRUE(p.pick("Actions for Renamed", "Remove from Sync"));
  p.finish();
  EXPECT_EQ(p.v.problem, "");
  EXPECT_FALSE(p.shows("Renamed"));
}

}  // namespace
}  // namespace plenith::settings
