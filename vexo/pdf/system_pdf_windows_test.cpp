// The system engine where Windows has no runtime PDF class (Wine): no engine, at once the second
// time, and the chooser's next engine.
#include <windows.h>

#include <gtest/gtest.h>

#include "vexo/pdf/internal.h"
#include "vexo/pdf/pdf.h"

namespace vexo::pdf {
namespace {

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST(SystemEngineHere, WineHasNone) {
  if (!underWine()) GTEST_SKIP() << "Windows itself has the runtime's PDF class";
  const std::string pdf = "%PDF-1.4\n";
  for (int i = 0; i < 2; i++) {
    auto e = detail::openWinRT(pdf);
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().SameAs(ErrNoEngine)) << e.error().Message();
  }
}

}  // namespace
}  // namespace vexo::pdf
