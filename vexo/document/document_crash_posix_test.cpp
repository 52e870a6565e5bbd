// An autosaving document killed at random moments never leaves a torn or empty file: a child
// process opens the document, edits it so that it grows and lets its autosave timer write it,
// again and again, until the parent kills it with SIGKILL; the file must then hold exactly the
// last version the child reported written, or the one it was finishing.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <thread>

#include "vexo/base/task.h"
#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using namespace std::chrono_literals;

// Every save flushes the file and its folder to disk, some milliseconds each: 300 saves and
// 100 kills keep the test near ten seconds. The base file layer's own crash test runs its
// thousand saves on the same writing path.
constexpr int kMinSaves = 300;
constexpr int kMinKills = 100;

std::string version(uint64_t seq) {
  std::string body(2048 + (seq % 512) * 256, static_cast<char>('a' + seq % 26));
  return fmt::format("version {} size {}\n{}\nend\n", seq, body.size(), body);
}

std::optional<uint64_t> parseVersion(std::string_view content) {
  constexpr std::string_view prefix = "version ";
  if (!content.starts_with(prefix)) return std::nullopt;
  uint64_t seq = 0;
  auto [end, ec] = std::from_chars(content.data() + prefix.size(),
                                   content.data() + content.size(), seq);
  if (ec != std::errc() || content != version(seq)) return std::nullopt;
  return seq;
}

[[noreturn]] void autosaveForever(const std::string& dir, const std::string& target,
                                  uint64_t seq, int ackFd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  testing::textKind k(dir);
  auto d = k.docs->Open(target);
  if (!d) _exit(2);
  for (;; ++seq) {
    (*d)->Set(version(seq));
    k.host.clock.Advance(5s);  // the autosave timer fires and writes
    k.host.Drain();
    if ((*d)->IsEdited()) _exit(3);
    if (::write(ackFd, &seq, sizeof seq) != sizeof seq) _exit(4);
  }
}

// A fresh folder and the child that works in it: both gone at the end, whatever fails.
struct childInFolder {
  explicit childInFolder(std::string_view prefix) : dir(base::MkdirTemp("", prefix).value()) {}
  ~childInFolder() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    (void)base::RemoveAll(dir);
  }
  std::string dir;
  pid_t pid = -1;
};

// Lets the child run for a random moment (the point of the kill is to land anywhere in a save),
// then kills and reaps it; it must not have ended by itself.
void killAfter(pid_t& pid, long us) {
  struct timespec ts{us / 1000000, (us % 1000000) * 1000};
  ::nanosleep(&ts, nullptr);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  pid = -1;
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with status " << status;
}

TEST(DocumentCrash, KilledAutosavesLeaveOneCompleteVersion) {
  childInFolder run("vexo-document-crash-");
  const std::string& dir = run.dir;
  pid_t& pid = run.pid;
  std::string target = base::JoinPath(dir, "canvas.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(target, version(0)));
  uint64_t seed = std::random_device{}();
  std::mt19937_64 rng(seed);
  SCOPED_TRACE(fmt::format("seed {}", seed));

  uint64_t shown = 0;
  int saves = 0, kills = 0;
  double perSave = 2000, childMicros = 0;
  while (saves < kMinSaves || kills < kMinKills) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    uint64_t first = shown + 1;
    auto born = std::chrono::steady_clock::now();
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      autosaveForever(dir, target, first, fds[1]);
    }
    ::close(fds[1]);
    // A random number of whole saves, then a random part of one more.
    std::uniform_int_distribution<int> before(0, 7);
    std::uniform_int_distribution<long> delay(0, static_cast<long>(perSave));
    std::vector<uint64_t> acked;
    uint64_t seq = 0;
    for (int n = before(rng); static_cast<int>(acked.size()) < n &&
                              ::read(fds[0], &seq, sizeof seq) == sizeof seq;) {
      acked.push_back(seq);
    }
    ASSERT_NO_FATAL_FAILURE(killAfter(pid, delay(rng)));
    ++kills;
    while (::read(fds[0], &seq, sizeof seq) == sizeof seq) acked.push_back(seq);
    ::close(fds[0]);
    for (size_t i = 0; i < acked.size(); ++i) ASSERT_EQ(acked[i], first + i);
    saves += static_cast<int>(acked.size());

    auto content = base::ReadFile(target);
    ASSERT_TRUE(content) << content.error().Message();
    auto got = parseVersion(*content);
    ASSERT_TRUE(got) << "torn file after kill " << kills << ": " << content->size()
                     << " bytes, starting " << content->substr(0, 30);
    uint64_t last = acked.empty() ? shown : acked.back();
    ASSERT_TRUE(*got == last || *got == last + 1)
        << "the file holds version " << *got << " but the last written was " << last;
    shown = *got;
    childMicros +=
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - born).count();
    if (saves > 0) perSave = childMicros / saves;
  }
  std::printf("document crash test: %d autosaves, %d kills\n", saves, kills);
  EXPECT_GE(saves, kMinSaves);
}

// A host whose background tasks run on threads of their own, as in the program: autosaves
// race the edits and the user's saves. The main thread stands in for the UI thread.
class threadedHost final : public Host {
 public:
  explicit threadedHost(std::string userData) : userData_(std::move(userData)) {}
  base::Clock& Clock() override { return clock; }
  bool Post(std::function<void()>) override { return true; }  // nothing watches the UI
  void OnMain(const std::function<void()>& fn) override { fn(); }
  void OffMain(const std::function<void()>& fn) override { fn(); }
  bool IsMainThread() override { return true; }
  void Go(std::function<void()> fn) override { pool_.Go(std::move(fn)); }
  void WaitTasks() override {}
  base::Result<int64_t> Message(const Question&) override { return int64_t{0}; }
  base::Result<std::string> Save(const SavePanel&) override { return std::string(); }
  base::Result<std::vector<std::string>> Open(const OpenPanel&) override {
    return std::vector<std::string>{};
  }
  base::Result<std::string> Path(std::string_view) override { return userData_; }
  std::string Language() override { return ""; }
  std::string AppName() override { return "Vellumor"; }
  std::shared_ptr<DocumentWindow> FocusedWindow() override { return nullptr; }
  bool Running() override { return true; }
  bool Quitting() override { return false; }
  void Quit() override {}
  Remover OnBeforeQuit(std::function<void(events::QuitEvent&)>) override { return [] {}; }
  Remover OnQuit(std::function<void()>) override { return [] {}; }
  Remover OnOpenFile(std::function<void(const std::string&)>) override { return [] {}; }
  void WhenLaunched(std::function<void()>) override {}
  void AddRecent(const std::string&) override {}
  bool WatchesFiles() override { return false; }
  void Sleep(base::Clock::Duration) override {}

  base::FakeClock clock;

 private:
  std::string userData_;
  base::TaskPool pool_{2, 256};
};

// A slow disk under the document's file: every replacement of it takes a few milliseconds and
// every fifth is refused, so that its edits go to a recovery copy.
class slowDisk final : public base::FileSystem {
 public:
  explicit slowDisk(std::string target) : target_(std::move(target)) {}
  base::Result<> Replace(const std::string& target, const std::string& replacement) override {
    if (target == target_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (++replaces_ % 5 == 0) return base::Fail(base::NewError("test: the disk is busy"));
    }
    return FileSystem::Replace(target, replacement);
  }

 private:
  std::string target_;
  std::atomic<int> replaces_ = 0;
};

std::string versionText(int64_t v) { return "v" + std::to_string(v); }

int64_t versionOf(std::string_view content) {
  int64_t v = -1;
  if (!content.starts_with('v')) return -1;
  auto [end, ec] = std::from_chars(content.data() + 1, content.data() + content.size(), v);
  return ec == std::errc() && end == content.data() + content.size() ? v : -1;
}

// The child: edits, lets the autosave timer start writes on the pool, and saves as the user
// does every fourth edit, reporting each version its own save wrote.
[[noreturn]] void editOnASlowDisk(const std::string& dir, const std::string& target,
                                  int64_t first, int ackFd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  slowDisk disk(target);
  base::ScopedFileSystem use(disk);
  threadedHost host(base::JoinPath(dir, "userData"));
  Registry reg(host);
  DocumentsOptions<std::string> o;
  o.Types = {{"Vellumor Note", {"vellumor"}}};
  o.Read = [](std::string_view d) -> base::Result<std::string> { return std::string(d); };
  o.Write = [](Writer& w, const std::string& s) { return w.Write(s); };
  o.Snapshot = [](const std::string& s) { return s; };
  o.Window = [](const std::shared_ptr<Document<std::string>>&) {
    return std::make_shared<testing::fakeWindow>();
  };
  auto docs = NewDocuments(reg, o);
  auto d = docs.Open(target);
  if (!d) _exit(2);
  for (int64_t v = first;; ++v) {
    (*d)->Set(versionText(v));
    // Each edit lets the timer fire: autosaves pile up behind the slow disk.
    host.clock.Advance(5s);
    if (v % 2 == 0 && (*d)->write(target, detail::writeSave)) {
      if (::write(ackFd, &v, sizeof v) != sizeof v) _exit(4);
    }
  }
}

TEST(DocumentCrash, KilledWhileSavingOnASlowDiskNeverGoesBack) {
  constexpr int kKills = 30;
  childInFolder run("vexo-document-slow-");
  const std::string& dir = run.dir;
  pid_t& pid = run.pid;
  std::string target = base::JoinPath(dir, "canvas.vellumor");
  std::string recovery = base::JoinPath(base::JoinPath(dir, "userData"), "Recovery");
  ASSERT_TRUE(base::WriteFileAtomic(target, versionText(0)));
  std::mt19937_64 rng(20261217);
  int64_t saved = 0;
  int offered = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      // Each child's versions lie above every earlier one.
      editOnASlowDisk(dir, target, kill * int64_t{1000000}, fds[1]);
    }
    ::close(fds[1]);
    // Killed after a random number of its saves and a random part of a few more milliseconds,
    // while autosaves are under way.
    int wait = std::uniform_int_distribution<int>(1, 5)(rng);
    int64_t v = 0;
    for (int n = 0; n < wait && ::read(fds[0], &v, sizeof v) == sizeof v; ++n) saved = v;
    ASSERT_NO_FATAL_FAILURE(killAfter(pid, std::uniform_int_distribution<long>(0, 8000)(rng)));
    while (::read(fds[0], &v, sizeof v) == sizeof v) saved = v;
    ::close(fds[0]);

    std::string content = base::ReadFile(target).value();
    int64_t inFile = versionOf(content);
    ASSERT_GE(inFile, saved) << "kill " << kill << ": the file holds " << content
                             << ", older than a version already saved";
    // The next launch offers only work newer than the file.
    {
      DocumentsOptions<std::string> o;
      o.NoUntitled = true;
      testing::textKind k(dir, o);
      k.host.Launch();
      for (const auto& doc : k.docs->List()) {
        EXPECT_GT(versionOf(doc->Content()), inFile)
            << "kill " << kill << ": offered " << doc->Content() << " over " << content;
        ++offered;
      }
    }
    // The next child goes on from the file, not from the copies.
    ASSERT_TRUE(base::RemoveAll(recovery));
  }
  std::printf("slow-disk crash test: %d kills, last saved v%lld, %d copies offered\n", kKills,
              static_cast<long long>(saved), offered);
}

}  // namespace
}  // namespace vexo::document
