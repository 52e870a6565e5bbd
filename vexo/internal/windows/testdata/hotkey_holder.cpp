// Holds a hotkey for the Windows back end's tests, as another program would: registers Ctrl+Alt
// and the virtual key given as the first argument (decimal), writes "held" or "failed", and
// keeps it until its standard input closes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto vk = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
  bool ok = RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, vk);
  std::fputs(ok ? "held\n" : "failed\n", stdout);
  std::fflush(stdout);
  char buf[64];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) {
  }
  return ok ? 0 : 1;
}
