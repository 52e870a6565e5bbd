// Peers that run through Node, shared by the benchmarks: a script under tools/ prints one line
// of "name=number" pairs, read here once per benchmark binary.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace vexo::bench {

// The numbers the command printed on its first line, by name; empty when it printed nothing
// (Node or the peer's package missing).
inline std::map<std::string, double> nodePeerNumbers(const std::string& command) {
  std::map<std::string, double> m;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return m;
  char buf[512] = {};
  if (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    size_t at = 0;
    while (at < line.size()) {
      size_t eq = line.find('=', at), sp = line.find_first_of(" \n", eq);
      if (eq == std::string::npos) break;
      m[line.substr(at, eq - at)] = std::atof(line.substr(eq + 1, sp - eq - 1).c_str());
      at = sp == std::string::npos ? line.size() : sp + 1;
    }
  }
  pclose(p);
  return m;
}

}  // namespace vexo::bench
