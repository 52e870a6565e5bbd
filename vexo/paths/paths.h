// Well-known places: where an application keeps its data, caches and logs, where its
// resources lie and where the user's standard folders are. The application's own folders are
// created on demand.
#pragma once

#include <functional>
#include <string>

#include "vexo/base/error.h"
#include "vexo/internal/platform/kind.h"

namespace vexo::paths {

// The name of a location; compared exactly.
struct PathName : base::StringType<PathName> {
  using StringType::StringType;
  static const PathName Exe, Home, Temp, AppData, UserData, Logs, Cache, Resources, Desktop,
      Documents, Downloads, Music, Pictures, Videos;
};
inline const PathName PathName::Exe{vexo::base::Listed, "exe"};
inline const PathName PathName::Home{vexo::base::Listed, "home"};
inline const PathName PathName::Temp{vexo::base::Listed, "temp"};
inline const PathName PathName::AppData{vexo::base::Listed, "appData"};
inline const PathName PathName::UserData{vexo::base::Listed, "userData"};
inline const PathName PathName::Logs{vexo::base::Listed, "logs"};
inline const PathName PathName::Cache{vexo::base::Listed, "cache"};
inline const PathName PathName::Resources{vexo::base::Listed, "resources"};
inline const PathName PathName::Desktop{vexo::base::Listed, "desktop"};
inline const PathName PathName::Documents{vexo::base::Listed, "documents"};
inline const PathName PathName::Downloads{vexo::base::Listed, "downloads"};
inline const PathName PathName::Music{vexo::base::Listed, "music"};
inline const PathName PathName::Pictures{vexo::base::Listed, "pictures"};
inline const PathName PathName::Videos{vexo::base::Listed, "videos"};

// Where the answers come from; the default asks the running system.
struct System {
  std::function<base::Result<std::string>()> Executable;
  std::function<base::Result<std::string>()> Home;
  std::function<base::Result<std::string>()> ConfigDir;
  std::function<base::Result<std::string>()> CacheDir;
  std::function<base::Result<std::string>()> WorkingDir;
  std::function<std::string()> TempDir;
};
const System& DefaultSystem();

struct Location {
  std::string Folder;
  bool CreateOnDemand = false;
};

// The location by the table of well-known places, without creating anything; "vexo: unknown
// path %q" for a name outside it.
base::Result<Location> DefaultPath(const PathName& name, const std::string& appName,
                                   const System& sys = DefaultSystem());

// The folder of name: a non-empty override wins; otherwise the default location, created
// (mode 0755, with its parents) when it is one of the application's own.
base::Result<std::string> Path(const PathName& name, const std::string& appName,
                               const std::string& override, const System& sys = DefaultSystem());

// The folder of the resources shipped with the program at exe: inside an application bundle
// its Resources folder; for a program run straight from a build folder "resources" in the
// working folder; otherwise the program's own folder.
std::string ResourcesDir(const std::string& exe, const std::string& workingDir);

// The user's standard folder of name inside home ("Documents" for documents, …).
std::string UserDir(const std::string& home, const PathName& name);

// Build folders start with this; a program inside one is being developed.
inline constexpr std::string_view kBuildFolderPrefix = "build";

}  // namespace vexo::paths
