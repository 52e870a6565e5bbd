/*
 * Checks which addresses and paths the shell module lets through to the platform, how errors come
 * back and what happens before the application runs. The headless shell records what reached it,
 * so a refusal shows as a missing entry.
 */
#include "vexo/modules/shell.h"

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/internal/headless/backend.h"

namespace vexo::modules {
namespace {

// Members are built in this order because each needs earlier ones: the application takes the back
// end and the clock, and the shell module takes the application.
struct fixture {
  base::FakeClock clock;
  std::shared_ptr<headless::Backend> backend = headless::New();
  app::Application app{app::Options{
      .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}}};
  ShellModule shell{app};
  headless::Shell& sys = backend->HeadlessShell();

  // Runs fn once the application is ready and then quits, so Run returns. Shell calls need this,
  // since they stop the process when made on the UI thread before Run.
  void run(std::function<void()> fn) {
    app.WhenReady([this, fn] {
      fn();
      app.Quit();
    });
    ASSERT_TRUE(app.Run());
  }
};

TEST(ShellTest, OnlyWebAndMailAddressesAreOpened) {
  struct Case {
    std::string url;
    bool ok;
  } const cases[] = {
      {"http://example.com", true},
      {"HTTPS://Example.com/a?b=c#d", true},
      {"mailto:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ms-settings:privacy", false},
      {"C:\\Windows\\system32\\calc.exe", false},
      {"\\\\server\\share\\x.exe", false},
      {"vexo://localhost/", false},
      {"//example.com", false},
      {"http:/example.com", false},
      {"https:///path", false},
      {"http://", false},
      {"http://exa mple.com", false},
      {"http://example.com\r\nHeader: x", false},
      {"", false},
  };
  fixture f;
  f.run([&] {
    for (const auto& c : cases) {
      auto r = f.shell.OpenExternal(c.url);
      EXPECT_EQ(r.has_value(), c.ok) << c.url;
      if (!r) {
        EXPECT_TRUE(base::Is(r.error(), ErrRefusedURL)) << c.url;
      }
    }
  });
  // The three accepted addresses arrive in order and unchanged, capitals included.
  EXPECT_EQ(f.sys.Externals, (std::vector<std::string>{"http://example.com",
                                                       "HTTPS://Example.com/a?b=c#d",
                                                       "mailto:someone@example.com"}));
  // The check itself needs no running application, so it can be called after Run has returned.
  auto r = checkExternalURL("file:///x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "vexo: cannot open \"file:///x\": only http, https and mailto URLs are opened");
}

TEST(ShellTest, PathsAndPlatformErrors) {
  fixture f;
  auto wd = base::WorkingDir().value();
  f.run([&] {
    ASSERT_TRUE(f.shell.OpenPath("notes.pdf"));
    ASSERT_TRUE(f.shell.TrashItem("old.txt"));
    EXPECT_FALSE(f.shell.TrashItem(""));
    // Set just before the call it is meant for, as the next shell call takes it. The platform's
    // message comes back without added text.
    f.sys.FailNext = base::NewError("shell: no application");
    auto r = f.shell.OpenExternal("https://example.com");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "shell: no application");
  });
  // OpenPath hands a relative path on as given, while TrashItem joins it to the working folder.
  EXPECT_EQ(f.sys.Paths, std::vector<std::string>{"notes.pdf"});
  EXPECT_EQ(f.sys.Trashed, std::vector<std::string>{base::JoinPath(wd, "old.txt")});
}

// The fixture is made but not run, so each call ends in a fatal message, caught here, instead of
// an error result.
TEST(ShellTest, CallsOnTheUIThreadBeforeRunStop) {
  fixture f;
  EXPECT_EQ(base::CatchFatal([&] { (void)f.shell.OpenExternal("https://example.com"); }),
            "vexo: Shell.OpenExternal called before App.Run; call it once the application is "
            "ready (App.WhenReady)");
  EXPECT_NE(base::CatchFatal([&] { (void)f.shell.OpenPath("x"); }), std::nullopt);
  EXPECT_NE(base::CatchFatal([&] { (void)f.shell.TrashItem("x"); }), std::nullopt);
}

}  // namespace
}  // namespace vexo::modules
