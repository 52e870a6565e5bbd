#include <gtest/gtest.h>

#include <filesystem>

#include "vexo/base/fspath.h"

#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using testing::textKind;

// /dev/shm is a memory file system: a rename from there into the work folder crosses volumes.
TEST(ActionsPosixTest, MoveAcrossVolumesCopiesAndRemoves) {
  if (!base::Exists("/dev/shm").value_or(false)) GTEST_SKIP() << "no /dev/shm";
  auto shm = base::MkdirTemp("/dev/shm", "vexo-document-test-");
  if (!shm) GTEST_SKIP() << "cannot write /dev/shm";
  auto work = base::MkdirTemp(".", "vexo-document-test-").value();
  textKind k(work);
  std::string from = base::JoinPath(*shm, "Plan.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(from, "plan"));
  auto d = k.docs->Open(from).value();
  k.host.Drain();
  k.host.recent.clear();
  auto to = std::filesystem::absolute(base::FSPath(work)).lexically_normal();
  std::string folder = base::PathUTF8(to);
  ASSERT_TRUE(d->moveTo(folder));
  k.host.Drain();
  std::string target = base::JoinPath(folder, "Plan.vellumor");
  EXPECT_EQ(d->Path(), target);
  EXPECT_EQ(base::ReadFile(target).value_or(""), "plan");
  EXPECT_FALSE(base::Exists(from).value());
  ASSERT_FALSE(k.host.recent.empty());
  EXPECT_EQ(k.host.recent.front(), target);
  // The stamp is the new file's: saving is no conflict.
  d->Set("plan 2");
  ASSERT_TRUE(d->Save());
  EXPECT_EQ(base::ReadFile(target).value_or(""), "plan 2");
  (void)base::RemoveAll(*shm);
  (void)base::RemoveAll(work);
}

}  // namespace
}  // namespace vexo::document
