// Discovery on the real system calls under Wine, which has no runtime of its own: a channel
// registration in the prefix's per-user hive and a runtime laid out as files stand in for one.
#include <windows.h>

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"
#include "vexo/base/utf16.h"
#include "vexo/internal/webview2/runtime.h"

namespace vexo::webview2 {
namespace {

std::wstring wide(std::string_view s) {
  auto u = base::ToUTF16(s);
  return std::wstring(u.begin(), u.end());
}

const std::string kStableKey = std::string(kClientStateKey) + std::string(kChannels[0]);
const std::string kTestKey = "Software\\Vexo webview2 test";

// Writes a string value in the user's hive, 32-bit view; bytes as given (NUL or not).
void putValue(const std::string& key, const std::string& name, const std::wstring& units,
              bool withNul = true) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  DWORD bytes = static_cast<DWORD>((units.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
  EXPECT_EQ(RegSetValueExW(k, wide(name).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(units.c_str()), bytes),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

void removeKey(const std::string& key) {
  RegDeleteKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), KEY_WOW64_32KEY, 0);
}

class RuntimeWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    removeKey(kStableKey);
    saved_ = base::LookupEnv(std::string(kFolderVariable));
    ASSERT_TRUE(base::Unsetenv(std::string(kFolderVariable)));
  }
  void TearDown() override {
    removeKey(kStableKey);
    removeKey(kTestKey);
    if (saved_) (void)base::Setenv(std::string(kFolderVariable), *saved_);
  }
  std::optional<std::string> saved_;
};

TEST_F(RuntimeWindows, NoRuntimeUnderWine) {
  auto found = Find();
  ASSERT_FALSE(found) << found->Folder;
  EXPECT_EQ(found.error().Message(),
            "the Microsoft Edge WebView2 Runtime is not installed; get it from " +
                std::string(kDownloadLink));
  EXPECT_EQ(loaderProc(), nullptr);
  EXPECT_FALSE(WebViewAvailable(0));
  EXPECT_FALSE(WebViewAvailable(2));
  EXPECT_TRUE(WebViewAvailable(1));
}

TEST_F(RuntimeWindows, RegString) {
  putValue(kTestKey, "plain", L"C:\\runtime\\120.0.1");
  putValue(kTestKey, "unterminated", L"abc", false);
  putValue(kTestKey, "empty", L"", false);
  putValue(kTestKey, "non-ASCII", L"C:\\Pr\u00f6gramme\\\u8def\u5f84");
  EXPECT_EQ(regString(false, kTestKey, "plain"), "C:\\runtime\\120.0.1");
  EXPECT_EQ(regString(false, kTestKey, "unterminated"), "abc");
  EXPECT_EQ(regString(false, kTestKey, "empty"), "");
  EXPECT_EQ(regString(false, kTestKey, "non-ASCII"), "C:\\Pr\u00f6gramme\\\u8def\u5f84");
  EXPECT_EQ(regString(false, kTestKey, "missing"), "");
  EXPECT_EQ(regString(false, kTestKey + "\\missing", "plain"), "");
  EXPECT_EQ(regString(true, kTestKey, "plain"), "");  // the machine-wide hive has no such key
}

// A registration in the user's hive, first to an empty folder, then to a laid-out runtime.
TEST_F(RuntimeWindows, PerUserRegistration) {
  auto tmp = base::MkdirTemp("", "webview2-");
  ASSERT_TRUE(tmp) << tmp.error().Message();
  base::ScopeExit clean([&] { (void)base::RemoveAll(*tmp); });
  std::string folder = base::JoinPath(*tmp, "120.0.10");
  ASSERT_TRUE(base::MkdirAll(folder));
  putValue(kStableKey, std::string(kRegistrationValue), wide(folder));

  auto found = Find();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().Message(), "the WebView2 Runtime registered at " + folder +
                                         " is missing or incomplete; reinstall it from " +
                                         std::string(kDownloadLink));
  EXPECT_FALSE(WebViewAvailable(0));

  ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(folder, kBrowserExecutable), "MZ"));
  ASSERT_TRUE(base::MkdirAll(base::JoinPath(folder, "EBWebView\\x64")));
  ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(folder, ClientLibraryPath()), "MZ"));
  found = Find();
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(found->Folder, folder);
  EXPECT_FALSE(found->FromVariable);
  EXPECT_EQ(ClientDLL(folder), folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  EXPECT_TRUE(WebViewAvailable(0));

  // The variable's folder wins over the registration, and names itself when it is empty.
  ASSERT_TRUE(base::Setenv(std::string(kFolderVariable), *tmp));
  found = Find();
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().Message().starts_with("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=" + *tmp +
                                                  " holds no WebView2 Runtime"))
      << found.error().Message();
  ASSERT_TRUE(base::Setenv(std::string(kFolderVariable), folder));
  found = Find();
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_TRUE(found->FromVariable);
}

}  // namespace
}  // namespace vexo::webview2
