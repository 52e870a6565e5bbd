// Downloads of a page: where a file goes (the listeners or the save dialog), the names made
// safe, and downloads of application-scheme URLs through their handlers.
#include <filesystem>
#include <fstream>

#include "vexo/app/app.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"
#include "vexo/base/url.h"
#include "vexo/loop/loop.h"
#include "vexo/paths/paths.h"
#include "vexo/window/handler.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_scheme.h"

namespace vexo::window::detail {

namespace fs = std::filesystem;

// Reduces a suggested name to one path element that can be joined to a folder. "..\x.txt" becomes
// "../x.txt" and then "x.txt", while "C:evil.txt" has no separator and ends as "C_evil.txt".
std::string downloadName(std::string_view suggested) {
  std::string name(suggested);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  auto slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Characters Windows refuses in a name, or reads as a drive or stream (":"), become "_"; so
  // do control bytes. Trailing dots and spaces, which Windows drops, go.
  for (char& c : name) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would pass
    // as control bytes; the cast keeps them in the name.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || std::string_view(":*?\"<>|").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  // Tested after the trimming, which can itself empty a name: ".." loses both dots and becomes
  // "download".
  if (name.empty() || name == "." || name == "..") return "download";
  // Windows reserves device names with an extension too, so the stem ends at the first dot:
  // "lpt1.txt" gives "lpt1" and the result is "_lpt1.txt".
  std::string stem = base::ASCIILower(name.substr(0, name.find('.')));
  static constexpr std::string_view devices[] = {"con", "prn", "aux", "nul"};
  bool device = std::find(std::begin(devices), std::end(devices), stem) != std::end(devices) ||
                (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
                 stem[3] >= '0' && stem[3] <= '9');
  if (device) name = "_" + name;
  return name;
}

namespace {
// Looks at the entry itself without following a link, so a dangling symlink counts as taken. An
// error counts as free, which lets the open-ended loop in uniquePath stop in a folder it cannot
// inspect.
bool taken(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}
}  // namespace

// Numbers go before the last extension, starting at 2: with "report.pdf" and "report (2).pdf"
// present the answer is "report (3).pdf". Nothing is created, so the name is free only at the
// moment of the check; claimPath is what secures it.
std::string uniquePath(const std::string& path) {
  fs::path p = base::FSPath(path);
  if (!taken(p)) return path;
  std::string dir = base::PathUTF8(p.parent_path());
  std::string last = base::PathUTF8(p.filename());
  auto dot = last.rfind('.');
  std::string stem = dot == std::string::npos ? last : last.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : last.substr(dot);
  for (int64_t n = 2;; ++n) {
    fs::path candidate = p.parent_path() / base::FSPath(stem + " (" + std::to_string(n) + ")" + ext);
    if (!taken(candidate)) return base::PathUTF8(candidate);
  }
}

namespace {

// Where a download would go unasked: a free name in the user's downloads folder; empty when the
// folder cannot be had.
std::string defaultDownloadPath(const std::string& name) {
  auto dir = App().Path(paths::PathName::Downloads);
  if (!dir) return "";
  std::error_code ec;
  fs::create_directories(base::FSPath(*dir), ec);
  if (ec) return "";
  return uniquePath(base::PathUTF8(base::FSPath(*dir) / base::FSPath(name)));
}

// The user's choice in the save dialog; empty when cancelled or unavailable.
std::string askSavePath(Window& w, const std::string& name, const std::string& defaultPath) {
  loop::ResultChannel<base::Result<std::string>> ch;
  platform::SaveDialogOptions o;
  // Without a downloads folder the dialog still gets the bare name to start from.
  o.DefaultPath = defaultPath.empty() ? name : defaultPath;
  // The callback holds ch by reference, so this frame has to stay until the answer is delivered;
  // the Await below sees to that.
  Backend().Dialogs().ShowSaveDialog(Of(*top(w)).native, o,
                                     [&ch](base::Result<std::string> r) { Loop().Deliver(ch, std::move(r)); });
  auto r = Loop().Await(ch);
  if (!r) {
    base::Log("vexo: save dialog for download: {}", r.error());
    return "";
  }
  return *r;
}

// Takes the default path for this download by creating it empty, so that a second download of
// the same name, or a file that appeared since, is never written over; the next free name when
// it is taken.
std::string claimPath(std::string path) {
  // The exclusive creation is itself the test, which leaves no gap between finding a name free and
  // taking it. The bound ends the loop if other programs keep taking the names; the empty result
  // then refuses the download.
  for (int tries = 0; tries < 100; ++tries) {
    auto r = base::CreateExclusive(path, "");
    if (r) return path;
    // Another name would not help against a missing permission or a full disk, so just the
    // "exists" error leads to a retry.
    if (!base::Is(r.error(), base::ErrExist)) {
      base::Log("vexo: download to {}: {}", path, r.error());
      return "";
    }
    path = uniquePath(path);
  }
  return "";
}

}  // namespace

// Holds the window for the rest of the method, or returns ret when it is gone. It declares w and s
// in the caller's scope, so it can be used once per scope.
#define WINDOW_OR(ret)         \
  auto w = w_.lock();          \
  if (!w) return ret;          \
  State& s = Of(*w);           \
  (void)s

// Returns the path to write to; an empty string refuses the download. Listeners take the place of
// the save dialog, and an untrusted page with no listener is refused before any dialog or folder
// is touched.
std::string windowHandler::DownloadStarted(const std::string& url, const std::string& suggested) {
  WINDOW_OR("");
  bool listened = s.onWillDownload.Len() > 0;
  if (s.untrusted && !listened) return "";
  std::string name = downloadName(suggested);
  std::string path = defaultDownloadPath(name);
  if (!listened) return askSavePath(*w, name, path);
  events::DownloadEvent ev;
  ev.URL = url;
  ev.SuggestedName = name;
  ev.Path = path;
  events::Fire(s.onWillDownload, ev);
  // The path is also empty when there was no downloads folder and no listener supplied a path.
  if (ev.DefaultPrevented() || ev.Path.empty()) return "";
  // Only the untouched default is claimed by creating it. A path chosen by a listener is returned
  // as it is, without a check for an existing file.
  if (ev.Path == path) return claimPath(path);
  return ev.Path;
}

void windowHandler::DownloadFinished(const std::string& url, const std::string& path,
                                     std::optional<base::Error> err) {
  WINDOW_OR();
  events::Download d{.URL = url, .Path = path, .Err = std::move(err)};
  events::Fire(s.onDownloadDone, d);
}

#undef WINDOW_OR

namespace {

// The "filename" parameter of a Content-Disposition value ("filename*" in RFC 8187 form
// first); empty when there is none.
std::string dispositionName(std::string_view v) {
  // Walks the parameters after the first ";", so the disposition type is skipped. The result is
  // still raw text from the header; DownloadStarted passes it through downloadName before it
  // becomes part of a path.
  std::string plain, extended;
  size_t i = v.find(';');
  while (i != std::string_view::npos && i < v.size()) {
    ++i;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    size_t eq = v.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string key = base::ASCIILower(base::TrimSpace(v.substr(i, eq - i)));
    size_t j = eq + 1;
    std::string value;
    if (j < v.size() && v[j] == '"') {
      // Inside quotes a ";" belongs to the value and a backslash takes the next character
      // literally, so the search for the next parameter resumes only after the closing quote.
      for (++j; j < v.size() && v[j] != '"'; ++j) {
        if (v[j] == '\\' && j + 1 < v.size()) ++j;
        value += v[j];
      }
      if (j < v.size()) ++j;
      i = v.find(';', j);
    } else {
      size_t end = v.find(';', j);
      value = base::TrimSpace(v.substr(j, end == std::string_view::npos ? end : end - j));
      i = end;
    }
    if (key == "filename") plain = value;
    if (key == "filename*") {
      // Taken only as UTF-8 with an empty language tag: "UTF-8''a%20b.txt" gives "a b.txt".
      // Anything else leaves the plain parameter in force.
      auto q = value.find("''");
      if (q != std::string::npos && base::ASCIILower(value.substr(0, q)) == "utf-8") {
        extended = base::PercentDecode(value.substr(q + 2));
      }
    }
  }
  // Decided after the loop, so the extended form wins whichever parameter comes first.
  return extended.empty() ? plain : extended;
}

// The last element of a URL's path: trailing slashes ignored, "/" for a path of only slashes,
// "." for an empty one.
std::string urlName(std::string_view url) {
  auto u = parseSchemeURL(url);
  if (!u) return "";
  std::string_view p = u->path;
  // The results "." and "/" are no usable file names; downloadName later turns both into
  // "download".
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  return std::string(p.substr(p.rfind('/') + 1));
}

std::string statusText(int64_t status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Request Entity Too Large";
    case 416: return "Requested Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// Turns a handler's response into a file. The first WriteHeader settles the outcome: an error in
// err_, a refusal with an empty path_, or an open file_. Later calls only follow that state. It
// runs on a background task, and done must be called last, after fail if the handler threw.
class downloadWriter final : public ResponseWriter {
 public:
  downloadWriter(std::shared_ptr<platform::WindowHandler> h, std::string url)
      : h_(std::move(h)), url_(std::move(url)) {}

  window::Header& Header() override { return header_; }

  void WriteHeader(int64_t status) override {
    // Write, fail and done all call this again and rely on the first status standing.
    if (wrote_) return;
    wrote_ = true;
    if (status >= 400) {
      err_ = base::Errorf("vexo: downloading {}: {} {}", url_, status, statusText(status));
      return;
    }
    // The headers are read here, so a handler has to set Content-Disposition before its first
    // Write.
    std::string name = dispositionName(HeaderGet(header_, "Content-Disposition"));
    if (name.empty()) name = urlName(url_);
    // Listeners and the save dialog belong to the main thread; this task waits there for the
    // chosen path.
    path_ = Loop().OnMainValue([&] { return h_->DownloadStarted(url_, name); });
    if (path_.empty()) return;
    file_.open(base::FSPath(path_), std::ios::binary | std::ios::trunc | std::ios::out);
    if (!file_) {
      err_ = base::Errorf("vexo: creating {}: cannot open the file", path_);
      path_.clear();
    }
  }

  base::Result<size_t> Write(std::string_view bytes) override {
    WriteHeader(200);
    // After a refusal or an error the bytes are dropped but reported as written, so the handler
    // can run to its end undisturbed.
    if (!file_.is_open() || err_) return bytes.size();
    file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file_) err_ = base::Errorf("vexo: writing {}: write failed", path_);
    return bytes.size();
  }

  // A handler that threw: a half-written file is not a download.
  void fail(base::Error err) {
    // If nothing was written yet, the 500 is recorded before anyone is asked for a path. If the
    // file is already open this call does nothing, and the error set next makes done remove the
    // file.
    WriteHeader(500);
    if (!err_) err_ = std::move(err);
  }

  // After the handler: close, remove a failed file, and what to report (none: refused).
  std::optional<events::Download> done() {
    // A handler that returned without writing counts as a success and yields an empty file.
    WriteHeader(200);
    if (file_.is_open()) {
      file_.close();
      // Closing flushes the buffer, so a full disk may show only here.
      if (!file_ && !err_) err_ = base::Errorf("vexo: writing {}: close failed", path_);
      // Removal comes after the close because Windows may refuse to delete an open file.
      if (err_) {
        std::error_code ec;
        fs::remove(base::FSPath(path_), ec);
      }
      return events::Download{.URL = url_, .Path = path_, .Err = err_};
    }
    if (err_) return events::Download{.URL = url_, .Path = "", .Err = err_};
    // A refused download has no outcome, and no finished event is posted for it.
    return std::nullopt;
  }

 private:
  std::shared_ptr<platform::WindowHandler> h_;
  std::string url_;
  window::Header header_;
  bool wrote_ = false;
  std::string path_;
  std::ofstream file_;
  std::optional<base::Error> err_;
};

class emptyBody final : public platform::ReadCloser {
 public:
  base::Result<std::string> Read(size_t) override { return std::string(); }
  void Close() override {}
};

// Called from the background task; the listeners run on the loop, and the captured pointer keeps
// the handler alive until then.
void postFinished(const std::shared_ptr<platform::WindowHandler>& h, events::Download d) {
  PostToLoop([h, d = std::move(d)] { h->DownloadFinished(d.URL, d.Path, d.Err); });
}

void downloadScheme(std::shared_ptr<platform::WindowHandler> h, Handler handler, std::string url) {
  auto u = parseSchemeURL(url);
  // A URL that cannot be parsed and a scheme with no handler are both reported as failed
  // downloads, so listeners still hear of them.
  if (!u || !handler) {
    postFinished(h, {.URL = url, .Path = "", .Err = base::Errorf("vexo: cannot download {}", url)});
    return;
  }
  Request r;
  r.Method = "GET";
  r.URL = url;
  r.Host = u->host;
  r.Path = u->path;
  r.RawQuery = u->rawQuery;
  r.RequestURI = u->requestURI;
  r.Body = std::make_shared<emptyBody>();
  downloadWriter w(h, url);
  try {
    // The handler gets the writer by reference, and the writer ends with this function, so a
    // handler must not keep it for later.
    handler(w, r);
  } catch (...) {
    base::Log("vexo: panic downloading {}", url);
    w.fail(base::Errorf("vexo: downloading {}: the handler failed", url));
  }
  if (auto d = w.done()) postFinished(h, std::move(*d));
}

}  // namespace

void windowHandler::SchemeDownload(const std::string& url) {
  if (w_.expired()) return;
  std::string_view scheme = base::URLScheme(url).value_or("");
  Handler h = schemeHandler(scheme);
  // The task may outlive this object, so it owns a second handler on the same weak window
  // reference.
  auto self = std::make_shared<windowHandler>(w_);
  base::Go([self, h = std::move(h), url] { downloadScheme(self, h, url); });
}

}  // namespace vexo::window::detail
