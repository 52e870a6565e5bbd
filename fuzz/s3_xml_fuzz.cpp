// Reads arbitrary bytes as an S3 answer: the XML reader and the error of an answer must never
// crash, and a completion list the client writes must read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/syncfolder/s3xml.h"

namespace sf = plenith::syncfolder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)sf::xmlRootChildren(text);
  (void)sf::s3ErrorOf(403, text);
  std::string list = sf::completeMultipartXML({{1, std::string(text.substr(0, 200))}});
  auto back = sf::xmlRootChildren(list);
  if (!back) {
    std::fprintf(stderr, "s3_xml_fuzz: the completion list does not read back\n");
    std::abort();
  }
  return 0;
}
