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

// A writer that stops the whole archive once its contents pass the cap.
class budgetWriter final : public base::Writer {
 public:
  budgetWriter(base::Writer& out, int64_t& left) : out_(&out), left_(&left) {}
  Result<> Write(std::string_view data) override {
    if (static_cast<int64_t>(data.size()) > *left_) {
      return Fail(base::NewError("the update archive unpacks to more than it may"));
    }
    *left_ -= static_cast<int64_t>(data.size());
    return out_->Write(data);
  }

 private:
  base::Writer* out_;
  int64_t* left_;
};

}  // namespace

Result<> ExtractArchive(base::Reader& stream, const std::string& folder, int64_t maxBytes) {
  auto gz = base::NewInflateReader(stream, base::Compression::Gzip);
  tar::Reader archive(*gz);
  TRY(base::MkdirAll(folder, 0755));
  auto root = TRY(OpenRooted(folder));
  int64_t left = maxBytes;
  for (;;) {
    auto h = TRY(archive.Next());
    if (!h) return {};
    std::string name = CleanPath(h->name);
    if (h->name.starts_with("/") || !ValidRelative(name)) {
      return Fail(base::Errorf("invalid path in update archive: {}", base::Quote(h->name)));
    }
    std::string parent = name.rfind('/') == std::string::npos ? "" : name.substr(0, name.rfind('/'));
    switch (h->type) {
      case tar::kRegular: {
        if (!parent.empty()) TRY(root->MkdirAll(parent, 0755));
        auto file = TRY(root->Create(name, (h->mode & 0777) | 0200));
        budgetWriter out(*file, left);
        auto copied = base::Copy(out, archive);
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
