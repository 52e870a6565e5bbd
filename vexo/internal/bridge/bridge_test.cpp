/*
 * Compares the generated scripts with exact texts, checks that the minified body belongs to the
 * current source, and runs the whole script in Node.js where that is installed. The text
 * comparisons fix key order, escaping and zoom arithmetic, while the Node.js run covers behaviour.
 */
#include "vexo/internal/bridge/bridge.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "vexo/internal/digest/digest.h"

namespace vexo::bridge {
namespace {

TEST(BridgeTest, ScriptWrapsTheBodyAroundItsConfiguration) {
  // Zoom 2 halves the limits: 200 becomes 100, 800 becomes 400 and 600 becomes 300, while the
  // minimum height stays 0.
  std::string s = Script("win32", 3, kVersion, "SECRET</script>", "fr", "rtl",
                         NewFitContent({200, 0}, {800, 600}, 2));
  EXPECT_TRUE(s.starts_with("(function(__VEXO_CONFIG__){\n\"use strict\";"));
  std::string config =
      R"({"platform":"win32","windowId":3,"version":"0.7.4","secret":"SECRET\u003c/script\u003e",)"
      R"("locale":"fr","dir":"rtl","fit":{"minWidth":100,"minHeight":0,"maxWidth":400,"maxHeight":300}})";
  EXPECT_TRUE(s.ends_with("})(" + config + ");")) << s.substr(s.size() - 300);
  // 28 is the length of the opening text "(function(__VEXO_CONFIG__){" with its line feed, so the
  // body must follow unchanged from there.
  EXPECT_EQ(s.substr(28, ScriptBody().size()), ScriptBody());
  // Without fit limits the key is left out; any direction but "rtl" is "ltr".
  EXPECT_EQ(WriteConfig({.Platform = "win32", .Secret = "s\u2028", .Dir = "ltr"}),
            R"({"platform":"win32","windowId":0,"version":"","secret":"s\u2028","locale":"","dir":"ltr"})");
  EXPECT_NE(Script("win32", 1, "", "", "", "sideways", std::nullopt).find(R"("dir":"ltr"})"),
            std::string::npos);
  // A zoom of 0 counts as 1, so the limits come back undivided.
  auto zero = NewFitContent({100, 50}, {0, 0}, 0);
  EXPECT_EQ(zero.MinWidth, 100);
  EXPECT_EQ(zero.MaxHeight, 0);
}

// The compiled-in body is the minified form of the committed source: run
// tools/bridge-minify (npm ci && npm run minify) after changing bridge.js.
TEST(BridgeTest, MinifiedScriptIsCurrent) {
  auto read = [](const std::string& name) {
    // Binary mode keeps line endings as they are on disk; translating them would change the
    // digest.
    std::ifstream in(std::string(VEXO_BRIDGE_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string source = read("bridge.js"), minified = read("bridge.min.js");
  ASSERT_FALSE(source.empty());
  std::string sum = digest::Hex(digest::Sum256(source));
  // The first line of the minified file names the digest of the source it was made from, so a
  // stale file is found without running the minifier.
  EXPECT_NE(minified.substr(0, minified.find('\n')).find("(sha256 " + sum + ")"), std::string::npos)
      << "bridge.min.js is not made from this bridge.js: run tools/bridge-minify";
  EXPECT_LT(ScriptBody().size(), source.size());
  // The minifier must not rename this identifier, because Script binds the configuration to it by
  // name.
  EXPECT_NE(ScriptBody().find("__VEXO_CONFIG__"), std::string_view::npos);
}

TEST(BridgeTest, EventScripts) {
  EXPECT_EQ(PreferencesScript(R"({"dark":true})"),
            R"(window.__vexo&&window.__vexo.receive({"t":"event","n":"vexo:preferences","p":{"dark":true}});)");
  // Top is set to 5 to show that it does not reach the payload.
  EXPECT_EQ(TitleBarScript({.Top = 5, .Height = 64, .Left = 10, .Right = 139}, 2),
            R"(window.__vexo&&window.__vexo.receive({"t":"event","n":"vexo:title-bar","p":{"height":32,"left":5,"right":69.5}});)");
  EXPECT_NE(TitleBarScript({.Height = 30}, -1).find(R"("height":30)"), std::string::npos);
}

#ifndef _WIN32
// The script's behaviour in a real JavaScript engine: Node.js with a fake host.
TEST(BridgeTest, ScriptInNode) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  auto path = std::filesystem::temp_directory_path() / "vexo_bridge_script.js";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Node.js reads it.
  std::ofstream(path) << Script("win32", 7, kVersion, "SECRETSECRETSECRETSECRET23", "en-GB", "rtl",
                                std::nullopt);
  // Error output is merged into the pipe, so that a failure shows it in the test message.
  std::string cmd = std::string("node ") + VEXO_BRIDGE_SOURCE_DIR + "/bridge_test.mjs " + path.string() +
                    " SECRETSECRETSECRETSECRET23 2>&1";
  FILE* out = popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, out)) text.append(buf, n);
  // The output has been read to its end by now, so the child cannot be stuck on a full pipe while
  // pclose waits for its exit status.
  int rc = pclose(out);
  EXPECT_EQ(rc, 0) << text;
}
#endif

}  // namespace
}  // namespace vexo::bridge
