/*
 * Keeps one process-wide pointer to the dialog texts behind a mutex; readers share the record they
 * got even after another is published.
 */
#include "vexo/internal/platform/backend.h"

#include <mutex>

namespace vexo::platform {
namespace {

struct textsCell {
  std::mutex mu;
  std::shared_ptr<const Texts> texts;
};

textsCell& currentTexts() {
  static textsCell cell;
  return cell;
}

}  // namespace

void SetTexts(std::shared_ptr<const Texts> texts) {
  auto& cell = currentTexts();
  std::lock_guard lock(cell.mu);
  cell.texts = std::move(texts);
}

std::shared_ptr<const Texts> CurrentTexts() {
  auto& cell = currentTexts();
  std::lock_guard lock(cell.mu);
  return cell.texts;
}

Texts TextsOrDefault() {
  if (auto t = CurrentTexts()) return *t;
  // The length 7 keeps the closing U+0000, which a plain literal would lose.
  return Texts{"OK", "Cancel", "Open", "Save", "Select Folder", std::string("About \0", 7)};
}

std::string AboutText(const Texts& texts, std::string_view appName) {
  std::string out = texts.About;
  // Fills the first U+0000 only; a text without one is returned unchanged.
  if (size_t nul = out.find('\0'); nul != std::string::npos) out.replace(nul, 1, appName);
  return out;
}

}  // namespace vexo::platform
