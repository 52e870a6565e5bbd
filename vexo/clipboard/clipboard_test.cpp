#include "vexo/clipboard/clipboard.h"

#include <thread>

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"
#include "vexo/transfer/data.h"

namespace vexo::clipboard {
namespace {

struct fixture {
  base::FakeClock clock;
  std::shared_ptr<headless::Backend> backend = headless::New();
  app::Application app{app::Options{
      .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}}};
  ClipboardModule clip{app};
  int produced = 0;

  fixture() { clip.Install(); }
  // Copies text that is produced only when asked for.
  void copyLazy() {
    auto data = transfer::New({transfer::NewItem({transfer::Provide(
        transfer::Format::Text, [this]() -> base::Result<std::string> {
          ++produced;
          return std::string("copied");
        })})});
    ASSERT_TRUE(backend->Clipboard().WriteData(data, nullptr));
  }
};

TEST(ClipboardTest, FlushOnTheUIThreadBeforeRunStops) {
  fixture f;
  auto msg = base::CatchFatal([&] { (void)f.clip.Flush(); });
  EXPECT_EQ(msg,
            "vexo: Clipboard.Flush called before App.Run; call it once the application is ready "
            "(App.WhenReady)");
}

TEST(ClipboardTest, QuitFlushesThenShutdownCloses) {
  fixture f;
  f.app.WhenReady([&] {
    f.copyLazy();
    f.app.Quit();
  });
  ASSERT_TRUE(f.app.Run());
  // The quit sequence rendered the contents so that they outlive the process.
  EXPECT_EQ(f.produced, 1);
  EXPECT_TRUE(f.clip.closed());

  // After the final shutdown nothing reaches the platform.
  f.copyLazy();
  auto r = f.clip.Flush();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrStopped));
  EXPECT_EQ(f.produced, 1);
}

TEST(ClipboardTest, FlushFromAnotherThreadWaitsForTheLoop) {
  fixture f;
  base::Result<> result = base::Fail(base::NewError("not run"));
  // Started before Run: the flush waits until the loop runs it; the quit comes from the thread.
  std::thread worker([&] {
    result = f.clip.Flush();
    f.app.Quit();
  });
  f.copyLazy();
  ASSERT_TRUE(f.app.Run());
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_GE(f.produced, 1);
}

TEST(ClipboardTest, ReleasesWaitForTheOutermostOperation) {
  fixture f;
  std::vector<std::string> steps;
  f.app.WhenReady([&] {
    f.clip.withOperation([&] {
      f.clip.withOperation([&] {
        f.clip.deferRelease([&] { steps.push_back("release 1"); });
        steps.push_back("inner done");
      });
      f.clip.deferRelease([&] { steps.push_back("release 2"); });
      steps.push_back("outer done");
    });
    // Handed to the main loop, behind work already queued.
    f.app.Loop().Post([&] {
      steps.push_back("queued");
      f.app.Quit();
    });
  });
  ASSERT_TRUE(f.app.Run());
  EXPECT_EQ(steps, (std::vector<std::string>{"inner done", "outer done", "release 1",
                                             "release 2", "queued"}));
  // Once the loop has stopped a release runs at once.
  f.clip.deferRelease([&] { steps.push_back("late"); });
  EXPECT_EQ(steps.back(), "late");
}

}  // namespace
}  // namespace vexo::clipboard
