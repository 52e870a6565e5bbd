/*
 * Turns the name of a well-known place into a folder. Path is the entry point: it takes an
 * override as it is, or asks DefaultPath for the location and creates the folder if the location
 * is marked for that. DefaultPath gets its facts through the functions in System, so a test can
 * replace the running machine.
 */
#include "vexo/paths/paths.h"

#include <filesystem>
#include <system_error>

#include "vexo/base/fspath.h"
#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/format.h"

namespace vexo::paths {

namespace {

std::filesystem::path fsPath(const std::string& utf8) { return base::FSPath(utf8); }

std::string utf8(const std::filesystem::path& p) { return base::PathUTF8(p); }

std::string nameOf(const std::filesystem::path& p) { return utf8(p.filename()); }

}  // namespace

const System& DefaultSystem() {
  static const System sys{
      .Executable = base::ExecutablePath,
      .Home = base::HomeDir,
      .ConfigDir = base::UserConfigDir,
      .CacheDir = base::UserCacheDir,
      .WorkingDir = base::WorkingDir,
      .TempDir = base::TempDir,
  };
  return sys;
}

std::string UserDir(const std::string& home, const PathName& name) {
  static const std::pair<const PathName*, const char*> folders[] = {
      {&PathName::Desktop, "Desktop"}, {&PathName::Documents, "Documents"},
      {&PathName::Downloads, "Downloads"}, {&PathName::Music, "Music"},
      {&PathName::Pictures, "Pictures"}, {&PathName::Videos, "Videos"},
  };
  // Names are compared by value; a name outside the table yields home itself.
  for (const auto& [n, folder] : folders) {
    if (*n == name) return base::JoinPath(home, folder);
  }
  return home;
}

std::string ResourcesDir(const std::string& exe, const std::string& workingDir) {
  std::error_code ec;
  // Links are resolved first, so that a program started through a link finds the resources beside
  // the real file. canonical fails for a path that doesn't exist, and then the path is used as
  // given.
  auto resolved = std::filesystem::canonical(fsPath(exe), ec);
  if (ec) resolved = fsPath(exe);
  auto dir = resolved.parent_path();
  auto parent = dir.parent_path();
  // For /Apps/V.app/Contents/MacOS/v the answer is /Apps/V.app/Contents/Resources.
  if (nameOf(dir) == "MacOS" && nameOf(parent) == "Contents") return base::JoinPath(utf8(parent), "Resources");
  // Looks at three levels only. /work/build/windows/vellumor.exe matches at the second, while in
  // /work/builds/a/b/c/vellumor the build folder is a fourth level and is not seen.
  for (const auto& d : {dir, parent, parent.parent_path()}) {
    if (nameOf(d).starts_with(kBuildFolderPrefix)) return base::JoinPath(workingDir, "resources");
  }
  return utf8(dir);
}

base::Result<Location> DefaultPath(const PathName& name, const std::string& appName,
                                   const System& sys) {
  if (name == PathName::Exe) return Location{TRY(sys.Executable()), false};
  // A failed home lookup becomes an empty string here, whereas a failed config or cache lookup is
  // returned as an error.
  if (name == PathName::Home) return Location{sys.Home().value_or(""), false};
  if (name == PathName::Temp) return Location{sys.TempDir(), false};
  if (name == PathName::AppData) return Location{TRY(sys.ConfigDir()), false};
  if (name == PathName::UserData) return Location{base::JoinPath(TRY(sys.ConfigDir()), appName), true};
  if (name == PathName::Logs) {
    return Location{base::JoinPath(base::JoinPath(TRY(sys.ConfigDir()), appName), "logs"), true};
  }
  if (name == PathName::Cache) return Location{base::JoinPath(TRY(sys.CacheDir()), appName), true};
  if (name == PathName::Resources) {
    return Location{ResourcesDir(TRY(sys.Executable()), TRY(sys.WorkingDir())), false};
  }
  if (name == PathName::Desktop || name == PathName::Documents || name == PathName::Downloads ||
      name == PathName::Music || name == PathName::Pictures || name == PathName::Videos) {
    return Location{UserDir(sys.Home().value_or(""), name), false};
  }
  return base::Fail(base::Errorf("vexo: unknown path {}", base::Quote(name.str())));
}

base::Result<std::string> Path(const PathName& name, const std::string& appName,
                               const std::string& override, const System& sys) {
  if (!override.empty()) return override;
  auto loc = TRY(DefaultPath(name, appName, sys));
  // Runs on each call, so a folder deleted in the meantime is made again.
  if (loc.CreateOnDemand) TRY(base::MkdirAll(loc.Folder, base::kFolderMode));
  return loc.Folder;
}

}  // namespace vexo::paths
