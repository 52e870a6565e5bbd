// A platform data store on the engine: a browser profile of the shared environment, named for
// the session, or an in-private one numbered in the order the process made them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vexo/internal/platform/backend.h"

namespace vexo::webview2 {

inline constexpr std::string_view kNoProfiles =
    "vexo: sessions need a newer WebView2 Runtime (profiles, 1.0.1185 or newer)";

class Store final : public platform::DataStore {
 public:
  Store(std::string profile, bool inPrivate) : profile_(std::move(profile)), private_(inPrivate) {}
  void Close() override { closed_ = true; }
  const std::string& Profile() const { return profile_; }
  bool Private() const { return private_; }
  bool Closed() const { return closed_; }

 private:
  std::string profile_;
  bool private_;
  bool closed_ = false;
};

// "vexo-" and the ID; an ephemeral store is "vexo-private-" and privateCount after it grows by
// one, whatever its ID. Never fails.
std::shared_ptr<Store> newStore(const platform::DataStoreOptions& o, int64_t& privateCount);

}  // namespace vexo::webview2
