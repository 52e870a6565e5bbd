/*
 * Turns endpoint text into a connection, or into an error worded for the field, checking the parts
 * in a fixed order.
 */
#include "internal/settings/syncfolders.h"

#include "vexo/base/strings.h"

namespace plenith::settings {

using vexo::base::Fail;
using vexo::base::NewError;

vexo::base::Result<Connection> ParseEndpoint(std::string_view text) {
  std::string_view t = vexo::base::TrimSpace(text);
  if (t.empty()) {
    return Fail(NewError("enter an S3 endpoint such as " + std::string(kExampleEndpoint)));
  }
  auto p = syncfolder::SplitEndpoint(t);
  if (!p || (p->scheme != "https" && p->scheme != "http")) {
    return Fail(NewError("the S3 endpoint must be a URL such as " + std::string(kExampleEndpoint)));
  }
  std::vector<std::string> segments;
  // Empty segments are dropped, so doubled and trailing slashes do not matter:
  // /papers//2024/notes/ gives papers, 2024 and notes.
  for (std::string_view rest = p->path; !rest.empty();) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (!seg.empty()) segments.emplace_back(seg);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  if (segments.empty()) return Fail(NewError("enter a bucket name"));
  // Plain HTTP is accepted for loopback hosts only. The bucket is checked first, so an http
  // endpoint without a path is asked for a bucket name before HTTPS.
  if (p->scheme != "https" && !syncfolder::LoopbackHost(p->hostname)) {
    return Fail(NewError("S3 connections require HTTPS"));
  }
  for (const std::string& s : segments) {
    if (s == "." || s == "..") {
      return Fail(NewError("the endpoint path must not contain . or .. components"));
    }
  }
  // The field shows the region lower-cased, as the host name is case-insensitive.
  Connection c{.Endpoint = p->scheme + "://" + p->host,
               .Region = syncfolder::RegionFromHost(vexo::base::ASCIILower(p->hostname)),
               .Bucket = segments[0]};
  // The segments after the bucket form the prefix, without outer slashes: papers, 2024, notes
  // gives 2024/notes, and a lone bucket leaves it empty.
  for (size_t i = 1; i < segments.size(); ++i) c.Prefix += (i > 1 ? "/" : "") + segments[i];
  return c;
}

}  // namespace plenith::settings
