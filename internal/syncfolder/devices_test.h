// Devices a, b and c, each a folder and a state folder, against one in-memory store whose index
// writes a test can intercept.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/syncfolder/engine.h"
#include "vexo/base/clock.h"
#include "vexo/base/file.h"

namespace plenith::syncfolder::devtest {

namespace fs = std::filesystem;
using vexo::base::Result;

// A store that lets a test act just before the folder index is written, or fail that write.
class hookStore final : public Store {
 public:
  explicit hookStore(std::shared_ptr<MemoryStore> s) : inner(std::move(s)) {}
  Result<bool> Exists(std::stop_token stop, const std::string& key) override { return inner->Exists(stop, key); }
  Result<ObjectBody> Read(std::stop_token stop, const std::string& key) override { return inner->Read(stop, key); }
  Result<std::string> Write(std::stop_token stop, const std::string& key, vexo::base::ReaderAt& body, int64_t size,
                            std::string_view condition) override {
    // Runs after the caller has chosen its condition, so a hook can slip another device's change
    // in between. A hook that writes the index through this store comes back here and must guard
    // against its own second call.
    if (key == kIndexKey && beforeIndex) beforeIndex();
    // Counts down: with 2, the next two index writes fail without reaching inner and the third
    // goes through.
    if (key == kIndexKey && failIndex > 0) {
      --failIndex;
      return vexo::base::Fail(vexo::base::NewError("connection reset"));
    }
    return inner->Write(stop, key, body, size, condition);
  }
  std::shared_ptr<MemoryStore> inner;
  std::function<void()> beforeIndex;
  int failIndex = 0;
};

// One machine: its two folders and the engine working on them. SetUp copies both paths into the
// engine.
struct device {
  std::string root, stateDir;
  Engine e;
};

// Three devices sharing one MemoryStore. A test edits files with put and del, runs an engine
// through sync or failing, and then looks at the folders with tree, read and trash or at the
// stored objects with index and snapshot.
class TwoDevices : public ::testing::Test {
 public:
  void SetUp() override {
    top = *vexo::base::MkdirTemp("", "engine");
    memory = std::make_shared<MemoryStore>();
    // Both pointers are kept: the engines go through the hooks, while the helpers read the objects
    // from memory directly.
    store = std::make_shared<hookStore>(memory);
    forks.clear();
    devices.clear();
    for (const char* n : {"a", "b", "c"}) {
      device& d = devices[n];
      d.root = top + "/" + n + "/folder";
      d.stateDir = top + "/" + n + "/state";
      ASSERT_TRUE(vexo::base::MkdirAll(d.root));
      d.e.Root = d.root;
      d.e.StateDir = d.stateDir;
      // The same for all three, as they sync one remote folder. Device differs, and conflictName
      // mixes it into its tag.
      d.e.Identity = "https://s3.example.com/bucket/docs";
      d.e.Device = std::string("device-") + n;
      d.e.Store = store;
      d.e.Clock = &clock;
    }
  }
  void TearDown() override { (void)vexo::base::RemoveAll(top); }

  // An unknown name would add a blank device here, so pass only those SetUp made.
  Engine& eng(const std::string& d) { return devices[d].e; }
  // A new engine of a device, its caches empty.
  Engine& fork(const std::string& d) {
    auto f = std::make_unique<Engine>();
    const Engine& e = eng(d);
    // Only the settings are copied. StateDir is the same, so the fork finds the state saved on
    // disk, like a program started again.
    f->Root = e.Root, f->StateDir = e.StateDir, f->Identity = e.Identity, f->Device = e.Device;
    f->Store = e.Store, f->Clock = e.Clock;
    forks.push_back(std::move(f));
    return *forks.back();
  }
  // Held by pointer so that references from fork stay valid when the vector grows.
  std::vector<std::unique_ptr<Engine>> forks;
  void put(const std::string& d, const std::string& rel, const std::string& text) {
    std::string p = devices[d].root + "/" + rel;
    ASSERT_TRUE(vexo::base::MkdirAll(p.substr(0, p.rfind('/'))));
    ASSERT_TRUE(vexo::base::WriteFileAtomic(p, text));
  }
  // Removes a file or a whole folder; a missing path or a failure is ignored.
  void del(const std::string& d, const std::string& rel) {
    std::error_code ec;
    fs::remove_all(devices[d].root + "/" + rel, ec);
  }
  std::string read(const std::string& d, const std::string& rel) {
    return vexo::base::ReadFile(devices[d].root + "/" + rel).value_or("<missing>");
  }
  // The files of a device's folder (folders as "/"), the local metadata folder left out.
  std::map<std::string, std::string> tree(const std::string& d) {
    std::map<std::string, std::string> out;
    fs::path root = devices[d].root;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), root).generic_string();
      if (rel == ".vellumor") {
        it.disable_recursion_pending();
        continue;
      }
      out[rel] = it->is_directory() ? "/" : read(d, rel);
    }
    return out;
  }
  Report sync(const std::string& d, bool manual = false, const std::string& name = "") {
    // Moves the time on so that successive runs do not share a timestamp.
    clock.Advance(std::chrono::seconds(1));
    Report r;
    auto ok = run(eng(d), {}, false, name, manual, r);
    EXPECT_TRUE(ok) << d << ": " << ok.error().Message();
    return r;
  }
  // For runs expected to fail: returns the message, and a success gives a text that no expected
  // message should equal.
  std::string failing(const std::string& d) {
    clock.Advance(std::chrono::seconds(1));
    Report r;
    auto ok = syncfolder::Run(eng(d), {}, false, r);
    return ok ? "<no error>" : ok.error().Message();
  }
  Manifest index() {
    auto o = memory->Objects();
    // Throws when no index has been written yet; one that cannot be parsed comes back as an empty
    // Manifest.
    auto m = ReadIndex(o.at(std::string(kIndexKey)));
    return m ? *m : Manifest{};
  }
  Snapshot snapshot(const std::string& id) {
    auto s = ReadSnapshot(memory->Objects().at(std::string(kSnapshotsPrefix) + id));
    return s ? *s : Snapshot{};
  }
  int64_t snapshots() {
    int64_t n = 0;
    for (const auto& [k, v] : memory->Objects()) n += k.starts_with(kSnapshotsPrefix);
    return n;
  }
  std::vector<std::string> trash(const std::string& d) {
    std::vector<std::string> out;
    std::error_code ec;
    // Without a trash folder ec is set and the list stays empty.
    for (auto it = fs::recursive_directory_iterator(devices[d].root + "/.vellumor/trash", ec);
         !ec && it != fs::recursive_directory_iterator(); ++it) {
      // Contents only, in directory order, which is unspecified; do not rely on it.
      if (it->is_regular_file()) out.push_back(read(d, fs::relative(it->path(), devices[d].root).generic_string()));
    }
    return out;
  }

  std::string top;
  vexo::base::FakeClock clock;
  std::shared_ptr<MemoryStore> memory;
  std::shared_ptr<hookStore> store;
  std::map<std::string, device> devices;
};

}  // namespace plenith::syncfolder::devtest
