/*
 * Stores objects in an S3 bucket. Each operation builds a path and hands it to request, which
 * hashes the body, signs, sends through the transport and turns any answer outside 2xx into an
 * error. Write picks between one PUT, with or without a condition, and a multipart upload made of
 * several such requests. The connection test runs the same methods against a throwaway object.
 * After construction the store's own fields don't change, so each call stands by itself.
 */
#include "internal/syncfolder/s3.h"

#include <fmt/format.h>

#include <cstring>

#include "internal/syncfolder/s3xml.h"
#include "vexo/base/scope.h"
#include "vexo/internal/digest/digest.h"

namespace plenith::syncfolder {

using vexo::base::Fail;
using vexo::base::NewError;
using vexo::base::Result;

namespace {

// Stops at the end of the stream or at limit, whichever comes first. A longer body is cut without
// an error, so callers pick a limit beyond what they expect.
Result<std::string> readUpTo(vexo::base::Reader& r, int64_t limit) {
  std::string out;
  std::string buf(16 << 10, '\0');
  while (static_cast<int64_t>(out.size()) < limit) {
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), limit - static_cast<int64_t>(out.size())));
    size_t got = TRY(r.Read(std::span(buf.data(), want)));
    if (got == 0) break;
    out.append(buf.data(), got);
  }
  return out;
}

// The SHA-256 of size bytes of body, read from its start.
Result<std::string> payloadHash(vexo::base::ReaderAt* body, int64_t size) {
  vexo::digest::SHA256 h;
  // Without a body this is the hash of empty input, which signed requests still have to state.
  if (body) {
    std::string buf(1 << 20, '\0');
    for (int64_t at = 0; at < size;) {
      size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), size - at));
      size_t got = TRY(body->ReadAt(std::span(buf.data(), want), at));
      // A body shorter than promised must fail here, or the signature would cover fewer bytes than
      // the announced size.
      if (got == 0) return Fail(vexo::base::ErrUnexpectedEOF);
      h.Write(std::string_view(buf.data(), got));
      at += static_cast<int64_t>(got);
    }
  }
  return vexo::digest::Hex(h.Sum());
}

// Positioned reads of bytes held elsewhere: the part buffer, without a copy of it.
class viewReader final : public vexo::base::ReaderAt {
 public:
  // Keeps only a view, so the bytes must outlive the reader.
  explicit viewReader(std::string_view bytes) : bytes_(bytes) {}
  Result<size_t> ReadAt(std::span<char> buf, int64_t offset) override {
    // Zero bytes means the end, which is what the read loops above test for.
    if (offset < 0 || offset >= static_cast<int64_t>(bytes_.size())) return size_t{0};
    size_t n = std::min(buf.size(), bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(buf.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string_view bytes_;
};

// Strips only the ends: "/a//b/" becomes "a//b", and a string of slashes becomes empty.
std::string_view trimSlash(std::string_view s) {
  while (s.starts_with('/')) s.remove_prefix(1);
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::unique_ptr<S3Store>> NewS3(const Connection& connection, const Credentials& keys,
                                       std::shared_ptr<Transport> transport, vexo::base::Clock* clock) {
  TRY(connection.Validate());
  if (keys.AccessKey.empty() || keys.SecretKey.empty()) return Fail(ErrNoCredentials);
  Connection c = connection;
  while (c.Endpoint.ends_with('/')) c.Endpoint.pop_back();
  c.Prefix = std::string(trimSlash(c.Prefix));
  if (c.Region.empty()) c.Region = "us-east-1";
  if (!transport) transport = TRY(NewHTTPTransport());
  // The constructor is private and open to this friend alone, which rules out make_unique.
  return std::unique_ptr<S3Store>(
      new S3Store(std::move(c), keys, std::move(transport), clock ? clock : &vexo::base::SystemClock()));
}

std::string S3Store::object(std::string_view key) const {
  std::string out = "/" + config_.Bucket;
  if (!config_.Prefix.empty()) out += "/" + config_.Prefix;
  return out + "/" + std::string(key);
}

Result<s3Answer> S3Store::request(std::stop_token stop, std::string_view method, const std::string& path,
                                  const HeaderList& query, vexo::base::ReaderAt* body, int64_t size,
                                  const HeaderList& extra, std::chrono::seconds timeout) const {
  if (stop.stop_requested()) return Fail(ErrCancelled);
  // This reads the body in full before the transport reads it again, so its bytes must not change
  // between the two or the signature no longer matches.
  std::string hash = TRY(payloadHash(body, size));
  // Signature Version 4 writes its time in whole seconds.
  auto now = std::chrono::floor<std::chrono::seconds>(clock_->WallNow());
  signedRequest s = signV4({.Method = std::string(method), .Endpoint = config_.Endpoint, .Path = path,
                            .Query = query, .Extra = extra, .PayloadHash = hash, .Time = now,
                            .Region = config_.Region, .Keys = &keys_});
  // The URL comes from the signer, so what is sent is what was signed. An empty object goes out
  // with no body reader at all.
  s3Outgoing out{.Method = std::string(method), .URL = s.URL, .Headers = std::move(s.Headers),
                 .Body = size > 0 ? body : nullptr, .Size = size, .Timeout = timeout};
  s3Answer a = TRY(client_->Send(stop, out));
  if (a.Status >= 200 && a.Status <= 299) return a;
  std::string errorBody;
  if (a.Body) {
    // Reading the error text is best effort: if it fails, the status alone still yields an error.
    auto b = readUpTo(*a.Body, kMaxErrorBody);
    if (b) errorBody = std::move(*b);
  }
  return Fail(s3ErrorOf(a.Status, errorBody));
}

Result<bool> S3Store::Exists(std::stop_token stop, const std::string& key) {
  auto a = request(stop, "HEAD", object(key), {}, nullptr, 0, {});
  if (a) return true;
  // Only a missing object means "no". A refusal or a network failure stays an error, so that
  // callers don't mistake it for absence.
  if (vexo::base::Is(a.error(), ErrObjectMissing)) return false;
  return Fail(a.error());
}

Result<ObjectBody> S3Store::Read(std::stop_token stop, const std::string& key) {
  s3Answer a = TRY(request(stop, "GET", object(key), {}, nullptr, 0, {}));
  // The body is handed over unread, and the ETag can serve as the condition of a later Write.
  return ObjectBody{std::move(a.Body), a.ETag};
}

Result<> S3Store::Delete(std::stop_token stop, const std::string& key) {
  TRY(request(stop, "DELETE", object(key), {}, nullptr, 0, {}));
  return {};
}

Result<std::string> S3Store::Write(std::stop_token stop, const std::string& key, vexo::base::ReaderAt& body,
                                   int64_t size, std::string_view condition) {
  // Only unconditional writes are split, from exactly 8 MiB upwards. A conditional write stays a
  // single PUT at any size, so its condition and its content are decided in one request.
  if (size >= kMultipartPart && condition == kUnconditional) return multipart(stop, key, body, size);
  HeaderList extra{{"Content-Type", "application/octet-stream"}};
  // An empty condition means the object must not exist yet. Anything else but kUnconditional is
  // taken as an ETag and sent unaltered, quotes included.
  if (condition.empty()) {
    extra.emplace_back("If-None-Match", "*");
  } else if (condition != kUnconditional) {
    extra.emplace_back("If-Match", std::string(condition));
  }
  s3Answer a = TRY(request(stop, "PUT", object(key), {}, &body, size, extra));
  return a.ETag;
}

// Starts an upload, sends the parts one after another and then posts the list of their ETags; the
// object appears only with that last step.
Result<std::string> S3Store::multipart(std::stop_token stop, const std::string& key, vexo::base::ReaderAt& body,
                                       int64_t size) const {
  const std::string path = object(key);
  s3Answer init = TRY(request(stop, "POST", path, {{"uploads", ""}}, nullptr, 0, {}));
  std::string initBody = TRY(readUpTo(*init.Body, kMaxAnswerBody));
  auto fields = TRY(xmlRootChildren(initBody));
  std::string id = fields["UploadId"];
  // Without an ID neither the parts nor the abort below could name the upload.
  if (id.empty()) return Fail(NewError("S3 did not return a multipart upload ID"));
  bool completed = false;
  // Runs on every return from here on, so that a failed upload doesn't leave stored parts behind.
  vexo::base::ScopeExit abort([&] {
    if (completed) return;
    // Independent of the caller's context, which may be what ended the upload.
    (void)request(std::stop_token{}, "DELETE", path, {{"uploadId", id}}, nullptr, 0, {}, kCleanupTimeout);
  });
  std::string buf(static_cast<size_t>(kMultipartPart), '\0');
  std::vector<part> parts;
  // Parts count from 1. For 20 MiB + 3 bytes they are 8 MiB, 8 MiB and 4 MiB + 3.
  for (int64_t sent = 0, number = 1; sent < size; ++number) {
    int64_t n = std::min(kMultipartPart, size - sent);
    size_t got = TRY(body.ReadAt(std::span(buf.data(), static_cast<size_t>(n)), sent));
    // One read has to fill the whole part; unlike payloadHash, this doesn't loop over short reads.
    if (static_cast<int64_t>(got) != n) return Fail(vexo::base::ErrUnexpectedEOF);
    viewReader chunk(std::string_view(buf.data(), static_cast<size_t>(n)));
    Result<s3Answer> a = Fail(NewError("unreached"));
    // Up to three tries with no pause between them. Repeating is harmless, since a part sent again
    // under the same number replaces the earlier one, and the chunk can be read from its start
    // each time. A stop ends the tries at once and is reported as a cancellation.
    for (int attempt = 1; attempt <= 3; ++attempt) {
      a = request(stop, "PUT", path, {{"partNumber", std::to_string(number)}, {"uploadId", id}}, &chunk, n, {});
      if (a) break;
      if (stop.stop_requested()) return Fail(ErrCancelled);
    }
    if (!a) return Fail(a.error());
    if (a->ETag.empty()) return Fail(NewError("S3 did not return a part ETag"));
    parts.push_back({number, a->ETag});
    sent += n;
  }
  std::string listBytes = completeMultipartXML(parts);
  vexo::base::StringReader list(listBytes);
  s3Answer done = TRY(request(stop, "POST", path, {{"uploadId", id}}, &list, static_cast<int64_t>(listBytes.size()),
                              {{"Content-Type", "application/xml"}}));
  std::string doneBody = TRY(readUpTo(*done.Body, kMaxAnswerBody));
  auto answer = TRY(xmlRootChildren(doneBody));
  // S3 can answer a completion with status 200 and still put an error in the body, so the status
  // check in request isn't enough.
  if (!answer["Code"].empty()) return Fail(NewError("S3 multipart completion failed: " + answer["Code"]));
  // Set only after the answer has been checked; each earlier return still aborts.
  completed = true;
  return answer["ETag"];
}

Result<> S3Store::Test(const vexo::base::CancelScope& scope) { return TestConnection(scope.Token()); }

Result<> S3Store::TestConnection(std::stop_token stop) {
  // Asks for the bucket first, so that bad keys or a missing bucket show up before anything is
  // written.
  TRY(request(stop, "HEAD", "/" + config_.Bucket, {}, nullptr, 0, {}));
  // A fresh ID keeps parallel tests apart and ensures that the first create-only write meets no
  // existing object.
  std::string key = ".vellumor/probes/" + newID();
  vexo::base::StringReader probe{std::string(kProbeBody)};
  TRY(Write(stop, key, probe, static_cast<int64_t>(kProbeBody.size()), kCreateOnly));
  // Uses a stop token of its own, so a cancelled test still removes its probe, within the short
  // clean-up time limit.
  vexo::base::ScopeExit remove([&] { (void)request(std::stop_token{}, "DELETE", object(key), {}, nullptr, 0, {}, kCleanupTimeout); });
  ObjectBody back = TRY(Read(stop, key));
  // The limit is well above the probe's length, so surplus bytes show up as a difference.
  std::string bytes = TRY(readUpTo(*back.Body, 1024));
  back.Body.reset();
  if (bytes != kProbeBody) return Fail(NewError("S3 returned different bytes from the uploaded test file"));
  // The probe exists now, so this write has to be refused with ErrObjectChanged; that is the only
  // way to pass. If it succeeds, the service ignored If-None-Match, and two devices could
  // overwrite each other's index.
  auto again = Write(stop, key, probe, static_cast<int64_t>(kProbeBody.size()), kCreateOnly);
  if (!again && vexo::base::Is(again.error(), ErrObjectChanged)) return {};
  return Fail(NewError("this service must support conditional writes to protect synced files"));
}

}  // namespace plenith::syncfolder
