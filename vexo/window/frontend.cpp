// The frontend of the "vexo" scheme: the built file tree or the development folder served as
// static files with a single-page fallback, the "No frontend" page, and content sniffing.
#include <array>
#include <charconv>
#include <filesystem>
#include <mutex>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/base/strings.h"
#include "vexo/launch/launch.h"
#include "vexo/window/internal_scheme.h"

namespace vexo::window {

// ---- Content sniffing (the WHATWG MIME Sniffing rules for unknown content) ----

namespace {

// Vertical tab is left out on purpose of the sniffing rules, where 0x0B counts as a binary byte,
// so isspace would not do here.
bool isWS(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }

bool hasPrefix(std::string_view data, std::string_view sig) { return data.starts_with(sig); }

// sig at offset 0 with pattern bytes where mask is 0xFF and anything where it is 0x00.
bool masked(std::string_view data, std::string_view pattern, std::string_view mask) {
  // The mask must be at least as long as the pattern, and the pattern must hold 0 wherever the
  // mask is 0, or the comparison below can never match.
  if (data.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(mask[i])) !=
        static_cast<unsigned char>(pattern[i])) {
      return false;
    }
  }
  return true;
}

// Looks for an "mp4" brand in the leading ftyp box, which must lie wholly within d. A box of 24
// bytes has its brands checked at offsets 8, 16 and 20.
bool isMP4(std::string_view d) {
  if (d.size() < 12) return false;
  // Big-endian length. Each byte goes through uint8_t first, since a signed char of 0x80 or more
  // would spread its sign over the upper bits.
  uint32_t box = (uint32_t(uint8_t(d[0])) << 24) | (uint32_t(uint8_t(d[1])) << 16) |
                 (uint32_t(uint8_t(d[2])) << 8) | uint32_t(uint8_t(d[3]));
  if (box % 4 != 0 || d.size() < box || d.substr(4, 4) != "ftyp") return false;
  for (size_t st = 8; st + 3 <= box; st += 4) {
    if (st == 12) continue;  // the minor version
    if (d.substr(st, 3) == "mp4") return true;
  }
  return false;
}

}  // namespace

// Tries signatures from the most specific markup down to a scan for binary bytes, and returns a
// type for every input; empty data ends as text/plain.
std::string DetectContentType(std::string_view data) {
  if (data.size() > 512) data = data.substr(0, 512);
  // Only the HTML and XML checks skip leading white space. The other signatures are compared from
  // offset 0 of data.
  size_t first = 0;
  while (first < data.size() && isWS(static_cast<unsigned char>(data[first]))) ++first;
  std::string_view text = data.substr(first);
  static constexpr std::array<std::string_view, 17> html = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",   "<DIV",  "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",      "<BODY",   "<BR",  "<P",    "<!--"};
  for (std::string_view sig : html) {
    // The signature needs one more byte after it, a space or ">". So "<a>" is HTML, but "<abbr>"
    // is not matched by "<A", and data ending right after "<html" does not count.
    if (text.size() <= sig.size()) continue;
    bool match = true;
    for (size_t i = 0; i < sig.size() && match; ++i) {
      char c = text[i];
      // Only the data is raised to capitals, so signatures in the list must be written in
      // capitals.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      match = c == sig[i];
    }
    char end = text[sig.size()];
    if (match && (end == ' ' || end == '>')) return "text/html; charset=utf-8";
  }
  if (text.starts_with("<?xml")) return "text/xml; charset=utf-8";
  if (hasPrefix(data, "%PDF-")) return "application/pdf";
  if (hasPrefix(data, "%!PS-Adobe-")) return "application/postscript";
  if (hasPrefix(data, "\xFE\xFF")) return "text/plain; charset=utf-16be";
  if (hasPrefix(data, "\xFF\xFE")) return "text/plain; charset=utf-16le";
  if (hasPrefix(data, "\xEF\xBB\xBF")) return "text/plain; charset=utf-8";
  using namespace std::string_view_literals;
  struct exact {
    std::string_view sig, type;
  };
  // The sv suffix keeps the zero bytes. Without it the length would stop at the first one, and an
  // entry starting with a zero byte would become an empty prefix that matches everything.
  static constexpr std::array<exact, 21> exacts = {{
      {"\x00\x00\x01\x00"sv, "image/x-icon"},
      {"\x00\x00\x02\x00"sv, "image/x-icon"},
      {"BM"sv, "image/bmp"},
      {"GIF87a"sv, "image/gif"},
      {"GIF89a"sv, "image/gif"},
      {"\x89PNG\x0D\x0A\x1A\x0A"sv, "image/png"},
      {"\xFF\xD8\xFF"sv, "image/jpeg"},
      {"ID3"sv, "audio/mpeg"},
      {"OggS\x00"sv, "application/ogg"},
      {"MThd\x00\x00\x00\x06"sv, "audio/midi"},
      {"\x1A\x45\xDF\xA3"sv, "video/webm"},
      {"\x00\x01\x00\x00"sv, "font/ttf"},
      {"OTTO"sv, "font/otf"},
      {"ttcf"sv, "font/collection"},
      {"wOFF"sv, "font/woff"},
      {"wOF2"sv, "font/woff2"},
      {"\x1F\x8B\x08"sv, "application/x-gzip"},
      {"PK\x03\x04"sv, "application/zip"},
      {"Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"},
      {"Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
      {"\x00\x61\x73\x6D"sv, "application/wasm"},
  }};
  for (const auto& e : exacts) {
    if (hasPrefix(data, e.sig)) return std::string(e.type);
  }
  // The four bytes masked out are the chunk length, which differs from file to file. It covers 12
  // bytes, so the 14-byte WEBP pattern brings its own mask.
  constexpr std::string_view riffMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;
  if (masked(data, "RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv)) {
    return "image/webp";
  }
  // The literal is split because "A" is a hex digit and would be read as part of the \x00 escape
  // before it. "WAVE" needs no split.
  if (masked(data, "FORM\x00\x00\x00\x00" "AIFF"sv, riffMask)) return "audio/aiff";
  if (masked(data, "RIFF\x00\x00\x00\x00" "AVI "sv, riffMask)) return "video/avi";
  if (masked(data, "RIFF\x00\x00\x00\x00WAVE"sv, riffMask)) return "audio/wave";
  if (isMP4(data)) return "video/mp4";
  for (unsigned char c : data) {
    // Tab, line feed, form feed, carriage return and escape (0x1B) are the control bytes below
    // 0x20 that still pass as text.
    bool binary = c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
    if (binary) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

// ---- File systems ----

namespace {

namespace fs = std::filesystem;

// Windows treats these names as devices whatever their extension or case, so only the part before
// the first dot is compared. "NUL.txt" and "con .js" are reserved, "console.js" is not.
bool reservedWindowsName(std::string_view element) {
  std::string stem = base::ASCIILower(element.substr(0, element.find('.')));
  while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
  static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
  for (auto n : plain) {
    if (stem == n) return true;
  }
  // The length of exactly four lets "com10" and "lpt" through while com0 to com9 are refused.
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
      stem[3] <= '9') {
    return true;
  }
  return false;
}

// A name of the tree that stays inside it: relative, slash-separated, no "." or ".." elements
// other than the root ".", no back slash, colon or control byte, no Windows device name.
bool validName(std::string_view name) {
  // The root is accepted here, since the loop below refuses "." as an element.
  if (name == ".") return true;
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == '\\' || c == ':' || c == 0x7f) return false;
  }
  size_t start = 0;
  // Checks one element at a time. An empty element means a doubled slash, and the last element is
  // the one with no slash after it.
  while (true) {
    size_t slash = name.find('/', start);
    std::string_view el = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (el.empty() || el == "." || el == ".." || reservedWindowsName(el)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Serves a folder on disk. Each call resolves the name against the root again, so links and files
// changed while the program runs are taken into account.
class dirFS final : public FileSystem {
 public:
  explicit dirFS(std::string root) : root_(std::move(root)) {}

  // An invalid name, a path that leaves the root, a missing file and a failed query all look the
  // same to the caller: no entry.
  std::optional<Info> Stat(std::string_view name) override {
    auto p = resolve(name);
    if (!p) return std::nullopt;
    std::error_code ec;
    auto st = fs::status(*p, ec);
    if (ec || !fs::exists(st)) return std::nullopt;
    Info info;
    info.Dir = fs::is_directory(st);
    if (!info.Dir) {
      auto size = fs::file_size(*p, ec);
      if (ec) return std::nullopt;
      info.Size = static_cast<int64_t>(size);
    }
    return info;
  }

  // A name that resolve refuses is reported as a file that does not exist, so the error does not
  // tell whether something lies outside the root.
  base::Result<std::string> ReadFile(std::string_view name) override {
    auto p = resolve(name);
    if (!p) return base::Fail(base::Errorf("vexo: open {}: file does not exist", name));
    return base::ReadFile(p->string());
  }

 private:
  // The path of name, when it and whatever links it passes through stay under the root.
  std::optional<fs::path> resolve(std::string_view name) {
    // The name is checked as text before the disk is touched; the path comparison at the end then
    // covers what links can do.
    if (!validName(name)) return std::nullopt;
    std::error_code ec;
    // The root is made canonical as well, otherwise a root reached through a link would never
    // compare as the parent of its own files. A missing root refuses every name.
    fs::path root = fs::canonical(base::FSPath(root_), ec);
    if (ec) return std::nullopt;
    fs::path p = name == "." ? root : root / base::FSPath(std::string(name));
    // Unlike canonical, this accepts a path whose last parts do not exist, so a missing file gets
    // as far as the caller's own check.
    fs::path real = fs::weakly_canonical(p, ec);
    if (ec) return std::nullopt;
    // Compares whole path elements, not text. With the root /app/dist, a link to /app/dist2 gives
    // "../dist2" and is refused, although the strings share a prefix. The root itself gives "."
    // and passes.
    auto rel = real.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    return real;
  }

  std::string root_;
};

struct frontendState {
  // Guards fsys, which is set and read through separate calls; the file system object itself is
  // used outside the lock.
  std::mutex mu;
  std::shared_ptr<FileSystem> fsys;
};
frontendState& frontend() {
  // Built on first use, so SetFrontend also works when called while other static objects are being
  // constructed.
  static frontendState f;
  return f;
}

// ---- Static files ----

std::string typeByExtension(std::string_view name) {
  auto dot = name.rfind('.');
  auto slash = name.rfind('/');
  // A dot before the last slash belongs to a folder, as in "v1.2/readme", and gives no type. The
  // caller then sniffs the content.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext = base::ASCIILower(name.substr(dot));
  static const std::map<std::string, std::string, std::less<>> types = {
      {".avif", "image/avif"},
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".webm", "video/webm"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xml", "text/xml; charset=utf-8"},
  };
  auto it = types.find(ext);
  return it == types.end() ? "" : it->second;
}

// The headers must be set before WriteHeader. Headers the caller added earlier, such as Allow or
// Content-Range, stay in the answer.
void plainError(ResponseWriter& w, int64_t status, std::string_view text) {
  HeaderSet(w.Header(), "Content-Type", "text/plain; charset=utf-8");
  HeaderSet(w.Header(), "X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  (void)w.Write(text);
}

// One "bytes=" range of a body of size bytes: none when the header is absent, malformed or
// names several ranges (the whole body is sent then); unsatisfiable gives start > end.
struct byteRange {
  int64_t start = 0, end = 0;  // inclusive
  // The flag to test before using the range: an unsatisfiable one is returned as 0, 0 and false,
  // so its start and end carry no meaning.
  bool satisfiable = true;
};
// For a body of 1000 bytes, "bytes=0-99" gives 0 to 99, "bytes=900-" and "bytes=-100" both give
// 900 to 999, "bytes=1000-" is unsatisfiable, and "bytes=5-2" is malformed and gives none.
std::optional<byteRange> parseRange(std::string_view h, int64_t size) {
  if (!h.starts_with("bytes=")) return std::nullopt;
  h.remove_prefix(6);
  if (h.find(',') != std::string_view::npos) return std::nullopt;
  auto dash = h.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  // Accepts a whole non-negative number with spaces around it. Trailing characters, as in "12x",
  // and values too large for int64_t give none, which makes the header count as malformed.
  auto num = [](std::string_view s) -> std::optional<int64_t> {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
  };
  std::string_view a = h.substr(0, dash), b = h.substr(dash + 1);
  byteRange r;
  // Nothing before the dash means the last n bytes, not a range from 0 to n.
  if (a.find_first_not_of(' ') == std::string_view::npos) {
    auto n = num(b);
    if (!n) return std::nullopt;
    if (*n == 0 || size == 0) return byteRange{0, 0, false};
    // A suffix longer than the body starts at 0 and so covers all of it.
    r.start = std::max<int64_t>(0, size - *n);
    r.end = size - 1;
    return r;
  }
  auto s = num(a);
  if (!s) return std::nullopt;
  // With an empty body this holds for any start, so size - 1 is not used as an end below while it
  // would be -1.
  if (*s >= size) return byteRange{0, 0, false};
  r.start = *s;
  if (b.find_first_not_of(' ') == std::string_view::npos) {
    r.end = size - 1;
  } else {
    auto e = num(b);
    if (!e || *e < *s) return std::nullopt;
    // An end past the body is cut to its last byte: "bytes=0-5000" of 1000 bytes gives 0 to 999.
    r.end = std::min(*e, size - 1);
  }
  return r;
}

void serveContent(ResponseWriter& w, const Request& r, std::string_view name,
                  const std::string& body) {
  auto& h = w.Header();
  // A type the caller has already set wins, then the extension, and the content is sniffed only
  // when both give nothing.
  if (!HeaderHas(h, "Content-Type")) {
    std::string type = typeByExtension(name);
    HeaderSet(h, "Content-Type", type.empty() ? DetectContentType(body) : type);
  }
  HeaderSet(h, "Accept-Ranges", "bytes");
  int64_t size = static_cast<int64_t>(body.size());
  std::string_view part = body;
  int64_t status = 200;
  if (auto rg = parseRange(HeaderGet(r.Header, "Range"), size)) {
    if (!rg->satisfiable) {
      // A 416 answer names the full size, so that the client can ask again with a range that fits.
      HeaderSet(h, "Content-Range", "bytes */" + std::to_string(size));
      plainError(w, 416, "invalid range: failed to overlap\n");
      return;
    }
    status = 206;
    HeaderSet(h, "Content-Range", "bytes " + std::to_string(rg->start) + "-" +
                                      std::to_string(rg->end) + "/" + std::to_string(size));
    // Both ends are inclusive, hence the 1: 0 to 99 is 100 bytes. part is a view into body and
    // copies nothing.
    part = part.substr(static_cast<size_t>(rg->start), static_cast<size_t>(rg->end - rg->start + 1));
  }
  // Counts the part that is sent, not the whole body. A HEAD request gets the same length without
  // the bytes.
  HeaderSet(h, "Content-Length", std::to_string(part.size()));
  w.WriteHeader(status);
  if (r.Method != "HEAD") (void)w.Write(part);
}

// name cleaned of ".", ".." and duplicate slashes, without the leading "/"; "." for the root.
std::string cleanName(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // The bound is inclusive so that the element after the last slash is handled even when it is
  // empty; start then moves past the size and ends the loop.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view el = path.substr(start, slash - start);
    if (el == "..") {
      // A ".." at the root is dropped instead of climbing further: "/../../a" becomes "a", and
      // "/a/./b//../c" becomes "a/c".
      if (!out.empty()) out.pop_back();
    } else if (!el.empty() && el != ".") {
      out.push_back(el);
    }
    start = slash + 1;
  }
  std::string name;
  for (auto el : out) {
    if (!name.empty()) name += '/';
    name += el;
  }
  return name.empty() ? "." : name;
}

// Decides whether a missing name looks like a file. "assets/app.js" and ".env" do; "settings",
// "v1.2/about" and a name ending in a dot do not.
bool hasExtension(std::string_view name) {
  auto slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  auto dot = last.rfind('.');
  return dot != std::string_view::npos && dot + 1 < last.size() && last != "." && last != "..";
}

}  // namespace

std::shared_ptr<FileSystem> DirFS(std::string root) { return std::make_shared<dirFS>(std::move(root)); }

// Affects handlers made after this call. One already built holds its own reference to the earlier
// file system and goes on serving it.
void SetFrontend(std::shared_ptr<FileSystem> fsys) {
  std::lock_guard lock(frontend().mu);
  frontend().fsys = std::move(fsys);
}

// Answers GET and HEAD from fsys, which must not be null. A name that exists or has an extension
// is served as a file or folder index; the rest gets the root index.html, so that a page's own
// routes load the application.
Handler FileServer(std::shared_ptr<FileSystem> fsys) {
  return [fsys](ResponseWriter& w, const Request& r) {
    if (r.Method != "GET" && r.Method != "HEAD") {
      HeaderSet(w.Header(), "Allow", "GET, HEAD");
      plainError(w, 405, "405 method not allowed\n");
      return;
    }
    std::string name = cleanName(r.Path);
    auto info = fsys->Stat(name);
    // Without the extension test a missing "app.js" would be answered with the HTML index and
    // status 200, and a script tag would receive a page.
    if (info || hasExtension(name)) {
      if (info && info->Dir) {
        // Relative links of a folder's index resolve against the folder, so it needs its "/".
        if (!r.Path.ends_with('/')) {
          // Only the last segment is needed, as the target is relative: "/docs/guide?x=1" is sent
          // to "./guide/?x=1". The leading "./" keeps a segment with a colon from being read as a
          // URL scheme.
          std::string to = r.Path.substr(r.Path.rfind('/') + 1) + "/";
          if (!r.RawQuery.empty()) to += "?" + r.RawQuery;
          HeaderSet(w.Header(), "Location", "./" + to);
          w.WriteHeader(301);
          return;
        }
        name = name == "." ? "index.html" : name + "/index.html";
        info = fsys->Stat(name);
      }
      // Reached by a missing file with an extension and by a folder that has no index.html.
      if (!info || info->Dir) return plainError(w, 404, "404 page not found\n");
      auto body = fsys->ReadFile(name);
      // Stat has just found the file, so a failed read is reported as a server error and not as a
      // missing page.
      if (!body) return plainError(w, 500, "500 internal server error\n");
      return serveContent(w, r, name, *body);
    }
    // A client-side route of a single-page application.
    auto index = fsys->ReadFile("index.html");
    if (!index) return plainError(w, 404, "404 page not found\n");
    // The index stands in for a path that may have no extension, so its type is set here rather
    // than derived from the name.
    HeaderSet(w.Header(), "Content-Type", "text/html; charset=utf-8");
    w.WriteHeader(200);
    if (r.Method != "HEAD") (void)w.Write(*index);
  };
}

namespace detail {

const std::string_view kNoFrontendPage =
    "<!doctype html><meta charset=utf-8><title>No frontend</title>"
    "<style>body{font:15px/1.5 system-ui,sans-serif;margin:3em;color:#444}code{font-size:90%}"
    "</style><h1>No frontend</h1><p>Run it with <code>vexo dev</code>, which loads "
    "<code>devUrl</code> from <code>vexo.config.ts</code>, or build it with <code>vexo build</code>, "
    "which embeds <code>frontendDist</code>.</p>";

// Takes the file system given to SetFrontend first, then, outside production, the folder named in
// the environment, and otherwise answers with the "No frontend" page. The choice is made once,
// when the handler is built, not for each request.
Handler frontendHandler() {
  std::shared_ptr<FileSystem> fsys;
  {
    std::lock_guard lock(frontend().mu);
    fsys = frontend().fsys;
  }
  // In production the variable is not even read, so the environment cannot choose which folder is
  // served.
  if (!fsys && !isProduction(launch::Build().Production, base::Getenv("VEXO_ENV"))) {
    std::string dist = base::Getenv("VEXO_FRONTEND_DIST");
    if (!dist.empty()) fsys = DirFS(dist);
  }
  if (!fsys) {
    return [](ResponseWriter& w, const Request&) {
      HeaderSet(w.Header(), "Content-Type", "text/html; charset=utf-8");
      // The page is meant for a person to read, but the status still tells a script that nothing
      // was found.
      w.WriteHeader(404);
      (void)w.Write(kNoFrontendPage);
    };
  }
  return FileServer(std::move(fsys));
}

}  // namespace detail

}  // namespace vexo::window
