// The two forms of application-scheme URLs. The toolkit and the application see the
// application form ("vexo://localhost/index.html", "docs://app/x"); the web engine, which
// cannot give a custom scheme a normal origin, sees the web form under ".localhost"
// ("http://vexo.localhost/index.html", "http://app.docs.localhost/x"). Every function takes
// the predicate that tells whether a lower-case scheme name is an application scheme, and
// returns anything that is not a mappable URL unchanged.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vexo::schemehost {

using IsAppScheme = std::function<bool(std::string_view scheme)>;

// The web form of an application-form URL.
std::string WebURL(std::string_view url, const IsAppScheme& isApp);
// The application form of a web-form URL (path, query and fragment kept).
std::string AppURL(std::string_view url, const IsAppScheme& isApp);
// The application origin (scheme "://" host, no trailing slash) of a web-form origin.
std::string AppOrigin(std::string_view origin, const IsAppScheme& isApp);

struct Host {
  std::string Scheme;
  std::string Name;  // "localhost" for the scheme's own host
  bool OK = false;
};
// The application scheme and host read from a web-form host name (case is ignored). The
// longest label-aligned suffix before ".localhost" that is an application scheme wins.
Host AppHost(std::string_view host, const IsAppScheme& isApp);

namespace detail {
// 1 to 253 characters of labels of 1 to 63 "a"-"z", "0"-"9" and "-", no label beginning or
// ending with "-". Upper case is refused: callers lower-case first.
bool validHost(std::string_view host);
}  // namespace detail

}  // namespace vexo::schemehost
