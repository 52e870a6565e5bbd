// Holds a file open for the base library's Windows tests, as another program would: opens the
// path given as the first argument for reading with no sharing at all, writes "held" or
// "failed", and keeps it open until its standard input closes.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string path = argv[1];
  std::wstring wide(path.begin(), path.end());
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::fputs(h != INVALID_HANDLE_VALUE ? "held\n" : "failed\n", stdout);
  std::fflush(stdout);
  char buf[64];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) {
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return h != INVALID_HANDLE_VALUE ? 0 : 1;
}
