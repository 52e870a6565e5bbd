// What the S3 client reads and writes of the service's XML: the text of the elements directly
// under an answer's root (Code, Message, UploadId, ETag), the multipart completion list, and the
// error of a non-2xx answer. The reader is small and strict about structure, bounded in depth,
// and takes no DTD: an answer is data, never markup to expand.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace plenith::syncfolder {

// Largest bodies the client reads: error answers, and other answers (initiation, completion).
inline constexpr int64_t kMaxErrorBody = 65536;
inline constexpr int64_t kMaxAnswerBody = 1048576;

// The text (entities decoded, nested markup dropped) of each element directly under the root,
// by local name (a namespace prefix removed); the last of a repeated name wins.
vexo::base::Result<std::map<std::string, std::string>> xmlRootChildren(std::string_view doc);

// &, <, >, " and ' as entities.
std::string xmlEscape(std::string_view s);

struct part {
  int64_t Number = 0;
  std::string ETag;
};

// <CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>…</ETag></Part>…, no
// declaration and no namespace.
std::string completeMultipartXML(const std::vector<part>& parts);

// The error of a non-2xx answer: "S3 %d: %s" with the status and the service's code (or the
// status's reason phrase). It matches ErrObjectMissing for 404 and ErrObjectChanged for 409 and
// 412, nothing else.
struct s3Error : vexo::base::ErrorDetail {
  int64_t Status = 0;
  std::string Code;
  std::string Message;  // left empty
};

vexo::base::Error s3ErrorOf(int64_t status, std::string_view body);

}  // namespace plenith::syncfolder
