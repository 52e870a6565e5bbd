/*
 * Judges paths purely as text, without touching the file system, so links already on disk play no
 * part. LinkInside joins a link's folder with its target, cleans the result with CleanPath and
 * lets ValidRelative decide.
 */
#include "vexo/internal/update/paths.h"

#include <vector>

namespace vexo::update {

std::string CleanPath(std::string_view p) {
  bool rooted = p.starts_with("/");
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i <= p.size()) {
    size_t slash = p.find('/', i);
    std::string_view e = p.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
    if (e.empty() || e == ".") {
    } else if (e == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        // A relative path keeps a climb it cannot cancel, so "a/../../b" becomes "../b"; a rooted
        // one drops it.
        out.push_back(e);
      }
    } else {
      out.push_back(e);
    }
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  std::string r = rooted ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) r += '/';
    r += out[k];
  }
  return r.empty() ? "." : r;
}

bool ValidRelative(std::string_view p) {
  if (p.empty() || p == ".") return false;
  size_t i = 0;
  for (;;) {
    size_t slash = p.find('/', i);
    std::string_view e = p.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
    if (e.empty() || e == "." || e == "..") return false;
    for (char c : e) {
      if (c == '\\' || c == ':' || c == '\0') return false;
    }
    if (slash == std::string_view::npos) return true;
    i = slash + 1;
  }
}

bool LinkInside(std::string_view path, std::string_view target) {
  // Absolute targets must go before the join, which would hide them: "bin" and "/etc" would clean
  // to "bin/etc".
  if (target.empty() || target.starts_with("/") || target.find('\\') != std::string_view::npos) return false;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string_view::npos ? "" : std::string(path.substr(0, slash));
  // For path "bin/app", "../lib/x" cleans to "lib/x" and passes; "../../x" cleans to "../x" and
  // fails.
  return ValidRelative(CleanPath(dir.empty() ? std::string(target) : dir + "/" + std::string(target)));
}

}  // namespace vexo::update
