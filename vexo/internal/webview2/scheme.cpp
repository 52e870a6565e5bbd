/*
 * Turns a handler's answer to a scheme request into engine calls made through hooks. Respond and
 * Write only store the status, headers and body; Finish or Fail then delivers once, and done_
 * turns later calls into no-ops. Both end in release, whether the window is still open or not. The
 * free functions shape header text, recognise downloads and read the request body.
 */
#include "vexo/internal/webview2/scheme.h"

#include <utility>

#include "vexo/base/strings.h"

namespace vexo::webview2 {

namespace {

std::string firstValue(const platform::Header& h, const std::string& name) {
  auto it = h.find(name);
  return it == h.end() || it->second.empty() ? std::string() : it->second.front();
}

}  // namespace

std::string canonicalHeaderName(std::string_view name) {
  // Lower case first, then the first letter and each letter after a "-" is raised: "content-TYPE"
  // becomes "Content-Type".
  std::string out = base::ASCIILower(name);
  bool start = true;
  for (char& c : out) {
    if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    start = c == '-';
  }
  return out;
}

std::string headerText(const platform::Header& h) {
  std::string out;
  for (const auto& [name, values] : h) {
    for (const std::string& v : values) {
      out += name;
      out += ": ";
      out += v;
      out += "\r\n";
    }
  }
  return out;
}

std::string_view reasonPhrase(int64_t status) {
  static const std::pair<int64_t, std::string_view> texts[] = {
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"},
      {206, "Partial Content"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
  for (auto [code, text] : texts) {
    if (code == status) return text;
  }
  return {};
}

bool isDownload(const platform::Header& h) {
  std::string d = base::ASCIILower(base::TrimSpace(firstValue(h, "Content-Disposition")));
  if (d.starts_with("attachment")) return true;
  return firstValue(h, "Content-Type").starts_with("application/octet-stream");
}

base::Result<std::optional<std::string>> readBody(
    const std::function<base::Result<std::string>(size_t max)>& read, int64_t max) {
  std::string body;
  while (true) {
    auto piece = read(kBodyChunk);
    if (!piece) return base::Fail(piece.error());
    // A body that fits is an optional holding text, even when that text is empty; the empty
    // optional below means too long.
    if (piece->empty()) return std::optional<std::string>(std::move(body));
    // Checked before appending, so body never grows past max; exactly max bytes still pass.
    if (static_cast<int64_t>(body.size() + piece->size()) > max) return std::optional<std::string>();
    body += *piece;
  }
}

void SchemeResponse::Respond(int64_t status, const platform::Header& header) {
  if (done_) return;
  status_ = status;
  header_ = header;
}

void SchemeResponse::Write(const std::string& bytes) {
  if (!done_) body_ += bytes;
}

void SchemeResponse::Finish() {
  if (done_) return;
  // Set before the hooks run, so a call back into this object from one of them changes nothing.
  done_ = true;
  // Zero means Respond was not called. The default must be in place before the status is tested
  // and sent below.
  if (status_ == 0) status_ = 200;
  // Only a document answer below 300 becomes a download; redirects and errors go to the page even
  // with an attachment header.
  if (document_ && status_ < 300 && isDownload(header_) && open()) {
    // The navigation ends without a new page; the handler downloads the file itself.
    h_.Respond(204, {}, "");
    if (h_.Download) h_.Download(url_);
  } else if (!open()) {
    h_.CompleteDeferral();
  } else {
    h_.Respond(status_, header_, body_);
  }
  // Last, because the Respond hook takes body_ by reference and release clears it.
  release();
}

void SchemeResponse::Fail(const base::Error& err) {
  if (done_) return;
  done_ = true;
  if (!open()) {
    h_.CompleteDeferral();
  } else {
    // Whatever Respond and Write stored is dropped; the page gets the error's message as plain
    // text.
    h_.Respond(502, {{"Content-Type", {"text/plain; charset=utf-8"}}}, err.Message());
  }
  release();
}

void SchemeResponse::release() {
  body_.clear();
  if (h_.Release) h_.Release();
}

}  // namespace vexo::webview2
