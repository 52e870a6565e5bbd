// The settings file under Win32: a save replaces the file in place, and a file that another
// program holds without sharing, or that is read-only, makes the save fail with the old bytes
// kept, the record keeping the change, and no temporary file left beside it.
#define NOGDI
#include <windows.h>
#undef near
#undef far

#include <gtest/gtest.h>

#include "internal/prefs/internal.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/file.h"
#include "vexo/base/holder_windows_test.h"
#include "vexo/base/utf16.h"

namespace plenith::prefs {
namespace {

struct win32Folder {
  std::string dir = vexo::base::MkdirTemp("", "prefs-win-").value();
  std::string path = vexo::base::JoinPath(dir, kFileName);
  int waits = 0;
  win32Folder() {
    Current() = {};
    detail::saveSleeper() = [this](std::chrono::milliseconds) { ++waits; };
  }
  ~win32Folder() {
    detail::saveSleeper() = nullptr;
    SetFileAttributesW(wide().c_str(), FILE_ATTRIBUTE_NORMAL);
    Current() = {};
    (void)LoadPreferences("");
    (void)vexo::base::RemoveAll(dir);
  }
  std::wstring wide() const {
    const std::u16string w = vexo::base::ToUTF16(path);
    return std::wstring(w.begin(), w.end());
  }
  std::string read() const { return vexo::base::ReadFile(path, 1 << 20).value_or(""); }
  std::vector<std::string> names() const {
    return vexo::base::ReadDir(dir).value_or(std::vector<std::string>{});
  }
};

TEST(PrefsWindows, HeldAndReadOnlyFilesLoseNothing) {
  win32Folder f;
  ASSERT_TRUE(LoadPreferences(f.dir));
  Current().Theme = "dark";
  ASSERT_TRUE(SavePreferences());
  Current().Theme = "light";
  ASSERT_TRUE(SavePreferences()) << "the replace path over an existing file";
  const std::string saved = f.read();
  EXPECT_NE(saved.find("\"theme\": \"light\""), std::string::npos) << saved;
  EXPECT_EQ(f.names(), std::vector<std::string>{std::string(kFileName)});

  // Held by another program that shares nothing: every attempt fails, the file stays.
  vexo::base::testing::Holder held("plenith_prefs_file_holder.exe", "\"" + f.path + "\"");
  ASSERT_EQ(held.answer(), "held");
  Current().Theme = "dark";
  EXPECT_FALSE(SavePreferences());
  EXPECT_GT(f.waits, 0) << "a held file is waited for";
  held.Release();
  EXPECT_EQ(f.read(), saved);
  EXPECT_EQ(Current().Theme, "dark") << "the record keeps the change";
  EXPECT_EQ(f.names(), std::vector<std::string>{std::string(kFileName)});
  ASSERT_TRUE(SavePreferences()) << "once let go, the next save goes through";
  EXPECT_NE(f.read().find("\"theme\": \"dark\""), std::string::npos);

  // Read-only: the save fails and the file keeps its bytes.
  const std::string before = f.read();
  ASSERT_TRUE(SetFileAttributesW(f.wide().c_str(), FILE_ATTRIBUTE_READONLY));
  Current().Grid = false;
  EXPECT_FALSE(SavePreferences());
  EXPECT_EQ(f.read(), before);
  EXPECT_EQ(f.names(), std::vector<std::string>{std::string(kFileName)});
}

}  // namespace
}  // namespace plenith::prefs
