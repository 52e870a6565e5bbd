// The S3 store: path-style requests signed with Signature Version 4, conditional writes with
// If-None-Match and If-Match, multipart upload of large unconditional writes, and the
// connection test. It sends through a Transport (the toolkit's HTTP client in the product, a fake
// in unit tests); redirects are never followed (a redirect is an answer).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "internal/syncfolder/records.h"
#include "internal/syncfolder/sigv4.h"
#include "internal/syncfolder/store.h"
#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/stream.h"

namespace plenith::syncfolder {

inline constexpr int64_t kMultipartPart = int64_t{8} << 20;
inline constexpr std::chrono::seconds kRequestTimeout{600};
inline constexpr std::chrono::seconds kCleanupTimeout{20};
inline constexpr std::string_view kProbeBody = "Vellumor sync connection test";

struct s3Answer {
  int64_t Status = 0;
  std::string ETag;
  std::unique_ptr<vexo::base::Reader> Body;  // never null; closed by destroying it
};

struct s3Outgoing {
  std::string Method;
  std::string URL;
  HeaderList Headers;
  vexo::base::ReaderAt* Body = nullptr;  // null: no body
  int64_t Size = 0;
  std::chrono::seconds Timeout{kRequestTimeout};
};

// Sends one request exactly as given and returns the answer of any status, redirects included.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual vexo::base::Result<s3Answer> Send(std::stop_token stop, const s3Outgoing& request) = 0;
};

class S3Store final : public Store, public S3 {
 public:
  vexo::base::Result<bool> Exists(std::stop_token stop, const std::string& key) override;
  vexo::base::Result<ObjectBody> Read(std::stop_token stop, const std::string& key) override;
  vexo::base::Result<std::string> Write(std::stop_token stop, const std::string& key, vexo::base::ReaderAt& body,
                                        int64_t size, std::string_view condition) override;
  vexo::base::Result<> Delete(std::stop_token stop, const std::string& key);
  // The connection test the settings page runs before a folder is added.
  vexo::base::Result<> Test(const vexo::base::CancelScope& scope) override;
  vexo::base::Result<> TestConnection(std::stop_token stop);

  // "/bucket/prefix/key", or "/bucket/key" without a prefix.
  std::string object(std::string_view key) const;

  const Connection& Config() const { return config_; }

 private:
  friend vexo::base::Result<std::unique_ptr<S3Store>> NewS3(const Connection&, const Credentials&,
                                                           std::shared_ptr<Transport>, vexo::base::Clock*);
  S3Store(Connection c, Credentials k, std::shared_ptr<Transport> t, vexo::base::Clock* clock)
      : config_(std::move(c)), keys_(std::move(k)), client_(std::move(t)), clock_(clock) {}

  // Signs and sends one request; a 2xx answer comes back with its body open, any other as an
  // s3Error.
  vexo::base::Result<s3Answer> request(std::stop_token stop, std::string_view method, const std::string& path,
                                       const HeaderList& query, vexo::base::ReaderAt* body, int64_t size,
                                       const HeaderList& extra,
                                       std::chrono::seconds timeout = kRequestTimeout) const;
  vexo::base::Result<std::string> multipart(std::stop_token stop, const std::string& key,
                                            vexo::base::ReaderAt& body, int64_t size) const;

  Connection config_;
  Credentials keys_;
  std::shared_ptr<Transport> client_;
  vexo::base::Clock* clock_;
};

// The product's transport: the toolkit's HTTP client (libcurl natively, WinHTTP on Windows) with
// TLS verification on, plain http only to this machine, redirects returned as answers and each
// request's own time-out.
vexo::base::Result<std::shared_ptr<Transport>> NewHTTPTransport();

// Validates the connection, requires both keys (ErrNoCredentials) and trims the endpoint and
// prefix; an empty region becomes "us-east-1". Without a transport, NewHTTPTransport's.
vexo::base::Result<std::unique_ptr<S3Store>> NewS3(const Connection& connection, const Credentials& keys,
                                                   std::shared_ptr<Transport> transport = nullptr,
                                                   vexo::base::Clock* clock = nullptr);

}  // namespace plenith::syncfolder
