// A layout the memory runs out on, with this test program's allocator failing beyond a cap as
// a machine out of memory does.
#include <gtest/gtest.h>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/internal/text/testutil_test.h"

using vexo::base::alloctest::cap;
using vexo::base::alloctest::live;

namespace vexo::text {
namespace {

// The text shows as none instead of std::bad_alloc ending the program, and is laid out once
// memory is back.
TEST(MemoryTest, OutOfMemoryLaysOutNoText) {
  fakeSystem f = newFakeSystem();
  std::string text;
  while (text.size() < 200000) text += "word ";
  const Params p = params(text, 300);
  const size_t empty = f.sys->Layout(params("", 300))->Lines.size();
  cap = live.load() + (size_t{1} << 20);
  std::shared_ptr<const Layout> l;
  EXPECT_NO_THROW(l = f.sys->Layout(p));
  cap = SIZE_MAX;
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->Runes.empty());
  EXPECT_EQ(l->Lines.size(), empty);
  EXPECT_EQ(f.sys->Layout(p)->Runes.size(), text.size());
}

}  // namespace
}  // namespace vexo::text
