#include "vexo/internal/webview2/store.h"

#include <gtest/gtest.h>

namespace vexo::webview2 {
namespace {

TEST(Store, ProfileNames) {
  int64_t n = 0;
  auto a = newStore({.ID = "a", .Ephemeral = true}, n);
  auto work = newStore({.ID = "work"}, n);
  auto b = newStore({.ID = "a", .Ephemeral = true}, n);
  EXPECT_EQ(a->Profile(), "vexo-private-1");
  EXPECT_TRUE(a->Private());
  EXPECT_EQ(work->Profile(), "vexo-work");
  EXPECT_FALSE(work->Private());
  EXPECT_EQ(b->Profile(), "vexo-private-2");  // the same session's next store is a fresh one
  EXPECT_FALSE(a->Closed());
  a->Close();
  EXPECT_TRUE(a->Closed());
}

}  // namespace
}  // namespace vexo::webview2
