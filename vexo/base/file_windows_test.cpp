#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/holder_windows_test.h"

namespace vexo::base {
namespace {

TEST(FileWindows, SharingViolationIsErrInUse) {
  std::string dir = MkdirTemp("", "vexo-file-test-").value();
  std::string path = JoinPath(dir, "held.txt");
  ASSERT_TRUE(WriteFileAtomic(path, "old"));

  std::wstring wide(path.begin(), path.end());
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  auto read = ReadFile(path);
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), ErrInUse)) << read.error().Message();
  const SystemError* code = As<SystemError>(read.error());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->Code, ERROR_SHARING_VIOLATION);

  // The replacement fails while the target is held (the system reports a sharing violation
  // or access denied); the old file stays and nothing is left.
  auto write = WriteFileAtomic(path, "new");
  ASSERT_FALSE(write);
  EXPECT_TRUE(Is(write.error(), ErrInUse) || Is(write.error(), ErrPermission))
      << write.error().Message();
  CloseHandle(h);
  EXPECT_EQ(ReadFile(path).value(), "old");
  EXPECT_EQ(ReadDir(dir).value(), std::vector<std::string>{"held.txt"});

  // Permission bits map to the read-only attribute.
  ASSERT_TRUE(Chmod(path, 0444));
  EXPECT_EQ(Stat(path)->Mode, 0444u);
  ASSERT_TRUE(Chmod(path, 0644));
  EXPECT_EQ(Stat(path)->Mode, 0666u);
  EXPECT_TRUE(RemoveAll(dir));
}

// A folder with a target "doc.txt" holding "old" and its replacement "new.tmp" holding "new".
struct replaceFolder {
  std::string dir = MkdirTemp("", "vexo-file-test-").value();
  std::string target = JoinPath(dir, "doc.txt");
  std::string temp = JoinPath(dir, "new.tmp");
  std::wstring wide{target.begin(), target.end()};
  replaceFolder() {
    EXPECT_TRUE(WriteFileAtomic(target, "old"));
    EXPECT_TRUE(WriteFileAtomic(temp, "new"));
  }
};

TEST(FileWindows, ReplaceFileWaitsForAHeldTargetAndFallsBackToAMove) {
  replaceFolder f;
  const auto& [dir, target, temp, wide] = f;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::chrono::milliseconds> waits;
  // The holder lets go during the first wait.
  auto r = ReplaceFileAtomic(target, temp, [&](std::chrono::milliseconds d) {
    waits.push_back(d);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  });
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)});
  EXPECT_EQ(ReadFile(target).value(), "new");
  EXPECT_EQ(ReadDir(dir).value(), std::vector<std::string>{"doc.txt"});

  // No target: the replacement is moved into place.
  ASSERT_TRUE(WriteFileAtomic(temp, "fresh"));
  std::string created = JoinPath(dir, "created.txt");
  ASSERT_TRUE(ReplaceFileAtomic(created, temp));
  EXPECT_EQ(ReadFile(created).value(), "fresh");

  // A target held for good is given up after the tenth attempt, intact.
  ASSERT_TRUE(WriteFileAtomic(temp, "newer"));
  h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                  nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  int sleeps = 0;
  auto held = ReplaceFileAtomic(target, temp, [&](std::chrono::milliseconds) { ++sleeps; });
  CloseHandle(h);
  ASSERT_FALSE(held);
  EXPECT_EQ(sleeps, kInUseAttempts - 1);
  EXPECT_EQ(ReadFile(target).value(), "new");
  EXPECT_TRUE(RemoveAll(dir));
}

// As above, with the target held by another program, opened with no sharing at all.
TEST(FileWindows, ReplaceFileWaitsForAnotherProgramAndKeepsTheTargetsAttributes) {
  replaceFolder f;
  const auto& [dir, target, temp, wide] = f;
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  {
    testing::Holder holder("vexo_base_file_holder.exe", "\"" + target + "\"");
    ASSERT_EQ(holder.answer(), "held");
    int waits = 0;
    // The other program lets go during the first wait.
    auto r = ReplaceFileAtomic(target, temp, [&](std::chrono::milliseconds) {
      if (waits++ == 0) holder.Release();
    });
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(waits, 1);
  }
  EXPECT_EQ(ReadFile(target).value(), "new");
  DWORD attributes = GetFileAttributesW(wide.c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) << attributes;
  EXPECT_EQ(ReadDir(dir).value(), std::vector<std::string>{"doc.txt"});

  // Held for good: given up after the tenth attempt with an error that names the file.
  ASSERT_TRUE(WriteFileAtomic(temp, "newer"));
  testing::Holder holder("vexo_base_file_holder.exe", "\"" + target + "\"");
  ASSERT_EQ(holder.answer(), "held");
  int sleeps = 0;
  auto held = ReplaceFileAtomic(target, temp, [&](std::chrono::milliseconds) { ++sleeps; });
  holder.Release();
  ASSERT_FALSE(held);
  EXPECT_NE(held.error().Message().find("doc.txt"), std::string::npos) << held.error().Message();
  EXPECT_EQ(sleeps, kInUseAttempts - 1);
  EXPECT_EQ(ReadFile(target).value(), "new");
  EXPECT_TRUE(RemoveAll(dir));
}

TEST(FileWindows, InvalidUTF8PathIsAnError) {
  auto r = ReadFile(JoinPath(TempDir(), "bad\xff name"));
  ASSERT_FALSE(r);
  EXPECT_NE(As<SystemError>(r.error()), nullptr);
}

}  // namespace
}  // namespace vexo::base
