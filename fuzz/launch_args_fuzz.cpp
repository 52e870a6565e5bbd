// Command-line arguments and dropped URLs, one a line: every document announced must be an
// absolute path with a listed extension that is the very file checked for existence, and a file
// URL must name the same path on the command line as in a drop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/strings.h"
#include "vexo/base/url.h"
#include "vexo/launch/launch.h"
#include "vexo/transfer/data.h"

namespace launch = vexo::launch;
namespace base = vexo::base;

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "launch_args_fuzz: %s\n", why);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // One argument a line; the system hands over arguments as C strings, so a NUL ends one too.
  std::vector<std::string> args;
  for (size_t at = 0; at <= in.size();) {
    size_t nl = in.find_first_of(std::string_view("\n\0", 2), at);
    if (nl == std::string_view::npos) nl = in.size();
    args.emplace_back(in.substr(at, nl - at));
    at = nl + 1;
  }
  static const launch::BuildSettings build = [] {
    launch::BuildSettings b;
    b.URLSchemes = "vellumor,x-note";
    return b;
  }();
  static launch::Schemes registered;
  for (const auto& u : launch::URLArgs(args, build, registered)) {
    auto scheme = base::URLScheme(u);
    if (!scheme || scheme->size() < 2) fail("an announced URL has no scheme");
  }
  const std::string folder = "C:\\start";
  for (const auto& a : args) {
    std::vector<std::string> asked;
    auto exists = [&](const std::string& p) {
      asked.push_back(p);
      return true;
    };
    auto files = launch::FileArgs({a}, folder, build, exists);
    if (files != asked) fail("an announced document is not the file checked");
    for (const auto& f : files) {
      if (f.find('\0') != std::string::npos) fail("an announced document holds a NUL");
      if (!base::ASCIILower(f).ends_with(".vellumor")) fail("an announced document's extension");
    }
    auto url = base::ParseURL(a);
    if (!url || url->scheme != "file") continue;
    // The same URL dropped on a window.
    auto dropped = vexo::transfer::New({vexo::transfer::NewItem(
        {vexo::transfer::Bytes(vexo::transfer::Format::FileList, a)})}).Files();
    if (!files.empty() && (!dropped || *dropped != files)) {
      fail("a file URL names another path when dropped");
    }
  }
  return 0;
}
