/*
 * Unpacks a gzip-compressed tar stream into a folder, entry by entry, without holding the archive
 * in memory. Data flows from the stream through the inflater and the capped reader into the tar
 * reader, and files are written through a root opened on the folder. An error stops the work at
 * once and leaves the entries already written in place.
 */
#include "vexo/base/file.h"
#include "vexo/base/format.h"
#include "vexo/internal/tar/tar.h"
#include "vexo/internal/update/install.h"
#include "vexo/internal/update/paths.h"
#include "vexo/internal/update/rooted.h"

namespace vexo::update {

using base::Fail;
using base::Result;

namespace {

// The decompressed archive, headers and padding included, stops at the cap: a gzip bomb of
// folder entries costs as much as one of file contents.
class cappedReader final : public base::Reader {
 public:
  cappedReader(base::Reader& in, int64_t cap) : in_(&in), left_(cap) {}
  Result<size_t> Read(std::span<char> buf) override {
    size_t n = TRY(in_->Read(buf));
    // Exactly the cap is allowed: with 10 bytes left, a read of 10 passes and one of 12 fails.
    if (static_cast<int64_t>(n) > left_) return Fail(base::NewError("the update archive unpacks to more than it may"));
    left_ -= static_cast<int64_t>(n);
    return n;
  }

 private:
  base::Reader* in_;
  int64_t left_;
};

}  // namespace

Result<> ExtractArchive(base::Reader& stream, const std::string& folder, int64_t maxBytes) {
  auto gz = base::NewInflateReader(stream, base::Compression::Gzip);
  cappedReader capped(*gz, maxBytes);
  tar::Reader archive(capped);
  TRY(base::MkdirAll(folder, 0755));
  auto root = TRY(OpenRooted(folder));
  for (;;) {
    auto h = TRY(archive.Next());
    if (!h) return {};
    std::string name = CleanPath(h->name);
    // The leading slash is looked for in the raw name, so the test does not depend on what
    // CleanPath does with it.
    if (h->name.starts_with("/") || !ValidRelative(name)) {
      return Fail(base::Errorf("invalid path in update archive: {}", base::Quote(h->name)));
    }
    std::string parent = name.rfind('/') == std::string::npos ? "" : name.substr(0, name.rfind('/'));
    switch (h->type) {
      case tar::kRegular: {
        if (!parent.empty()) TRY(root->MkdirAll(parent, 0755));
        // Keeps the permission bits alone and makes the file writable by its owner: 04555 becomes
        // 0755.
        auto file = TRY(root->Create(name, (h->mode & 0777) | 0200));
        auto copied = base::Copy(*file, archive);
        // Closed before either result is looked at, so a failed copy does not leave the file open;
        // the copy's error is reported first.
        auto closed = file->Close();
        if (!copied) return Fail(copied.error());
        if (!closed) return Fail(closed.error());
        break;
      }
      case tar::kSymlink:
        if (!LinkInside(name, h->linkName)) {
          return Fail(base::Errorf("update archive link {} points outside the app", base::Quote(h->name)));
        }
        if (!parent.empty()) TRY(root->MkdirAll(parent, 0755));
        TRY(root->Symlink(h->linkName, name));
        break;
      case tar::kDirectory:
        TRY(root->MkdirAll(name, 0755));
        break;
      default:
        return Fail(base::Errorf("unsupported entry in update archive: {}", base::Quote(h->name)));
    }
  }
}

}  // namespace vexo::update
