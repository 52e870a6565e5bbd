#include "vexo/secrets/secrets.h"

#include <thread>

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"

namespace vexo::secrets {
namespace {

TEST(SecretsTest, StoreReadDelete) {
  base::FakeClock clock;
  auto backend = headless::New();
  app::Application app(app::Options{
      .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}});
  SecretsModule secrets(app);
  ASSERT_TRUE(secrets.SetSecret("sync", "me@example.com", "hunter2"));
  EXPECT_EQ(secrets.Secret("sync", "me@example.com"), "hunter2");
  auto missing = secrets.Secret("sync", "other");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrSecretNotFound()));
  EXPECT_EQ(missing.error().Message(), "vexo: secret not found");
  ASSERT_TRUE(secrets.DeleteSecret("sync", "me@example.com"));
  EXPECT_FALSE(secrets.Secret("sync", "me@example.com"));
  EXPECT_TRUE(secrets.DeleteSecret("sync", "me@example.com"));  // already gone

  // Service names that could collide with another credential are refused, and the error never
  // carries the secret.
  for (const char* service : {"", "a/b"}) {
    auto r = secrets.SetSecret(service, "c", "hunter2");
    ASSERT_FALSE(r) << service;
    EXPECT_EQ(r.error().Message().find("hunter2"), std::string::npos);
  }
  EXPECT_FALSE(secrets.Secret("a", "b/c"));

  // From another thread the call waits for the UI thread, here the loop of a running app.
  std::thread worker;
  app.WhenReady([&] {
    worker = std::thread([&] {
      EXPECT_TRUE(secrets.SetSecret("sync", "bg", "s3"));
      app.Quit();
    });
  });
  ASSERT_TRUE(app.Run());
  worker.join();
  // After the loop stopped, a call from another thread is refused.
  std::thread([&] {
    auto r = secrets.Secret("sync", "bg");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexo: the event loop has stopped");
  }).join();
}

}  // namespace
}  // namespace vexo::secrets
