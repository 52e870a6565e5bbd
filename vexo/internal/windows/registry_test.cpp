/*
 * Runs the registry helpers and the app controller's registration calls against the current user's
 * real registry, and reads much of the result back through the separate reg tool. The first test
 * stays under one test key, which it deletes at the start and again near the end. The registration
 * tests use a fixture whose reported executable path can change between calls; the URL scheme test
 * uses this to show that ownership follows the program's path. Steps within a test build on the
 * state left by earlier ones, so their order matters.
 */
#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/tool_test.h"

namespace vexo::windows::detail {
namespace {

constexpr std::string_view testKey = "Software\\VexoTest\\Registry";

TEST(RegistryTest, ValuesRoundTripAndReportAbsence) {
  // Clears what an aborted run may have left. It has to succeed when the key is absent too, as on
  // a first run.
  ASSERT_TRUE(regDeleteTree(HKEY_CURRENT_USER, "Software\\VexoTest"));
  ASSERT_TRUE(regSet(HKEY_CURRENT_USER, testKey, "name", "Grüße, 世界"));
  EXPECT_EQ(regGet(HKEY_CURRENT_USER, testKey, "name"), "Grüße, 世界");
  // The empty name addresses the key's default value. A stored empty text must come back as "",
  // distinct from the nullopt of an absent value.
  ASSERT_TRUE(regSet(HKEY_CURRENT_USER, testKey, "", ""));
  EXPECT_EQ(regGet(HKEY_CURRENT_USER, testKey, ""), "");
  // Another process reads the same text.
  ToolRun q = reg("query HKCU\\Software\\VexoTest\\Registry /v name");
  EXPECT_EQ(q.code, 0u) << q.out;
  EXPECT_NE(q.out.find("REG_SZ"), std::string::npos) << q.out;

  // A 32-bit read takes the first four bytes of any value that fits, and nothing longer.
  ASSERT_EQ(reg("add HKCU\\Software\\VexoTest\\Registry /v n /t REG_DWORD /d 150 /f").code, 0u);
  EXPECT_EQ(regDWORD(HKEY_CURRENT_USER, testKey, "n"), 150u);
  // The text is nine UTF-16 units and a NUL, 20 bytes in all, so it does not fit in 32 bits and
  // reads as absent.
  EXPECT_EQ(regDWORD(HKEY_CURRENT_USER, testKey, "name"), std::nullopt);
  ASSERT_TRUE(regSet(HKEY_CURRENT_USER, testKey, "ab", "a"));  // "a" and NUL: four bytes
  // The bytes are 61 00 00 00, which read in little-endian order give 0x61. The value's text type
  // does not stop the read.
  EXPECT_EQ(regDWORD(HKEY_CURRENT_USER, testKey, "ab"), 0x61u);
  EXPECT_EQ(regGetBytes(HKEY_CURRENT_USER, testKey, "ab"), std::string("a\0\0\0", 4));

  // The explicit length of 3 keeps the NUL inside the string; built from the bare literal it would
  // end after "a".
  auto nul = regSet(HKEY_CURRENT_USER, testKey, "bad", std::string("a\0b", 3));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().Message(),
            "vexo: cannot write registry value Software\\VexoTest\\Registry\\bad: the text holds "
            "a NUL");
  // The refused write must leave no value at all, not a shortened "a".
  EXPECT_EQ(regGet(HKEY_CURRENT_USER, testKey, "bad"), std::nullopt);

  EXPECT_EQ(regGet(HKEY_CURRENT_USER, testKey, "missing"), std::nullopt);
  EXPECT_EQ(regDWORD(HKEY_CURRENT_USER, "Software\\VexoTest\\Nowhere", "n"), std::nullopt);
  // Deleting is idempotent: a missing value, a missing key and a missing tree all count as
  // success.
  EXPECT_TRUE(regDeleteValue(HKEY_CURRENT_USER, testKey, "missing"));
  EXPECT_TRUE(regDeleteValue(HKEY_CURRENT_USER, "Software\\VexoTest\\Nowhere", "n"));
  EXPECT_TRUE(regDeleteTree(HKEY_CURRENT_USER, "Software\\VexoTest\\Nowhere"));

  ASSERT_TRUE(regDeleteTree(HKEY_CURRENT_USER, "Software\\VexoTest"));
  EXPECT_NE(reg("query HKCU\\Software\\VexoTest").code, 0u);

  auto exe = executablePath();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->ends_with("vexo_windows_test.exe")) << *exe;
  EXPECT_FALSE(exe->starts_with("\\\\?\\")) << *exe;
}

// Makes the controller believe it runs from a path that the test chooses. The path contains
// spaces, so the expected commands also prove that it is quoted.
class RegistrationTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    exe = "C:\\Program Files\\Vexo Notes\\notes.exe";
    // The hook captures the fixture and reads the member on each call, so assigning exe in the
    // middle of a test takes effect at the controller's next question.
    hooks().Executable = [this]() -> base::Result<std::string> { return exe; };
  }
  platform::AppController& ctl() { return backend->App(); }
  std::string exe;
};

TEST_F(RegistrationTest, URLSchemesRegisterAndRemoveOnlyTheirOwn) {
  const std::string key = "HKCU\\Software\\Classes\\vexotest-notes";
  ASSERT_TRUE(ctl().RegisterURLScheme("vexotest-notes", "", "Notes"));
  struct Row {
    std::string key, value, want;
  } rows[] = {
      {key, "/ve", "URL:Notes"},
      {key, "/v \"URL Protocol\"", "REG_SZ"},
      {key + "\\DefaultIcon", "/ve", "\"" + exe + "\",0"},
      {key + "\\shell\\open\\command", "/ve", "\"" + exe + "\" \"%1\""},
  };
  // Each row becomes one reg query whose output must contain the wanted text. For "URL Protocol"
  // that is just the type, which proves the value exists as text without checking its data.
  for (const auto& r : rows) {
    ToolRun q = reg("query \"" + r.key + "\" " + r.value);
    EXPECT_EQ(q.code, 0u) << r.key << " " << r.value << ": " << q.out;
    EXPECT_NE(q.out.find(r.want), std::string::npos) << r.key << ": " << q.out;
  }
  EXPECT_TRUE(ctl().IsURLSchemeRegistered("vexotest-notes", "", "Notes"));
  // The case of a path does not matter to the system.
  exe = "c:\\program files\\vexo notes\\NOTES.EXE";
  EXPECT_TRUE(ctl().IsURLSchemeRegistered("vexotest-notes", "", "Notes"));

  // Moved elsewhere, the program no longer owns the registration and leaves it in place.
  exe = "D:\\Other\\notes.exe";
  EXPECT_FALSE(ctl().IsURLSchemeRegistered("vexotest-notes", "", "Notes"));
  // Unregistering an entry that points to another program reports success but changes nothing, as
  // the query after it confirms.
  EXPECT_TRUE(ctl().UnregisterURLScheme("vexotest-notes", "", "Notes"));
  EXPECT_EQ(reg("query \"" + key + "\" /ve").code, 0u);

  exe = "C:\\Program Files\\Vexo Notes\\notes.exe";
  EXPECT_TRUE(ctl().UnregisterURLScheme("vexotest-notes", "", "Notes"));
  EXPECT_FALSE(ctl().IsURLSchemeRegistered("vexotest-notes", "", "Notes"));
  EXPECT_NE(reg("query \"" + key + "\"").code, 0u) << "nothing is left under the key";
  // With the key already gone, a second removal still succeeds.
  EXPECT_TRUE(ctl().UnregisterURLScheme("vexotest-notes", "", "Notes"));
}

TEST_F(RegistrationTest, OpenAtLoginFollowsTheRunKeyAndTheUsersSwitch) {
  const std::string run = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::string approved =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
  EXPECT_TRUE(ctl().SetOpenAtLogin(false, "VexoTestNotes", "", "--hidden"));  // nothing there
  EXPECT_FALSE(ctl().OpenAtLogin("VexoTestNotes", "", "--hidden"));

  ASSERT_TRUE(ctl().SetOpenAtLogin(true, "VexoTestNotes", "", "--hidden"));
  ToolRun q = reg("query \"" + run + "\" /v VexoTestNotes");
  EXPECT_NE(q.out.find("\"" + exe + "\" --hidden"), std::string::npos) << q.out;
  EXPECT_TRUE(ctl().OpenAtLogin("VexoTestNotes", "", "--hidden"));
  // The arguments are part of the match: an entry written with --hidden does not answer for
  // --other.
  EXPECT_FALSE(ctl().OpenAtLogin("VexoTestNotes", "", "--other")) << "other arguments";
  // Having an entry does not by itself make the current run count as opened at login.
  EXPECT_FALSE(ctl().OpenedAtLogin());

  // Data for the user's switch, as the hex digits reg expects, with the answer wanted for each.
  // The first two are twelve bytes long and the last a single byte, so a short value must be
  // understood too.
  struct Switch {
    std::string bytes;
    bool on;
  } switches[] = {{"030000000000000000000000", false}, {"020000000000000000000000", true},
                  {"07", false}};
  for (const auto& s : switches) {
    ASSERT_EQ(reg("add \"" + approved + "\" /v VexoTestNotes /t REG_BINARY /d " + s.bytes + " /f")
                  .code,
              0u);
    // The Run entry stays untouched throughout the loop, so the switch alone decides the answer.
    EXPECT_EQ(ctl().OpenAtLogin("VexoTestNotes", "", "--hidden"), s.on) << s.bytes;
  }
  // Switching it on again drops the user's old switch.
  ASSERT_TRUE(ctl().SetOpenAtLogin(true, "VexoTestNotes", "", "--hidden"));
  EXPECT_TRUE(ctl().OpenAtLogin("VexoTestNotes", "", "--hidden"));
  EXPECT_NE(reg("query \"" + approved + "\" /v VexoTestNotes").code, 0u);

  ASSERT_TRUE(ctl().SetOpenAtLogin(false, "VexoTestNotes", "", "--hidden"));
  EXPECT_FALSE(ctl().OpenAtLogin("VexoTestNotes", "", "--hidden"));
  // Turning it off removes the Run value itself instead of just recording a switch.
  EXPECT_NE(reg("query \"" + run + "\" /v VexoTestNotes").code, 0u);
}

}  // namespace
}  // namespace vexo::windows::detail
