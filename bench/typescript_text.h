// typescript.js of one typescript version, the code benchmarks' real text: unpacked by
// `tools/diff-oracle/make-expectations.py --fetch build/typescript` (VEXO_TYPESCRIPT_DIR
// elsewhere). Empty when it is not there.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vexo/ui/editor/buffer.h"

namespace benchtext {

inline std::string typescriptDir() {
  const char* d = std::getenv("VEXO_TYPESCRIPT_DIR");
  return d ? d : VEXO_SOURCE_DIR "/build/typescript";
}

// With "\n" line ends, as a Buffer holds it.
inline std::string readTypescript(const char* version) {
  std::ifstream f(typescriptDir() + "/" + version + "/lib/typescript.js", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return vexo::editor::lf(ss.str());
}

}  // namespace benchtext
