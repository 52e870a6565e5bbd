// The application's URL schemes: pages load the application's frontend from "vexo"
// ("vexo://localhost/") and from every scheme the application registers with a handler.
// Handlers run on background tasks and answer like ordinary HTTP handlers through a
// ResponseWriter that streams the body to the web engine in 256 KiB chunks, with at most four
// chunks (about 1 MiB) on their way, so a slow page throttles its handler. Trusted origins get
// CORS answers (preflights answered here); a page that is not trusted reaches handlers only from
// its own origin, and from another only with GET or HEAD of the frontend's files (CORS alone
// would hide the answer but still run the handler).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/window.h"

namespace vexo::window {

class Window;
class Page;

// Header names are kept in canonical form ("Content-Type"); the functions below canonicalise
// the name they are given.
using Header = platform::Header;
std::string CanonicalHeaderKey(std::string_view name);
std::string HeaderGet(const Header& h, std::string_view name);  // the first value or ""
bool HeaderHas(const Header& h, std::string_view name);
void HeaderSet(Header& h, std::string_view name, std::string value);
void HeaderAdd(Header& h, std::string_view name, std::string value);
void HeaderDel(Header& h, std::string_view name);

// Largest request body a handler is given; a larger declared body is answered with 413.
inline constexpr int64_t kSchemeBodyMax = int64_t{64} << 20;

// One request of a page, in the application form ("vexo://localhost/a?b").
struct Request {
  std::stop_token Context;  // stops when the page goes or abandons the request
  std::weak_ptr<Window> Caller;  // the window of the page (the host of an embedded web view)
  std::weak_ptr<window::Page> Page;
  std::string Method;
  std::string URL;
  std::string Host;        // the URL's host
  std::string Path;        // the URL's path, percent-decoded; "/" when empty
  std::string RawQuery;    // after "?", without the fragment
  std::string RequestURI;  // path and query as written
  std::string RemoteAddr;  // "vexo:" and the window's id
  platform::Header Header;
  int64_t ContentLength = 0;
  // Never null; reads past kSchemeBodyMax fail.
  std::shared_ptr<platform::ReadCloser> Body;
};

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  // The answer's header; changes after the first Write or Flush are not sent.
  virtual window::Header& Header() = 0;
  // Only the first call counts; the first Write without one implies 200.
  virtual void WriteHeader(int64_t status) = 0;
  // All of bytes, or the count taken before the error (the page went, the engine refused).
  virtual base::Result<size_t> Write(std::string_view bytes) = 0;
  // Sends what is buffered now; may wait while about 1 MiB is in flight.
  virtual void Flush() {}
};

using Handler = std::function<void(ResponseWriter& w, const Request& r)>;

// Registers handler for scheme (lower-cased), replacing an earlier one; the remover takes the
// name away again. A handler for "vexo" replaces the frontend. Any thread.
std::function<void()> HandleScheme(std::string scheme, Handler handler);

// A read-only file tree with slash-separated names relative to its root ("assets/app.js",
// "." for the root).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  struct Info {
    bool Dir = false;
    int64_t Size = 0;
  };
  // None when the name does not exist.
  virtual std::optional<Info> Stat(std::string_view name) = 0;
  virtual base::Result<std::string> ReadFile(std::string_view name) = 0;
};

// The files under a folder. Names that could leave it (".." elements, back slashes, drive
// letters, NUL, links that point outside) do not exist.
std::shared_ptr<FileSystem> DirFS(std::string root);
// Static files of fsys with the single-page fallback: a path without an extension that names
// no file gets "index.html".
Handler FileServer(std::shared_ptr<FileSystem> fsys);
// The built frontend the application embeds; none removes it.
void SetFrontend(std::shared_ptr<FileSystem> fsys);

// The content type of body by content sniffing over at most its first 512 bytes.
std::string DetectContentType(std::string_view body);

}  // namespace vexo::window
