// The toolkit's updater module: whether this copy may update itself, the check of the feed's
// manifest against the running version, and the Update record whose Install replaces the
// program's files. All network access is one HTTPS GET (httpGet) through the process's proxy.
// It is the application's UpdateService: leftovers of earlier updates go at Run, and a
// relaunch starts the new program at the end of the shutdown.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "vexo/app/app.h"
#include "vexo/base/error.h"
#include "vexo/base/stream.h"
#include "vexo/internal/update/install.h"
#include "vexo/internal/update/manifest.h"

namespace vexo::modules {

// Where the manifest and the files it names come from; the caller closes (drops) each stream.
class UpdateSource {
 public:
  virtual ~UpdateSource() = default;
  virtual base::Result<std::unique_ptr<base::Reader>> Manifest(std::stop_token stop, bool prerelease) = 0;
  virtual base::Result<std::unique_ptr<base::Reader>> Open(std::stop_token stop, std::string_view address) = 0;
};

// One GET with the User-Agent "vexo-updater": https, or http only to the local machine ("localhost"
// or a loopback address), redirects included; a status other than 200 is an error.
base::Result<std::unique_ptr<base::Reader>> httpGet(std::stop_token stop, std::string_view address);

// The built-in source: the feed address resolved for the channel, fetched with get.
class feedSource final : public UpdateSource {
 public:
  explicit feedSource(std::string address, update::Getter get = httpGet)
      : address_(std::move(address)), get_(std::move(get)) {}
  base::Result<std::unique_ptr<base::Reader>> Manifest(std::stop_token stop, bool prerelease) override;
  base::Result<std::unique_ptr<base::Reader>> Open(std::stop_token stop, std::string_view address) override;

 private:
  std::string address_;
  update::Getter get_;
};

// What the module reads of the process; the defaults are the build's settings and the process's.
struct UpdaterSettings {
  std::string FeedURL;
  std::string PublicKey;
  std::string Production;  // "1" in a production build
  std::string Version;     // the running version
  std::function<std::optional<std::string>(const std::string&)> Getenv;
  std::string Executable;  // recorded at start; empty when unknown
  std::vector<std::string> Args;  // the program first
  std::string StartDir;
  bool DevMarker = false;
  update::InstallEnv Install;
  // Runs background work; base::Go when empty.
  std::function<void(std::function<void()>)> Go;
};
UpdaterSettings DefaultUpdaterSettings();

struct UpdateContext;

class Update {
 public:
  std::string Version;
  std::string Notes;
  std::chrono::system_clock::time_point Date{};  // zero when missing or not RFC 3339

  // Downloads, verifies and installs the release; errors read "vexo: installing the update: ...".
  base::Result<> Install(std::stop_token stop, const update::Progress& progress) const;

 private:
  friend base::Result<std::optional<Update>> checkUpdate(std::stop_token, std::shared_ptr<UpdateSource>,
                                                         std::string_view, std::string_view, bool,
                                                         std::shared_ptr<const UpdateContext>);
  update::Manifest manifest_;
  std::string key_;
  std::shared_ptr<UpdateSource> source_;
  std::string running_;
  std::shared_ptr<const UpdateContext> context_;
};

// The check proper: none when the running version is current.
base::Result<std::optional<Update>> checkUpdate(std::stop_token stop, std::shared_ptr<UpdateSource> source,
                                                std::string_view key, std::string_view running, bool prerelease,
                                                std::shared_ptr<const UpdateContext> context = nullptr);


class UpdaterModule final : public app::UpdateService {
 public:
  explicit UpdaterModule(UpdaterSettings settings = DefaultUpdaterSettings());

  // Whether this copy may update itself; evaluated afresh each call. Any thread.
  bool Enabled() const;
  // The newer release, or none when the running version is current.
  base::Result<std::optional<Update>> Check(std::stop_token stop) const;

  bool Prereleases() const { return prereleases_.load(); }
  void SetPrereleases(bool on) { prereleases_.store(on); }
  // Replaces the built-in feed (null: back to it).
  void SetSource(std::shared_ptr<UpdateSource> source);

  // The folder an installation replaces.
  base::Result<std::string> installTarget() const;

  void CleanUpdateLeftovers() override;
  void RelaunchNow() override;

 private:
  std::shared_ptr<const UpdateContext> context_;
  std::atomic<bool> prereleases_{false};
  mutable std::mutex mu_;
  std::shared_ptr<UpdateSource> source_;
};

namespace detail {
// Tests only: the certificates to trust instead of the system's, from the next request on.
void setTestCAFile(std::string path);
}  // namespace detail

}  // namespace vexo::modules
