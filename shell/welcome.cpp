// The welcome canvas in the library: see welcome.h.
#include "shell/welcome.h"

#include <gcrypt.h>

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "shell/import_export.h"
#include "internal/library/library.h"
#include "internal/welcome/welcome.h"
#include "shell/library_host.h"
#include "vexo/app/app.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/base/log.h"

namespace plenith {

using vexo::base::Fail;
using vexo::base::Result;

namespace {

// The returned function holds only the view, not a copy, so data must outlive it. installWelcome
// meets this by keeping both bytes and mark alive across its stageExport calls.
library::WriteFn bytesOf(std::string_view data) {
  return [data](const library::Sink& sink) { return sink(data); };
}

// symlink_status does not follow links, so a symbolic link counts as not regular even when it
// points to a file. An error or a missing file also gives false.
bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(vexo::base::FSPath(path), ec).type() ==
         std::filesystem::file_type::regular;
}

}  // namespace

std::string welcomeSignature(std::string_view data) {
  // Libgcrypt wants gcry_check_version called before its other functions. The static runs it once,
  // ahead of the first hash.
  static const bool ready = gcry_check_version(nullptr) != nullptr;
  (void)ready;
  std::array<unsigned char, 32> digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), data.data(), data.size());
  std::string out = fmt::format("{}:", data.size());
  for (unsigned char b : digest) out += fmt::format("{:02x}", b);
  return out;
}

Result<> installWelcome(const std::string& welcomePath, const std::string& markerPath,
                        std::string_view bytes, std::string_view language, bool firstInstall,
                        const linkFn& link) {
  // Both staged files lie in the welcome file's own folder, because a rename or a hard link works
  // only within one file system.
  std::string folder = library::dirOf(welcomePath);
  std::string staged = TRY(stageExport(folder, bytesOf(bytes)));
  std::string mark = fmt::format("{}\n{}", welcomeSignature(bytes), language);
  // The marker is staged before the welcome file is touched, so a failure up to here leaves the
  // installed pair as it was.
  auto stagedMarker = stageExport(folder, bytesOf(mark));
  if (!stagedMarker) {
    (void)vexo::base::Remove(staged);
    return Fail(stagedMarker.error());
  }
  // A staged file that a rename has moved is no longer there to remove, so the results are
  // ignored. After a link or an exclusive create the staged name still exists and has to go.
  auto cleanUp = [&] {
    (void)vexo::base::Remove(staged);
    (void)vexo::base::Remove(*stagedMarker);
  };
  Result<> placed;
  if (firstInstall) {
    placed = link ? link(staged, welcomePath) : vexo::base::Link(staged, welcomePath);
    // FAT and exFAT have no links: the file is then created under its name, still never over
    // a welcome file that appeared meanwhile.
    if (!placed && !vexo::base::Is(placed.error(), vexo::base::ErrExist)) {
      placed = vexo::base::CreateExclusive(welcomePath, bytes);
    }
  } else {
    placed = vexo::base::Rename(staged, welcomePath);
  }
  // The marker moves only once the welcome file is in place. Otherwise it would carry the
  // signature of bytes that are not on disk.
  if (!placed) {
    cleanUp();
    return placed;
  }
  auto r = vexo::base::Rename(*stagedMarker, markerPath);
  cleanUp();
  return r;
}

bool seed(const std::string& dir, std::string_view tag, const linkFn& link) {
  std::string lang = welcome::Language(tag);
  std::string welcomePath = vexo::base::JoinPath(dir, kWelcomeFile);
  std::string markerPath = vexo::base::JoinPath(dir, kWelcomeMarker);
  bool first = false;
  auto marker = vexo::base::ReadFile(markerPath);
  if (!marker) {
    if (!vexo::base::Is(marker.error(), vexo::base::ErrNotExist)) return false;
    auto there = library::existsNoFollow(welcomePath);
    if (!there) return false;
    if (*there) {
      // Not ours: from now on it is left alone.
      (void)vexo::base::CreateExclusive(markerPath, "");
      return false;
    }
    first = true;
  } else {
    std::string_view text = *marker;
    size_t nl = text.find('\n');
    // A marker "3:ba78…", newline, "de" splits into the signature and "de". An empty marker has no
    // newline and gives an empty signature, which stands for a canvas that is not managed.
    std::string_view signature = text.substr(0, nl);
    std::string_view recorded = nl == std::string_view::npos ? "" : text.substr(nl + 1);
    if (signature.empty() || recorded == lang) return false;
    // A deleted welcome canvas is never brought back, and an edited one never replaced.
    if (!isRegularFile(welcomePath)) return false;
    // The bytes on disk must still hash to the recorded signature: a single added space changes
    // both length and digest, and the file is kept.
    auto current = vexo::base::ReadFile(welcomePath);
    if (!current || welcomeSignature(*current) != signature) return false;
  }
  auto bytes = welcome::Localize(welcome::Canvas(), lang);
  if (bytes) {
    auto r = installWelcome(welcomePath, markerPath, *bytes, lang, first, link);
    if (r) return true;
    vexo::base::Log("plenith: welcome guide: {}", r.error());
    return false;
  }
  vexo::base::Log("plenith: welcome guide: {}", bytes.error());
  return false;
}

bool seedLibraryWelcome(std::string_view tag) {
  const std::string& dir = shell().libraryDir;
  if (dir.empty()) return false;
  if (openDocument(vexo::base::JoinPath(dir, kWelcomeFile))) return false;
  return seed(dir, tag);
}

void refreshLibraryWelcome(std::string_view tag) {
  if (seedLibraryWelcome(tag)) libHost().Update(refreshLibrary);
}

std::string shownLanguage() {
  auto& a = vexo::app::App();
  return a.IsReady() ? a.Locale() : "";
}

}  // namespace plenith
