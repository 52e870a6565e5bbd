/*
 * Keeps a list of paths in memory and rewrites it whole as a JSON file at each change. The first
 * Add or List reads the file under mu_; Clear skips that read, since it discards the contents
 * anyway. Add and Clear change the list and save it while holding mu_, then release the lock
 * before running the platform hook on the UI thread. Both outcomes are joined, so a failed write
 * does not keep the hook from running.
 */
#include "vexo/document/recent.h"

#include <algorithm>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/document/stamp.h"

namespace vexo::document {

namespace {
constexpr std::string_view kRecentFile = "recent-documents.json";

// Two failures become one new error with the text "first; second"; a single failure is passed on
// unchanged.
base::Result<> joined(const base::Result<>& a, const base::Result<>& b) {
  if (a && b) return {};
  if (!a && !b) return base::Fail(base::Errorf("{}; {}", a.error().Message(), b.error().Message()));
  return a ? b : a;
}
}  // namespace

std::string encodeRecent(const std::vector<std::string>& paths) {
  std::string out = "[";
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i) out += ',';
    base::json::AppendString(out, paths[i]);
  }
  out += ']';
  return out;
}

std::optional<std::vector<std::string>> detail::decodeRecent(std::string_view text) {
  auto v = base::json::Parse(text, {.maxBytes = size_t(kMaxRecentFileBytes), .maxDepth = 2});
  if (!v || !v->IsArray()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& el : v->Elements()) {
    auto s = el.String();
    // A damaged list is dropped whole, and replaced at the next change.
    if (!s) return std::nullopt;
    out.emplace_back(*s);
  }
  if (out.size() > kMaxRecentDocuments) out.resize(kMaxRecentDocuments);
  return out;
}

base::Result<std::string> RecentDocuments::recentFile() {
  std::string folder = TRY(host_.Path("userData"));
  return base::JoinPath(folder, kRecentFile);
}

void RecentDocuments::loadLocked() {
  if (loaded_) return;
  // Set before the read, so a failed or damaged read is not tried again: the list starts empty.
  loaded_ = true;
  auto file = recentFile();
  if (!file) return;
  auto text = base::RetryInUse<std::string>(
      [&] { return base::ReadFile(*file, kMaxRecentFileBytes); });
  if (!text) return;
  if (auto paths = detail::decodeRecent(*text)) paths_ = std::move(*paths);
}

// OnChange is posted ahead of the write, so the change in memory is announced even when the file
// cannot be written.
base::Result<> RecentDocuments::saveLocked() {
  // Never run inline: the menus read the list, and this lock is held.
  if (OnChange) host_.Post(OnChange);
  std::string file = TRY(recentFile());
  std::string text = encodeRecent(paths_);
  return writeAppFile(file, [&](const std::function<base::Result<>(std::string_view)>& sink) {
    return sink(text);
  });
}

base::Result<> RecentDocuments::platform(const std::function<base::Result<>()>& fn) {
  base::Result<> r;
  // r and fn are captured by reference, so this relies on OnMain returning only after fn has run.
  host_.OnMain([&] { r = fn(); });
  return r;
}

base::Result<> RecentDocuments::Add(const std::string& path) {
  base::Result<> written;
  {
    std::lock_guard lock(mu_);
    loadLocked();
    std::vector<std::string> next{path};
    // Adding c to [a, b, c] gives [c, a, b]. With ten other paths remembered, the last one drops
    // out.
    for (auto& p : paths_) {
      if (p != path && next.size() < kMaxRecentDocuments) next.push_back(p);
    }
    paths_ = std::move(next);
    written = saveLocked();
  }
  base::Result<> mirrored;
  if (PlatformAdd) mirrored = platform([&] { return PlatformAdd(path); });
  return joined(written, mirrored);
}

base::Result<> RecentDocuments::Clear() {
  base::Result<> written;
  {
    std::lock_guard lock(mu_);
    // Without this, a List after a failed write could read the old entries back from the file.
    loaded_ = true;
    paths_.clear();
    written = saveLocked();
  }
  base::Result<> mirrored;
  if (PlatformClear) mirrored = platform([&] { return PlatformClear(); });
  return joined(written, mirrored);
}

std::vector<std::string> RecentDocuments::List() {
  std::vector<std::string> out;
  {
    std::lock_guard lock(mu_);
    loadLocked();
    out = paths_;
  }
  // Filters the copy with mu_ released, so slow disk checks do not hold up other callers. An entry
  // whose check fails is kept; only a definite "no" removes it.
  std::erase_if(out, [](const std::string& p) {
    auto e = base::Exists(p);
    return e && !*e;
  });
  return out;
}

void RecentDocuments::addRecent(const std::string& path) {
  if (auto r = Add(path); !r) base::Log("vexo: documents: {}", r.error().Message());
}

}  // namespace vexo::document
