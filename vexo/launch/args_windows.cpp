/*
 * Has the system split the command line and copies the pieces as UTF-8; a failed split gives an
 * empty list.
 */
#include <windows.h>
#include <shellapi.h>

#include "vexo/base/utf16.h"
#include "vexo/launch/launch.h"

namespace vexo::launch {

std::vector<std::string> ProcessArgs() {
  std::vector<std::string> out;
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
  if (argv == nullptr) return out;
  for (int i = 0; i < n; ++i) {
    out.push_back(base::FromUTF16(reinterpret_cast<const char16_t*>(argv[i])));
  }
  // One block holds the array and its strings.
  LocalFree(argv);
  return out;
}

}  // namespace vexo::launch
