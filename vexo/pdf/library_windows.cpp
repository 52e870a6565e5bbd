/*
 * Loads DLLs with a restricted search order and answers the path questions of the PDFium search,
 * turning UTF-8 names into UTF-16 for the system calls.
 */
#include <windows.h>

#include "vexo/base/url.h"
#include "vexo/base/utf16.h"
#include "vexo/pdf/internal.h"

namespace vexo::pdf::detail {

namespace {
std::wstring wide(const std::string& s) {
  std::u16string u = base::ToUTF16(s);
  // wchar_t is 16 bits on Windows, so each UTF-16 unit is copied as it is and surrogate pairs stay
  // whole.
  return std::wstring(u.begin(), u.end());
}
}  // namespace

base::Result<std::unique_ptr<nativeLibrary>> nativeLibrary::load(const std::string& path,
                                                                  bool system) {
  if (!system && !absolutePath(path)) return Fail(base::Errorf("pdf: {} is not absolute", path));
  const std::wstring w = wide(path);
  // Never the working directory or PATH: a library's own dependencies come from beside it or
  // from the system folder, and a system library only from there.
  const DWORD flags = system ? LOAD_LIBRARY_SEARCH_SYSTEM32
                             : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
  HMODULE h = LoadLibraryExW(w.c_str(), nullptr, flags);
  if (!h) return Fail(base::Errorf("pdf: can't load {} ({})", path, GetLastError()));
  return std::unique_ptr<nativeLibrary>(new nativeLibrary(h));
}

// handle_ is not null here: load builds the object only after LoadLibraryExW has succeeded.
nativeLibrary::~nativeLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* nativeLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool libraryLoaded(const std::string& path) {
  // GetModuleHandleW adds no reference, so there is nothing to release.
  return GetModuleHandleW(wide(path).c_str()) != nullptr;
}

bool regularFile(const std::string& path) {
  const DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool absolutePath(std::string_view path) { return base::IsAbsWindows(path); }

}  // namespace vexo::pdf::detail
