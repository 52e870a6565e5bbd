// AWS Signature Version 4 for path-style S3 requests: the escaping of object paths and query
// parameters, the canonical request and the Authorization header. The payload is always
// hashed; the unsigned-payload form is never used. Pure functions of their inputs, so that the
// signatures can be compared byte for byte with a reference signer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/syncfolder/records.h"

namespace plenith::syncfolder {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct signInput {
  std::string Method;
  std::string Endpoint;  // "scheme://host[:port]"
  std::string Path;      // the object path before escaping: "/bucket/prefix/key"
  HeaderList Query;         // names and values before escaping
  HeaderList Extra;         // the caller's headers ("Content-Type", conditions)
  std::string PayloadHash;
  std::chrono::sys_seconds Time;
  std::string Region;
  const Credentials* Keys = nullptr;
};

struct signedRequest {
  std::string URL;               // endpoint, canonical URI and canonical query
  HeaderList Headers;              // every header to send, Authorization last
  std::string CanonicalRequest;  // never logged: it names the access key's request
  std::string Authorization;
};

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case digits); keepSlash leaves "/".
std::string escapeS3(std::string_view s, bool keepSlash);

signedRequest signV4(const signInput& in);

}  // namespace plenith::syncfolder
