#include "internal/settings/syncfolders.h"


#include "vexo/base/strings.h"
#include "vexo/base/url.h"

namespace plenith::settings {

using vexo::base::Fail;
using vexo::base::NewError;

namespace {

struct endpointParts {
  std::string scheme, host, hostname, path;
};

// scheme://host[/path] without user, query or fragment; none for anything else.
std::optional<endpointParts> splitEndpoint(std::string_view t) {
  size_t sep = t.find("://");
  if (sep == std::string_view::npos || !vexo::base::IsScheme(t.substr(0, sep))) return std::nullopt;
  endpointParts p;
  p.scheme = vexo::base::ASCIILower(t.substr(0, sep));
  std::string_view rest = t.substr(sep + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  for (char c : authority) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\\') return std::nullopt;
  }
  p.host = std::string(authority);
  if (authority.starts_with("[")) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    p.hostname = std::string(authority.substr(1, close - 1));
  } else {
    p.hostname = std::string(authority.substr(0, authority.find(':')));
  }
  if (p.hostname.empty()) return std::nullopt;
  if (slash != std::string_view::npos) p.path = vexo::base::PercentDecode(rest.substr(slash));
  return p;
}

}  // namespace

vexo::base::Result<Connection> ParseEndpoint(std::string_view text) {
  std::string_view t = vexo::base::TrimSpace(text);
  if (t.empty()) {
    return Fail(NewError("enter an S3 endpoint such as " + std::string(kExampleEndpoint)));
  }
  auto p = splitEndpoint(t);
  if (!p || (p->scheme != "https" && p->scheme != "http")) {
    return Fail(NewError("the S3 endpoint must be a URL such as " + std::string(kExampleEndpoint)));
  }
  std::vector<std::string> segments;
  for (std::string_view rest = p->path; !rest.empty();) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (!seg.empty()) segments.emplace_back(seg);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  if (segments.empty()) return Fail(NewError("enter a bucket name"));
  std::string name = vexo::base::ASCIILower(p->hostname);
  bool local = name == "127.0.0.1" || name == "localhost" || name == "::1";
  if (p->scheme != "https" && !local) return Fail(NewError("S3 connections require HTTPS"));
  for (const std::string& s : segments) {
    if (s == "." || s == "..") {
      return Fail(NewError("the endpoint path must not contain . or .. components"));
    }
  }
  Connection c{.Endpoint = p->scheme + "://" + p->host, .Region = "us-east-1", .Bucket = segments[0]};
  for (size_t i = 1; i < segments.size(); ++i) c.Prefix += (i > 1 ? "/" : "") + segments[i];
  std::vector<std::string_view> labels;
  for (std::string_view h = name; !h.empty();) {
    size_t dot = h.find('.');
    labels.push_back(h.substr(0, dot));
    h = dot == std::string_view::npos ? std::string_view() : h.substr(dot + 1);
  }
  for (size_t i = 0; i + 1 < labels.size(); ++i) {
    if (labels[i] == "s3" && labels[i + 1].find('-') != std::string_view::npos) {
      c.Region = std::string(labels[i + 1]);
      break;
    }
  }
  return c;
}

}  // namespace plenith::settings
