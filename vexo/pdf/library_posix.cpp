/*
 * Loads shared libraries through dlopen and answers the path questions that the PDFium search
 * asks.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include "vexo/pdf/internal.h"

namespace vexo::pdf::detail {

base::Result<std::unique_ptr<nativeLibrary>> nativeLibrary::load(const std::string& path,
                                                                  bool system) {
  if (!system && !absolutePath(path)) return Fail(base::Errorf("pdf: {} is not absolute", path));
  // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return Fail(base::Errorf("pdf: can't load {}", path));
  return std::unique_ptr<nativeLibrary>(new nativeLibrary(h));
}

nativeLibrary::~nativeLibrary() { dlclose(handle_); }

void* nativeLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

bool libraryLoaded(const std::string& path) {
  // RTLD_NOLOAD loads nothing, but a hit still adds a reference, which dlclose gives back.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

bool regularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool absolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

}  // namespace vexo::pdf::detail
