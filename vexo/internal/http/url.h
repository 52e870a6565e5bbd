// URLs as the HTTP client and the proxy rules read them: scheme, user information, host and
// port apart, and relative references resolved against a base.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::http {

struct URL {
  std::string scheme;    // lower case
  std::string userInfo;  // as written, without "@"
  std::string host;      // as written, without brackets or port
  std::string port;      // as written; empty when absent
  std::string path;      // as written, with the query; "/" when empty
  bool ipv6 = false;     // the host was a bracketed literal

  // host[:port], bracketed for IPv6: the authority as a request names it.
  std::string HostPort() const;
  std::string String() const;
};

// An absolute URL with an authority; none for anything else (no scheme, no host, control bytes,
// spaces, an unclosed bracket, a port that is not a number).
std::optional<URL> ParseURL(std::string_view text);

// ref resolved against base (RFC 3986, section 5.2); none when the result is not absolute.
std::optional<URL> Resolve(const URL& base, std::string_view ref);

// An IP address: 16 bytes, an IPv4 address held as IPv4-mapped IPv6.
struct IP {
  std::array<uint8_t, 16> bytes{};
  bool IsV4() const;
  friend bool operator==(const IP&, const IP&) = default;
};

// A dotted-quad IPv4 literal or an IPv6 literal (no brackets, no zone); none for anything else.
std::optional<IP> ParseIP(std::string_view text);

// 127.0.0.0/8 or ::1.
bool IsLoopbackIP(const IP& ip);

}  // namespace vexo::http
