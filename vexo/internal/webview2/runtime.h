// Where the web engine's runtime lives: the folder named by the environment variable, else the
// newest registered installation of the first release channel that has one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::webview2 {

inline constexpr std::string_view kFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr std::string_view kArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr std::string_view kUserDataVariable = "WEBVIEW2_USER_DATA_FOLDER";
// The runtime's public installer, named in the errors that ask for an installation.
inline constexpr std::string_view kDownloadLink =
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
inline constexpr std::string_view kBrowserExecutable = "msedgewebview2.exe";

// Release channels by their client IDs, in the order they are tried: stable, beta, dev, canary.
inline constexpr std::string_view kChannels[] = {
    "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    "{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};
inline constexpr std::string_view kClientStateKey = "SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\";
inline constexpr std::string_view kRegistrationValue = "EBWebView";

// (machine-wide hive or the user's, key, value) -> the string value; empty when missing.
using RegistryReader =
    std::function<std::string(bool machine, const std::string& key, const std::string& value)>;
// Whether a path names an existing file (not a folder).
using FileCheck = std::function<bool(const std::string& path)>;

struct Runtime {
  std::string Folder;
  bool FromVariable = false;  // named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
};

// The client library's path below a runtime folder ("EBWebView", "x64",
// "EmbeddedBrowserWebView.dll"), joined with the platform's separator.
std::string ClientLibraryPath();

// The path of the runtime's client library inside folder; empty when folder holds no runtime
// (no browser executable or no client library). Without isFile, the file system answers.
std::string ClientDLL(const std::string& folder);
std::string ClientDLL(const std::string& folder, const FileCheck& isFile);

// "86.0.616.0" -> 86, 0, 616, 0; empty unless every part is a decimal integer.
std::vector<int64_t> parseVersion(std::string_view text);

// Whether a is strictly newer than b; a missing part counts as 0.
bool newerVersion(const std::vector<int64_t>& a, const std::vector<int64_t>& b);

// folderVariable is the value of WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (empty when unset).
base::Result<Runtime> find(const std::string& folderVariable, const RegistryReader& registry);
base::Result<Runtime> find(const std::string& folderVariable, const RegistryReader& registry,
                           const FileCheck& isFile);

// The error of web operations on a machine where find failed for the given reason: that reason,
// prefixed "vexo: ", which still counts as not supported.
base::Error NotInstalled(const base::Error& reason);

#ifdef _WIN32
// The runtime to load: find with the environment variable and the system's registry.
base::Result<Runtime> Find();
// The 32-bit view of the registry; every failure gives empty.
std::string regString(bool machine, const std::string& key, const std::string& value);

// The folder of the running program; empty when it cannot be read.
std::string executableDir();
// The loader's entry point, from "WebView2Loader.dll" beside the program, looked up once; null
// when there is no such library or it lacks the export.
void* loaderProc();

// Whether pages can be shown, given the environment's outcome (0 undecided, 1 created, 2
// failed): while undecided, whether a loader or a runtime is there. Any thread.
bool WebViewAvailable(int32_t envResult);
#endif

}  // namespace vexo::webview2
