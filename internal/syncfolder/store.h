// The remote object store the sync engine keeps everything in: three operations on keys
// relative to the folder's remote root, objects versioned by ETags passed through exactly as
// the service sent them, and the two errors every store reports alike. Also the bounded read
// and the create-only write through which sync metadata goes, and an in-memory store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "internal/syncfolder/records.h"
#include "vexo/base/error.h"
#include "vexo/base/stream.h"

namespace plenith::syncfolder {

inline const vexo::base::Error& ErrObjectMissing = vexo::base::NewSentinel("remote object does not exist");
inline const vexo::base::Error& ErrObjectChanged = vexo::base::NewSentinel("remote object changed");
// Access key or secret key missing: the manager's own error.
inline const vexo::base::Error& ErrNoCredentials = ErrCredentialsMissing;

// Write conditions: empty creates only, "*" creates or replaces, anything else is an ETag the
// object must still have.
inline constexpr std::string_view kCreateOnly = "";
inline constexpr std::string_view kUnconditional = "*";

struct ObjectBody {
  std::unique_ptr<vexo::base::Reader> Body;  // closed by destroying it
  std::string ETag;
};

// Safe to call from several tasks at once.
class Store {
 public:
  virtual ~Store() = default;
  virtual vexo::base::Result<bool> Exists(std::stop_token stop, const std::string& key) = 0;
  // ErrObjectMissing when the key has no object.
  virtual vexo::base::Result<ObjectBody> Read(std::stop_token stop, const std::string& key) = 0;
  // The new ETag; ErrObjectChanged when the condition refuses the write. body holds size bytes
  // and may be read more than once.
  virtual vexo::base::Result<std::string> Write(std::stop_token stop, const std::string& key,
                                                vexo::base::ReaderAt& body, int64_t size,
                                                std::string_view condition) = 0;
};

// At most kMaxMetadataBytes of the object; more fails with "sync metadata exceeds 16 MiB".
vexo::base::Result<std::string> readMetadata(std::stop_token stop, Store& s, const std::string& key);
// A create-only write that counts an identical existing object as success.
vexo::base::Result<> putImmutable(std::stop_token stop, Store& s, const std::string& key, std::string_view bytes);

// A store in memory, for tests and for hosts without a remote: strong ETags that change on
// every write.
class MemoryStore final : public Store {
 public:
  vexo::base::Result<bool> Exists(std::stop_token stop, const std::string& key) override;
  vexo::base::Result<ObjectBody> Read(std::stop_token stop, const std::string& key) override;
  vexo::base::Result<std::string> Write(std::stop_token stop, const std::string& key, vexo::base::ReaderAt& body,
                                        int64_t size, std::string_view condition) override;

  // The objects by key, for inspection.
  std::map<std::string, std::string> Objects() const;
  int64_t Writes() const;

 private:
  struct object {
    std::string bytes;
    std::string etag;
  };
  mutable std::mutex mu_;
  std::map<std::string, object> objects_;
  int64_t writes_ = 0;
  int64_t version_ = 0;
};

}  // namespace plenith::syncfolder
