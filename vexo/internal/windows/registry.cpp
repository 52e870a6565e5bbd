// The current user's registry, and what the program registers there: URL schemes that launch
// it and the entry that starts it at login.
#include "vexo/base/env.h"
#include "vexo/base/file_sys.h"
#include "vexo/base/utf16.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

// Closes the key on every way out.
struct OpenKey {
  HKEY h = nullptr;
  ~OpenKey() {
    if (h) RegCloseKey(h);
  }
};

base::Error regError(LSTATUS code) { return base::detail::sysError(static_cast<int64_t>(code)); }

constexpr std::string_view classesKey = "Software\\Classes\\";
constexpr std::string_view runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view approvedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::string schemeKey(std::string_view scheme) { return std::string(classesKey) + std::string(scheme); }

// Ordinal comparison ignoring case, as the system compares paths.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  std::wstring wa = u16(a), wb = u16(b);
  return CompareStringOrdinal(wa.c_str(), -1, wb.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::optional<uint32_t> regDWORD(HKEY root, std::string_view key, std::string_view name) {
  OpenKey k;
  if (RegOpenKeyExW(root, u16(key).c_str(), 0, KEY_QUERY_VALUE, &k.h) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD v = 0, size = sizeof v;
  if (RegQueryValueExW(k.h, u16(name).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v),
                       &size) != ERROR_SUCCESS)
    return std::nullopt;
  return v;
}

std::optional<std::string> regGetBytes(HKEY root, std::string_view key, std::string_view name) {
  OpenKey k;
  if (RegOpenKeyExW(root, u16(key).c_str(), 0, KEY_QUERY_VALUE, &k.h) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring n = u16(name);
  DWORD size = 0;
  if (RegQueryValueExW(k.h, n.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::string out(size, '\0');
  if (size == 0) return out;
  if (RegQueryValueExW(k.h, n.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(out.data()),
                       &size) != ERROR_SUCCESS)
    return std::nullopt;
  out.resize(std::min<size_t>(size, out.size()));
  return out;
}

std::optional<std::string> regGet(HKEY root, std::string_view key, std::string_view name) {
  auto bytes = regGetBytes(root, key, name);
  if (!bytes) return std::nullopt;
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
    char16_t u = static_cast<char16_t>(static_cast<uint8_t>((*bytes)[i]) |
                                       static_cast<uint8_t>((*bytes)[i + 1]) << 8);
    if (u == 0) break;
    units.push_back(u);
  }
  return base::FromUTF16(units);
}

base::Result<> regSet(HKEY root, std::string_view key, std::string_view name,
                      std::string_view value) {
  // A NUL would end the value early without anyone noticing.
  if (value.find('\0') != std::string_view::npos)
    return base::Fail(base::Errorf("vexo: cannot write registry value {}\\{}: the text holds a NUL",
                                   key, name));
  OpenKey k;
  if (LSTATUS r = RegCreateKeyExW(root, u16(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &k.h, nullptr);
      r != ERROR_SUCCESS)
    return base::Fail(base::Wrap(regError(r), "vexo: cannot create registry key {}", key));
  std::wstring v = u16(value);
  auto size = static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t));
  if (LSTATUS r = RegSetValueExW(k.h, u16(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(v.c_str()), size);
      r != ERROR_SUCCESS)
    return base::Fail(base::Wrap(regError(r), "vexo: cannot write registry value {}\\{}", key, name));
  return {};
}

base::Result<> regDeleteValue(HKEY root, std::string_view key, std::string_view name) {
  OpenKey k;
  if (RegOpenKeyExW(root, u16(key).c_str(), 0, KEY_SET_VALUE, &k.h) != ERROR_SUCCESS) return {};
  LSTATUS r = RegDeleteValueW(k.h, u16(name).c_str());
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
    return base::Fail(
        base::Wrap(regError(r), "vexo: cannot delete registry value {}\\{}", key, name));
  return {};
}

base::Result<> regDeleteTree(HKEY root, std::string_view key) {
  LSTATUS r = RegDeleteTreeW(root, u16(key).c_str());
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
    return base::Fail(base::Wrap(regError(r), "vexo: cannot delete registry key {}", key));
  return {};
}

base::Result<std::string> executablePath() {
  if (hooks().Executable) return hooks().Executable();
  std::string path = TRY(base::ExecutablePath());
  HANDLE f = CreateFileW(u16(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f == INVALID_HANDLE_VALUE) return path;
  std::wstring buf(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(f, buf.data(), static_cast<DWORD>(buf.size()), 0);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(f, buf.data(), static_cast<DWORD>(buf.size()), 0);
  }
  CloseHandle(f);
  if (n == 0 || n >= buf.size()) return path;
  std::string resolved = fromUnits(buf.data(), n);
  // The final name comes in the long form, "\\?\C:\…" or "\\?\UNC\server\…".
  if (resolved.starts_with("\\\\?\\UNC\\")) return "\\\\" + resolved.substr(8);
  if (resolved.starts_with("\\\\?\\")) return resolved.substr(4);
  return resolved;
}

// ===== URL schemes =====

base::Result<> AppController::RegisterURLScheme(const std::string& scheme, const std::string&,
                                                const std::string& displayName) {
  std::string exe = TRY(executablePath());
  std::string key = schemeKey(scheme);
  TRY(regSet(HKEY_CURRENT_USER, key, "", "URL:" + displayName));
  TRY(regSet(HKEY_CURRENT_USER, key, "URL Protocol", ""));
  TRY(regSet(HKEY_CURRENT_USER, key + "\\DefaultIcon", "", winservices::IconEntry(exe)));
  return regSet(HKEY_CURRENT_USER, key + "\\shell\\open\\command", "",
                winservices::OpenCommand(exe));
}

bool AppController::IsURLSchemeRegistered(const std::string& scheme, const std::string&,
                                          const std::string&) {
  auto exe = executablePath();
  if (!exe) return false;
  auto cmd = regGet(HKEY_CURRENT_USER, schemeKey(scheme) + "\\shell\\open\\command", "");
  return cmd && sameIgnoringCase(*cmd, winservices::OpenCommand(*exe));
}

base::Result<> AppController::UnregisterURLScheme(const std::string& scheme,
                                                  const std::string& handler,
                                                  const std::string& displayName) {
  // Another program's registration of the scheme is left alone.
  if (!IsURLSchemeRegistered(scheme, handler, displayName)) return {};
  return regDeleteTree(HKEY_CURRENT_USER, schemeKey(scheme));
}

// ===== Open at login =====

base::Result<> AppController::SetOpenAtLogin(bool on, const std::string& valueName,
                                             const std::string&, const std::string& arguments) {
  if (on) {
    std::string exe = TRY(executablePath());
    TRY(regSet(HKEY_CURRENT_USER, runKey, valueName, winservices::LoginCommand(exe, arguments)));
  } else {
    TRY(regDeleteValue(HKEY_CURRENT_USER, runKey, valueName));
  }
  // The user's switch in the system settings starts over with the program's own choice.
  return regDeleteValue(HKEY_CURRENT_USER, approvedKey, valueName);
}

bool AppController::OpenAtLogin(const std::string& valueName, const std::string&,
                                const std::string& arguments) {
  auto exe = executablePath();
  if (!exe) return false;
  auto cmd = regGet(HKEY_CURRENT_USER, runKey, valueName);
  if (!cmd || !sameIgnoringCase(*cmd, winservices::LoginCommand(*exe, arguments))) return false;
  return winservices::StartupApproved(
      regGetBytes(HKEY_CURRENT_USER, approvedKey, valueName).value_or(""));
}

}  // namespace vexo::windows::detail
