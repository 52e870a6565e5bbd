/*
 * Checks that unsupported errors are told apart by more than their message, that published texts
 * replace the defaults until cleared, and how a bit mask and a rectangle behave at their edges.
 */
#include "vexo/internal/platform/backend.h"

#include <gtest/gtest.h>

namespace vexo::platform {
namespace {

TEST(BackendTest, NotSupported) {
  auto r = []() -> base::Result<int> { return Unsupported(); }();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "not supported on this platform");
  EXPECT_TRUE(base::Is(r.error(), ErrUnsupported()));
  EXPECT_TRUE(base::Is(r.error(), NotSupported()));
  EXPECT_FALSE(base::Is(base::NewError("not supported on this platform"), ErrUnsupported()));
}

TEST(BackendTest, Texts) {
  // The texts are shared by the whole process, so the test clears them before and after.
  SetTexts(nullptr);
  EXPECT_EQ(CurrentTexts(), nullptr);
  Texts def = TextsOrDefault();
  EXPECT_EQ(def.SelectFolder, "Select Folder");
  EXPECT_EQ(AboutText(def, "Vellumor"), "About Vellumor");
  // The length 6 counts the leading U+0000 and the five characters of " info".
  SetTexts(std::make_shared<const Texts>(
      Texts{"OK", "Abbrechen", "Öffnen", "Sichern", "Ordner", std::string("\0 info", 6)}));
  EXPECT_EQ(CurrentTexts()->Cancel, "Abbrechen");
  EXPECT_EQ(AboutText(*CurrentTexts(), "V"), "V info");
  SetTexts(nullptr);
}

TEST(BackendTest, SiteDataAll) {
  // Bits beyond the required ones do no harm.
  EXPECT_TRUE((SiteData{0xFFFFFFFFu}).All());
  EXPECT_TRUE((SiteData{0x1Fu | 0x80000000u}).All());
  EXPECT_FALSE((SiteData{0x1Fu}).All());
  EXPECT_FALSE((SiteData{0x0Fu | 0x80000000u}).All());
}

TEST(GeometryTest, RectFContainsIsHalfOpen) {
  RectF r{1, 2, 3, 4};
  EXPECT_TRUE(r.Contains(1, 2));
  // The right edge is 1 + 3 = 4 and the bottom 2 + 4 = 6; both lie outside.
  EXPECT_FALSE(r.Contains(4, 2));
  EXPECT_FALSE(r.Contains(1, 6));
  EXPECT_TRUE(r.Contains(3.999, 5.999));
}

}  // namespace
}  // namespace vexo::platform
