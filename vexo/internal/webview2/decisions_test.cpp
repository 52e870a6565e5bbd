#include "vexo/internal/webview2/decisions.h"

#include <gtest/gtest.h>

namespace vexo::webview2 {
namespace {

TEST(Permissions, KindsAndOrigins) {
  struct Row {
    int32_t kind;
    std::optional<std::string_view> name;
  } rows[] = {{0, std::nullopt},    {1, "microphone"}, {2, "camera"},     {3, "geolocation"},
              {4, "notifications"}, {5, std::nullopt}, {6, std::nullopt}, {-1, std::nullopt}};
  for (const auto& r : rows) EXPECT_EQ(permissionName(r.kind), r.name) << r.kind;  // 6: clipboard

  struct Origin {
    std::string_view url, origin;
  } origins[] = {
      {"https://example.com/a/b?q#f", "https://example.com"},
      {"https://example.com:8443/x", "https://example.com:8443"},
      {"http://user:pw@host.test:81/", "http://host.test:81"},
      {"vexo://localhost/index.html", "vexo://localhost"},
      {"https://example.com", "https://example.com"},
      {"not a url", "not a url"},
      {"file:///C:/x", "file:///C:/x"},
  };
  for (const auto& o : origins) EXPECT_EQ(permissionOrigin(o.url), o.origin) << o.url;
}

// The keys as a menu's accelerator text names them, read by the toolkit's parser.
TEST(PageAccelerator, EditKeysStayWithThePage) {
  struct Row {
    std::string_view accel;
    bool editRole;
    KeyTaker want;
  } rows[] = {
      {"Ctrl+C", true, KeyTaker::Page},       {"Ctrl+V", true, KeyTaker::Page},
      {"Ctrl+X", true, KeyTaker::Page},       {"Ctrl+Y", true, KeyTaker::Page},
      {"Ctrl+Z", true, KeyTaker::Page},       {"Ctrl+A", true, KeyTaker::Page},
      {"Ctrl+Shift+Z", true, KeyTaker::Page}, {"Ctrl+Shift+V", true, KeyTaker::Page},
      {"Delete", true, KeyTaker::Page},       {"Shift+Delete", true, KeyTaker::Menu},
      {"Ctrl+Shift+C", true, KeyTaker::Menu}, {"Ctrl+Alt+V", true, KeyTaker::Menu},
      {"CmdOrCtrl+C", true, KeyTaker::Page},  {"Ctrl+S", true, KeyTaker::Menu},
      {"Ctrl+C", false, KeyTaker::Menu},      {"Ctrl+S", false, KeyTaker::Menu},
      {"Delete", false, KeyTaker::Menu},
  };
  for (const auto& r : rows) {
    auto a = accelerator::Parse(r.accel, "windows");
    ASSERT_TRUE(a) << r.accel;
    uint32_t vk = a->Key == "Delete" ? 0x2E : static_cast<uint32_t>(std::toupper(a->Key[0]));
    EXPECT_EQ(pageAccelerator(true, r.editRole, vk, a->Modifiers), r.want) << r.accel;
  }
  EXPECT_EQ(pageAccelerator(false, false, 'S', accelerator::Ctrl), KeyTaker::Page);
}

TEST(NewWindowFate, RefusedUnlessOurs) {
  EXPECT_EQ(newWindowFate(false, false, true), NewWindowFate::Refused);
  EXPECT_EQ(newWindowFate(false, true, true), NewWindowFate::Refused);
  EXPECT_EQ(newWindowFate(true, false, true), NewWindowFate::Adopt);
  EXPECT_EQ(newWindowFate(true, true, true), NewWindowFate::Load);
  EXPECT_EQ(newWindowFate(true, false, false), NewWindowFate::Load);
}

}  // namespace
}  // namespace vexo::webview2
