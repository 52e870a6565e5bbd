/*
 * Keeps one list for the whole process behind a mutex. Declaring appends under the lock and
 * reading copies under the same lock, so a caller's list never changes beneath it.
 */
#include "vexo/i18n/languages.h"

#include <algorithm>
#include <mutex>

namespace vexo::i18n {
namespace {

struct Declared {
  std::mutex mu;
  std::vector<std::string> list;
};

Declared& declared() {
  // Built on first use, whatever the order of static initialization.
  static Declared d;
  return d;
}

}  // namespace

void declare(std::string_view source, const std::vector<std::string>& languages) {
  Declared& d = declared();
  std::lock_guard lock(d.mu);
  auto add = [&](std::string_view lang) {
    if (lang.empty() || std::find(d.list.begin(), d.list.end(), lang) != d.list.end()) return;
    d.list.emplace_back(lang);
  };
  add(source);
  for (const auto& l : languages) add(l);
}

std::vector<std::string> Languages() {
  Declared& d = declared();
  std::lock_guard lock(d.mu);
  return d.list;
}

}  // namespace vexo::i18n
