// Feed addresses: a plain manifest address is used as it is; an address on GitHub's release
// downloads with a "{version}" placeholder, or of the "latest" form on the prerelease channel,
// is resolved to one release's manifest by listing the repository's releases.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "vexo/base/error.h"
#include "vexo/base/stream.h"

namespace vexo::update {

// Fetches an address; the caller owns (and so closes) the stream.
using Getter = std::function<base::Result<std::unique_ptr<base::Reader>>(std::stop_token, std::string_view url)>;

inline constexpr std::string_view kGitHubHost = "github.com";
inline constexpr std::string_view kGitHubAPIHost = "api.github.com";
inline constexpr int kReleasePages = 10;
inline constexpr int kReleasesPerPage = 100;
inline constexpr int64_t kMaxReleaseListing = int64_t{64} << 20;

inline const base::Error& ErrNoRelease = base::NewSentinel("no release is published");

// The release channel: the newest full release whose tag has the address's prefix.
base::Result<std::string> ResolveFeed(std::stop_token stop, std::string_view feed, const Getter& get);
// The prerelease channel: the highest version among releases and pre-releases.
base::Result<std::string> ResolvePrereleaseFeed(std::stop_token stop, std::string_view feed, const Getter& get);

// Percent-encoding of one path segment, and its inverse (an error for a bad escape).
std::string PathEscape(std::string_view s);
base::Result<std::string> PathUnescape(std::string_view s);

}  // namespace vexo::update
