/*
 * Stores, reads, replaces and deletes secrets in the real Credential Manager, then checks the size
 * limit. The rows cover binary, non-ASCII, empty and largest-size secrets.
 */
#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

TEST(SecretsTest, SecretsRoundTripThroughTheCredentialManager) {
  SecretsService s;
  std::string largest(maxSecret, '\0');
  // As 7 and 256 share no factor, the pattern runs through every byte value, NUL included, before
  // it repeats.
  for (size_t i = 0; i < largest.size(); i++) largest[i] = static_cast<char>(i * 7);
  struct Row {
    std::string service, account, secret;
  } rows[] = {
      {"vexo-test", "ana", std::string("p\xC3\xA4ss\0word", 9)},
      {"vexo-test Ünïcödé 服务", "José 🙂", "token"},
      {"vexo-test", "empty", ""},
      {"vexo-test", "largest", largest},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(s.SetSecret(r.service, r.account, r.secret)) << r.account;
    auto got = s.Secret(r.service, r.account);
    ASSERT_TRUE(got) << r.account << ": " << got.error().Message();
    EXPECT_EQ(*got, r.secret) << r.account;
  }
  // A second write replaces the first.
  ASSERT_TRUE(s.SetSecret("vexo-test", "ana", "new"));
  EXPECT_EQ(s.Secret("vexo-test", "ana").value_or("?"), "new");
  // Deletion waits until all rows are written and one is replaced, so the rows exist side by side
  // first.
  for (const auto& r : rows) {
    EXPECT_TRUE(s.DeleteSecret(r.service, r.account)) << r.account;
    auto gone = s.Secret(r.service, r.account);
    ASSERT_FALSE(gone) << r.account;
    EXPECT_TRUE(base::Is(gone.error(), platform::ErrSecretNotFound())) << gone.error().Message();
    EXPECT_EQ(gone.error().Message(), "vexo: secret not found");
    EXPECT_TRUE(s.DeleteSecret(r.service, r.account)) << "deleting a missing secret";
  }
}

TEST(SecretsTest, ASecretTooLargeIsRefusedByItsSizeAlone) {
  SecretsService s;
  // Removes a leftover from an earlier run, which would otherwise make the last check fail.
  ASSERT_TRUE(s.DeleteSecret("vexo-test", "large"));
  std::string tooLarge;
  while (tooLarge.size() <= maxSecret) tooLarge += "hunter2-";
  // The loop adds eight bytes at a time and stops at 2568; the cut leaves 2561, exactly one over
  // the limit.
  tooLarge.resize(maxSecret + 1);
  auto r = s.SetSecret("vexo-test", "large", tooLarge);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "credential manager: write: a secret of 2561 bytes is more than the 2560 the system "
            "takes");
  EXPECT_EQ(r.error().Message().find("hunter2"), std::string::npos);
  EXPECT_FALSE(s.Secret("vexo-test", "large")) << "nothing was stored, not even a part";
}

}  // namespace
}  // namespace vexo::windows::detail
