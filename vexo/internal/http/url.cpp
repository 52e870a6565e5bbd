/*
 * Parses absolute URL text into separate fields, writes those fields back as text, and turns IP
 * literals into one 16-byte form. ParseURL does the validation: it cuts the fragment, splits
 * authority from path, and passes a bracketed host through ParseIP. Resolve hands references that
 * carry their own authority back to ParseURL; for the rest it copies the base and rewrites its
 * path alone. Failure is an empty optional, and nothing is shared between calls.
 */
#include "vexo/internal/http/url.h"

#include <cctype>
#include <vector>

#include "vexo/base/url.h"

namespace vexo::http {

namespace {

// The unsigned char cast matters: std::tolower is undefined for negative values, which a signed
// char above 0x7F would give.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string_view in) {
  // The kept segments are views into `in`. "/x/./y/../z" leaves x and z, giving "/x/z"; a ".."
  // with nothing left to pop is dropped, so a path cannot climb above its root.
  std::vector<std::string_view> out;
  bool absolute = in.starts_with("/");
  bool trailing = false;
  size_t i = absolute ? 1 : 0;
  // `<=` lets a path ending in "/" yield one last empty segment, which keeps its final slash when
  // the segments are joined.
  while (i <= in.size()) {
    size_t slash = in.find('/', i);
    std::string_view seg = in.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
    bool last = slash == std::string_view::npos;
    trailing = false;
    if (seg == ".") {
      // A final "." or ".." names a directory, so the result must end in a slash: "/a/b/.."
      // becomes "/a/".
      trailing = last;
    } else if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailing = last;
    } else {
      out.push_back(seg);
    }
    if (last) break;
    i = slash + 1;
  }
  std::string r = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) r += '/';
    r += out[k];
  }
  if (trailing && !r.ends_with("/")) r += '/';
  return r;
}

}  // namespace

// host is stored bare, so the brackets have to come back here; without them the colons of "::1"
// would run into the port's.
std::string URL::HostPort() const {
  std::string out = ipv6 ? "[" + host + "]" : host;
  if (!port.empty()) out += ":" + port;
  return out;
}

std::string URL::String() const {
  std::string out = scheme + "://";
  if (!userInfo.empty()) out += userInfo + "@";
  out += HostPort();
  out += path;
  return out;
}

std::optional<URL> ParseURL(std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
  }
  auto scheme = base::URLScheme(text);
  if (!scheme) return std::nullopt;
  // The extra 1 skips the colon after the scheme.
  std::string_view rest = text.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // The fragment goes first, so a "/", "?" or "@" inside it cannot affect the splits below.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  URL u;
  u.scheme = lower(*scheme);
  u.path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (u.path.starts_with("?")) u.path = "/" + u.path;
  // The last "@" divides the authority, so "a@b@h" gives the user information "a@b" and the host
  // "h".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    u.userInfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  std::string_view port;
  if (authority.starts_with("[")) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    u.host = std::string(authority.substr(1, close - 1));
    u.ipv6 = true;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(":")) return std::nullopt;
      port = after.substr(1);
    }
    if (!ParseIP(u.host)) return std::nullopt;
  } else {
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
    }
    // The last colon was already taken as the port's, so one still left means an IPv6 address
    // without brackets, which is refused.
    if (authority.find_first_of("[]:") != std::string_view::npos) return std::nullopt;
    u.host = std::string(authority);
  }
  if (u.host.empty()) return std::nullopt;
  // Five digits at most, checked before std::stoi, keep the number within int. An empty port, as
  // in "h:", passes and counts as absent.
  if (port.size() > 5) return std::nullopt;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (!port.empty() && std::stoi(std::string(port)) > 65535) return std::nullopt;
  u.port = std::string(port);
  return u;
}

std::optional<URL> Resolve(const URL& base, std::string_view ref) {
  if (ref.find("://") != std::string_view::npos && base::URLScheme(ref)) return ParseURL(ref);
  if (ref.starts_with("//")) return ParseURL(base.scheme + ":" + std::string(ref));
  // The branches above leave this check to ParseURL; from here on the reference's bytes go into
  // the path directly.
  for (char c : ref) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
  }
  if (size_t hash = ref.find('#'); hash != std::string_view::npos) ref = ref.substr(0, hash);
  URL out = base;
  // An empty or fragment-only reference keeps the base's path together with its query.
  if (ref.empty()) return out;
  std::string basePath = base.path.substr(0, base.path.find('?'));
  if (ref.starts_with("?")) {
    out.path = basePath + std::string(ref);
  } else {
    std::string_view refPath = ref.substr(0, ref.find('?'));
    std::string query = ref.find('?') == std::string_view::npos ? "" : std::string(ref.substr(ref.find('?')));
    std::string merged;
    if (refPath.starts_with("/")) {
      merged = std::string(refPath);
    } else {
      // The reference replaces what follows the base's last slash: "d" against "/a/b/c" gives
      // "/a/b/d".
      merged = basePath.substr(0, basePath.rfind('/') + 1) + std::string(refPath);
    }
    // The query is added after dot removal, so dots and slashes inside it stay as written.
    out.path = removeDotSegments(merged) + query;
    if (out.path.empty() || out.path.starts_with("?")) out.path = "/" + out.path;
  }
  return out;
}

bool IP::IsV4() const {
  for (int i = 0; i < 10; ++i) {
    if (bytes[i] != 0) return false;
  }
  return bytes[10] == 0xff && bytes[11] == 0xff;
}

namespace {

std::optional<std::array<uint8_t, 4>> parseV4(std::string_view s) {
  std::array<uint8_t, 4> out{};
  for (int part = 0; part < 4; ++part) {
    size_t n = 0;
    int v = 0;
    // Reading stops after four digits, which is enough to see that a part is too long and keeps v
    // small.
    while (n < s.size() && s[n] >= '0' && s[n] <= '9' && n < 4) {
      v = v * 10 + (s[n] - '0');
      ++n;
    }
    // A leading zero is refused because some readers take it as octal; a lone "0" passes.
    if (n == 0 || n > 3 || v > 255 || (n > 1 && s[0] == '0')) return std::nullopt;
    out[part] = static_cast<uint8_t>(v);
    s.remove_prefix(n);
    if (part < 3) {
      if (!s.starts_with(".")) return std::nullopt;
      s.remove_prefix(1);
    }
  }
  if (!s.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<IP> ParseIP(std::string_view s) {
  IP ip;
  if (s.find(':') == std::string_view::npos) {
    auto v4 = parseV4(s);
    if (!v4) return std::nullopt;
    ip.bytes[10] = ip.bytes[11] = 0xff;
    for (int i = 0; i < 4; ++i) ip.bytes[12 + i] = (*v4)[i];
    return ip;
  }
  // Groups before and after "::", an IPv4 tail allowed last.
  std::array<uint16_t, 8> groups{};
  // gap is the number of groups read before "::", or -1 while none was seen.
  int count = 0, gap = -1;
  size_t i = 0;
  if (s.starts_with("::")) {
    gap = 0;
    i = 2;
    if (s.size() == 2) return ip;
  } else if (s.starts_with(":")) {
    return std::nullopt;
  }
  while (i < s.size()) {
    if (count == 8) return std::nullopt;
    size_t end = s.find(':', i);
    std::string_view g = s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (g.find('.') != std::string_view::npos) {
      // A dotted tail fills two groups, so at most six may precede it, and nothing may follow.
      if (end != std::string_view::npos || count > 6) return std::nullopt;
      auto v4 = parseV4(g);
      if (!v4) return std::nullopt;
      groups[count++] = static_cast<uint16_t>((*v4)[0] << 8 | (*v4)[1]);
      groups[count++] = static_cast<uint16_t>((*v4)[2] << 8 | (*v4)[3]);
      i = s.size();
      break;
    }
    if (g.empty() || g.size() > 4) return std::nullopt;
    unsigned v = 0;
    for (char c : g) {
      int d = base::HexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
    }
    groups[count++] = static_cast<uint16_t>(v);
    if (end == std::string_view::npos) {
      i = s.size();
      break;
    }
    i = end + 1;
    // A second colon right here is the "::"; it may occur once and may end the text.
    if (i < s.size() && s[i] == ':') {
      if (gap >= 0) return std::nullopt;
      gap = count;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return std::nullopt;  // a trailing single ":"
    }
  }
  if (gap < 0 && count != 8) return std::nullopt;
  // "::" must stand for at least one zero group, so eight written groups beside it are too many.
  if (gap >= 0 && count > 7) return std::nullopt;
  std::array<uint16_t, 8> full{};
  if (gap < 0) {
    full = groups;
  } else {
    // Groups after the gap move to the end: "fe80::1" has gap 1 and tail 1, so fe80 goes to
    // full[0] and 1 to full[7].
    int tail = count - gap;
    for (int k = 0; k < gap; ++k) full[k] = groups[k];
    for (int k = 0; k < tail; ++k) full[8 - tail + k] = groups[gap + k];
  }
  for (int k = 0; k < 8; ++k) {
    ip.bytes[2 * k] = static_cast<uint8_t>(full[k] >> 8);
    ip.bytes[2 * k + 1] = static_cast<uint8_t>(full[k]);
  }
  return ip;
}

bool IsLoopbackIP(const IP& ip) {
  if (ip.IsV4()) return ip.bytes[12] == 127;
  IP one;
  one.bytes[15] = 1;
  return ip == one;
}

}  // namespace vexo::http
