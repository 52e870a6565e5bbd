#include "startup.h"

#include "internal/doc/file.h"
#include "library_dirs.h"
#include "vexo/base/file.h"
#include "vexo/base/log.h"
#include "vexo/launch/launch.h"

namespace plenith {

using vexo::base::Result;

shellState& shell() {
  static shellState s;
  return s;
}

std::vector<std::string> canvasArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!library::IsCanvas(arg)) continue;
    // Only the status is asked for: opening a pipe or a device here could block start-up.
    if (!vexo::launch::IsRegularFile(arg)) {
      vexo::base::Log("plenith: can't open {}", arg);
      continue;
    }
    out.push_back(arg);
  }
  return out;
}

Result<doc::Canvas> readVellumorDocument(std::string_view data, std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.find('.') != std::string_view::npos && !library::IsCanvas(last)) {
    // translated once the catalogs land
    return vexo::base::Fail(vexo::base::NewError("Select a .vellumor document."));
  }
  return doc::Read(data);
}

void startLibrary() {
  auto dir = library::Dir();
  if (!dir) {
    vexo::base::Log("plenith: no library: {}", dir.error());
    return;
  }
  shell().libraryDir = *dir;
  // The settings are loaded from StateDir here once the preferences package lands.
  if (auto cache = library::CacheDir()) {
    shell().coverDir = vexo::base::JoinPath(*cache, "Previews");
  }
  // The library model is made here once its package lands; until then the folder is the
  // library.
  shell().library = true;
}

vexo::document::DocumentsOptions<doc::Canvas> canvasOptions(
    bool library,
    std::function<std::shared_ptr<vexo::document::DocumentWindow>(
        const std::shared_ptr<CanvasDocument>&)>
        window) {
  return {
      .Types = {canvasType},
      .New = [] { return doc::New(); },
      .Read = [](std::string_view data) { return readVellumorDocument(data); },
      .Write = [](vexo::document::Writer& w, const doc::Canvas& c) -> Result<> {
        return w.Write(TRY(doc::Write(c)));
      },
      .Snapshot = [](const doc::Canvas& c) { return c.Snapshot(); },
      .Equal = [](const doc::Canvas& a, const doc::Canvas& b) { return doc::Equal(a, b); },
      .Window = std::move(window),
      .Autosave = vexo::document::AutosaveToFile,
      .AutosaveDelay = {},
      .AskOnQuit = false,
      .NoUntitled = library,
  };
}

}  // namespace plenith
