// The user's languages and region as the system gives them, and the languages the application
// settled on, which the process then prefers for its own resources.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

constexpr DWORD muiLanguageName = 8;  // MUI_LANGUAGE_NAME

// The names of a function of the GetUserPreferredUILanguages form; empty on any failure.
std::vector<std::string> multiString(BOOL(WINAPI* fn)(DWORD, PULONG, PZZWSTR, PULONG)) {
  ULONG count = 0, size = 0;
  if (!fn(muiLanguageName, &count, nullptr, &size) || size == 0) return {};
  std::u16string buf(size, u'\0');
  if (!fn(muiLanguageName, &count, reinterpret_cast<PZZWSTR>(buf.data()), &size)) return {};
  return winservices::SplitMultiString(buf);
}

// A text of the user's default locale; empty when the system has none.
std::string localeInfo(LCTYPE type) {
  wchar_t buf[128];
  int n = GetLocaleInfoEx(nullptr, type, buf, static_cast<int>(std::size(buf)));
  if (n <= 0) return {};
  return wstr(buf);  // the length counts the terminator
}

}  // namespace

std::vector<std::string> preferredLanguages() {
  auto list = multiString(GetUserPreferredUILanguages);
  if (!list.empty()) return list;
  if (LANGID id = GetUserDefaultUILanguage()) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (LCIDToLocaleName(MAKELCID(id, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0)
      return {wstr(name)};
  }
  return {};
}

platform::Region userRegion() {
  return {.Locale = localeInfo(LOCALE_SNAME),
          .FirstWeekday = winservices::FirstWeekday(localeInfo(LOCALE_IFIRSTDAYOFWEEK)),
          .HourCycle = winservices::HourCycle(localeInfo(LOCALE_STIMEFORMAT))};
}

std::vector<std::string> AppController::PreferredLanguages() { return preferredLanguages(); }

platform::Region AppController::Region() { return userRegion(); }

void AppController::SetLanguages(const std::vector<std::string>& tags, bool) {
  if (tags == b_.languages) return;
  b_.languages = tags;
  std::u16string names = winservices::MultiString(tags);
  if (hooks().PreferredUILanguages) return hooks().PreferredUILanguages(names);
  ULONG count = 0;
  (void)SetProcessPreferredUILanguages(muiLanguageName, reinterpret_cast<PCZZWSTR>(names.c_str()),
                                       &count);
}

}  // namespace vexo::windows::detail
