#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

using PresentTest = WinTest;

// Wine has no DirectComposition: a window that would show its content only through it keeps
// its redirection bitmap, and its frames go through GDI.
TEST_F(PresentTest, WithoutDirectCompositionFramesGoThroughGDI) {
  base::FakeClock clock;
  hooks().Clock = &clock;
  auto [w, h] = open({.Transparent = true});
  if (backend->composition()) GTEST_SKIP() << "this system has DirectComposition";
  EXPECT_FALSE(w->noRedirect());
  EXPECT_EQ(GetWindowLongPtrW(w->hwnd, GWL_EXSTYLE) & WS_EX_NOREDIRECTIONBITMAP, 0);
  EXPECT_EQ(backend->compFails(), 1);
  EXPECT_EQ(backend->compRetry() - clock.Now(), std::chrono::seconds(1));
  EXPECT_FALSE(surfaceOf(*w).Native().Composed);

  std::vector<uint8_t> px(4 * 4 * 4, 0xFF);
  surfaceOf(*w).PresentPixels(px, 16, 4, 4);
  EXPECT_TRUE(surfaceOf(*w).pixels());
  EXPECT_EQ(surfaceOf(*w).compositor(), nullptr);
}

TEST_F(PresentTest, FailedCompositionsBackOff) {
  base::FakeClock clock;
  hooks().Clock = &clock;
  int attempts = 0;
  hooks().NewComposition = [&]() -> base::Result<std::unique_ptr<Composition>> {
    ++attempts;
    return base::Fail(base::NewError("vexo: DCompositionCreateDevice failed"));
  };
  std::vector<int64_t> waits;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(backend->composition(), nullptr);
    auto wait = backend->compRetry() - clock.Now();
    waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    // Nothing is tried again before the time.
    clock.Advance(wait - std::chrono::milliseconds(1));
    EXPECT_EQ(backend->composition(), nullptr);
    EXPECT_EQ(attempts, i + 1);
    clock.Advance(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{1, 2, 4, 8, 16, 32, 60, 60}));
}

TEST_F(PresentTest, ALostDeviceIsRetriedAtOnceThenWithBackOff) {
  base::FakeClock clock;
  hooks().Clock = &clock;
  int made = 0;
  hooks().NewComposition = [&]() -> base::Result<std::unique_ptr<Composition>> {
    ++made;
    return std::make_unique<Composition>();
  };
  ASSERT_NE(backend->composition(), nullptr);
  backend->loseComposition(base::NewError("the GPU device was removed"));
  EXPECT_EQ(backend->compRetry(), clock.Now());
  ASSERT_NE(backend->composition(), nullptr);
  EXPECT_EQ(made, 2);
  backend->loseComposition(base::NewError("the GPU device was removed"));
  EXPECT_EQ(backend->compRetry() - clock.Now(), std::chrono::seconds(1));
  EXPECT_EQ(backend->composition(), nullptr);
  // A frame that went through starts the count again.
  backend->composed();
  backend->loseComposition(base::NewError("the GPU device was removed"));
  EXPECT_EQ(backend->compRetry(), clock.Now());
}

}  // namespace
}  // namespace vexo::windows::detail
