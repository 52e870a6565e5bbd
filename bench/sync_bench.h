// What the sync benchmarks share: file bytes, running a program, the loopback S3 service.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace syncbench {

// size bytes that do not compress, the same for the same x.
inline std::string randomBytes(uint64_t x, size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    out[i] = static_cast<char>(x >> 56);
  }
  return out;
}

// The command's standard output; empty when it cannot start.
inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

#ifdef VEXO_SOURCE_DIR
// s3rver and its conditional front (tools/s3-oracle/fixture.sh) in dir; a port is 0 when that
// server did not start. The service watches this process, not the shell that starts it.
struct s3Service {
  std::string dir;
  int s3rver = 0;
  int front = 0;

  explicit s3Service(std::string in) : dir(std::move(in)) {
    run("S3_FIXTURE_WATCH=" + std::to_string(::getpid()) + " bash " + fixture() + " start " + dir + " 2>&1");
    std::ifstream ports(dir + "/ports");
    std::string name;
    int p = 0;
    while (ports >> name >> p) (name == "front" ? front : s3rver) = p;
  }
  s3Service(const s3Service&) = delete;
  s3Service& operator=(const s3Service&) = delete;
  ~s3Service() { stop(); }

  void stop() {
    if (!dir.empty()) run("bash " + fixture() + " stop " + dir + " 2>&1");
    dir.clear();
  }
  static std::string fixture() { return std::string(VEXO_SOURCE_DIR) + "/tools/s3-oracle/fixture.sh"; }
};
#endif

}  // namespace syncbench
