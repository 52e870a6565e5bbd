// Launch arguments: what the command line names (documents, URLs of the application's schemes),
// the start-at-login marker, the development marker and the build-time identity of the program.
// The application announces what is found here once it is ready.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo::launch {

// The argument that the open-at-login registration puts on the start command.
inline constexpr std::string_view LoginArg = "--vexo-opened-at-login";

// Settings fixed when the program is built.
struct BuildSettings {
  std::string AppName = "Vellumor";
  std::string Version = "1.0.1";
  std::string Identifier = "com.zuvantelo.plenith";
  std::string DocumentExtensions = "vellumor";  // comma-separated, without dots
  std::string URLSchemes;                       // comma-separated
  std::string Production = "1";
  // The update feed's address and the standard Base64 of the Ed25519 key that signs updates;
  // either empty means the program has no updates.
  std::string UpdateFeedURL;
  std::string UpdatePublicKey;
};
const BuildSettings& Build();

// args without the first LoginArg (never the program path itself), and whether it was there.
std::pair<std::vector<std::string>, bool> TakeLoginArg(std::vector<std::string> args);

// An ASCII letter followed by letters, digits, "+", "-" and ".".
bool IsURLScheme(std::string_view scheme);

// URL schemes registered while the program runs, lower-case. Any thread.
class Schemes {
 public:
  void Register(std::string_view scheme);
  bool Has(std::string_view scheme) const;

 private:
  mutable std::mutex mu_;
  std::set<std::string, std::less<>> set_;
};
Schemes& RegisteredSchemes();

// Whether the scheme (any case) is one of the built-in list or registered.
bool HandlesScheme(std::string_view scheme, const BuildSettings& build, const Schemes& registered);

// The arguments that are URLs of handled schemes; a drive letter is never a scheme.
std::vector<std::string> URLArgs(const std::vector<std::string>& args, const BuildSettings& build,
                                 const Schemes& registered);

// The arguments that name existing documents with one of the build's extensions, as paths:
// file URLs become Windows paths and relative names are joined to folder. isRegularFile
// follows links.
std::vector<std::string> FileArgs(const std::vector<std::string>& args, const std::string& folder,
                                  const BuildSettings& build,
                                  const std::function<bool(const std::string&)>& isRegularFile);
// Whether path names an existing regular file, following links.
bool IsRegularFile(const std::string& path);

// Reads VEXO_DEV and removes it from the environment in every case, so that programs started
// from here never inherit it; set only for "1" outside production builds.
bool DevMarker(const BuildSettings& build);

// What the process was started with, taken once, on first use (the toolkit's initialisation
// makes that first use at program start).
struct Process {
  std::vector<std::string> Args;  // the program path first, the login marker taken out
  bool OpenedAtLogin = false;
  std::string StartDir;    // empty when it could not be read
  std::string Executable;  // empty when it could not be found
  bool Dev = false;
};
const Process& ProcessInfo();
// The process's arguments as the system gave them (the program path first).
std::vector<std::string> ProcessArgs();

}  // namespace vexo::launch
