/*
 * These tests pin the pure decision functions of decisions.h as tables of inputs and expected
 * answers, with no engine object involved. They cover permission names and origins, whether the
 * page or the menu takes a key, what becomes of a new window, and how a login challenge or
 * certificate error is read. Each loop streams its row's input into the failure message, so a
 * broken row names itself. The functions share no state here, so rows can be added or reordered
 * freely.
 */
#include "vexo/internal/webview2/decisions.h"

#include <gtest/gtest.h>

namespace vexo::webview2 {
namespace {

TEST(Permissions, KindsAndOrigins) {
  struct Row {
    int32_t kind;
    // Empty for a kind without a name: 0, 5, 6 and the out-of-range -1 must all give nullopt
    // rather than a made-up string.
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
    // The same key can go either way on this flag: Ctrl+C goes to the page with it and to the menu
    // without it.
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
    // Delete is a named key with its own virtual-key code; the other rows end in a single letter,
    // whose virtual-key code is its upper-case character.
    uint32_t vk = a->Key == "Delete" ? 0x2E : static_cast<uint32_t>(std::toupper(a->Key[0]));
    EXPECT_EQ(pageAccelerator(true, r.editRole, vk, a->Modifiers), r.want) << r.accel;
  }
  // With false as the first argument Ctrl+S goes to the page, although the table's Ctrl+S rows,
  // which pass true, go to the menu.
  EXPECT_EQ(pageAccelerator(false, false, 'S', accelerator::Ctrl), KeyTaker::Page);
}

// A false first argument refuses whatever the second says. Adopt needs the exact combination true,
// false, true; the other accepted combinations load.
TEST(NewWindowFate, RefusedUnlessOurs) {
  EXPECT_EQ(newWindowFate(false, false, true), NewWindowFate::Refused);
  EXPECT_EQ(newWindowFate(false, true, true), NewWindowFate::Refused);
  EXPECT_EQ(newWindowFate(true, false, true), NewWindowFate::Adopt);
  EXPECT_EQ(newWindowFate(true, true, true), NewWindowFate::Load);
  EXPECT_EQ(newWindowFate(true, false, false), NewWindowFate::Load);
}

// The handler is asked with the request's host and port (the scheme's default when there is
// none or it is no number) and the challenge's scheme and realm; a URI that does not parse is
// the engine's.
TEST(AuthRequest, FromTheEngineEvent) {
  struct row {
    const char* uri;
    const char* challenge;
    const char* host;
    int64_t port;
    const char* scheme;
    const char* realm;
  };
  const row rows[] = {
      {"https://example.com/x", "Basic realm=\"Staff\"", "example.com", 443, "basic", "Staff"},
      {"http://example.com/x", "Basic realm=\"Staff\"", "example.com", 80, "basic", "Staff"},
      {"https://u:p@example.com:8443/", "Digest realm=\"r\", nonce=\"n\"", "example.com", 8443,
       "digest", "r"},
      {"http://[::1]:81/", "Basic", "::1", 81, "basic", ""},
      {"http://example.com:x/", "Basic", "example.com", 80, "basic", ""},
  };
  for (const auto& r : rows) {
    auto got = authRequest(r.uri, r.challenge);
    // Stops the test here on an empty result, which the lines below would dereference.
    ASSERT_TRUE(got) << r.uri;
    EXPECT_EQ(got->Host, r.host) << r.uri;
    EXPECT_EQ(got->Port, r.port) << r.uri;
    EXPECT_EQ(got->Scheme, r.scheme) << r.uri;
    EXPECT_EQ(got->Realm, r.realm) << r.uri;
    EXPECT_FALSE(got->IsProxy);
  }
  EXPECT_FALSE(authRequest("not a url", "Basic"));
  EXPECT_FALSE(authRequest("about:blank", "Basic"));

  // Default wins even when a user name is filled in.
  EXPECT_EQ(authAction({.Default = true, .Username = "u"}), AuthAction::Default);
  EXPECT_EQ(authAction({}), AuthAction::Cancel);
  EXPECT_EQ(authAction({.Password = "p"}), AuthAction::Respond);  // an empty user name goes too
  EXPECT_EQ(certificateErrorText(2), "the certificate expired");
  // Codes 0 and 6 share the general text, while 2 has its own.
  EXPECT_EQ(certificateErrorText(0), "the certificate does not verify");
  EXPECT_EQ(certificateErrorText(6), "the certificate does not verify");
}

}  // namespace
}  // namespace vexo::webview2
