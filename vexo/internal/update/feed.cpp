/*
 * Turns a feed address into the address of one release's manifest, asking GitHub's listing only
 * when the address calls for it. Both entry points split the address into repository and tag
 * prefix, fetch listing pages through the caller's Getter, and put the chosen tag back as an
 * escaped path segment. ResolveFeed takes the first full release that matches, while
 * ResolvePrereleaseFeed compares versions and also accepts the "latest" form. Prefixes are kept
 * unescaped in between, because they are matched against raw tag names. Nothing is kept between
 * calls.
 */
#include "vexo/internal/update/feed.h"

#include <optional>
#include <vector>

#include "vexo/base/format.h"
#include "vexo/base/json.h"
#include "vexo/base/url.h"
#include "vexo/internal/update/manifest.h"

namespace vexo::update {

using base::Fail;
using base::Result;
namespace json = base::json;

namespace {

// A field that is absent or null in the listing keeps the default here, so an entry without flags
// counts as a full release.
struct release {
  std::string TagName;
  bool Draft = false;
  bool Prerelease = false;
};

// At most n parts: the last one keeps the rest, separators included.
std::vector<std::string_view> splitN(std::string_view s, char sep, size_t n) {
  std::vector<std::string_view> out;
  // Stops one short of n so that the remainder becomes the last part: "a/b/c" with n = 2 gives "a"
  // and "b/c". The parts are views into s, whose text must outlive them.
  while (out.size() + 1 < n) {
    size_t i = s.find(sep);
    if (i == std::string_view::npos) break;
    out.push_back(s.substr(0, i));
    s = s.substr(i + 1);
  }
  out.push_back(s);
  return out;
}

// The closing slash ends the host name, so a longer host that merely begins with it doesn't match.
std::string webPrefix() { return "https://" + std::string(kGitHubHost) + "/"; }

base::Error notAFeed(std::string_view feed) { return base::Errorf("{} is not a feed of GitHub releases", feed); }

struct taggedFeed {
  std::string repo, prefix;
};

// Expects owner, repository, "releases", "download", a segment ending in "{version}", and the
// rest. For "app%20v{version}" the prefix becomes "app v".
Result<taggedFeed> parseTaggedFeed(std::string_view feed) {
  std::string start = webPrefix();
  if (!feed.starts_with(start)) return Fail(notAFeed(feed));
  auto parts = splitN(feed.substr(start.size()), '/', 6);
  if (parts.size() != 6 || parts[2] != "releases" || parts[3] != "download" || !parts[4].ends_with("{version}")) {
    return Fail(notAFeed(feed));
  }
  // 9 is the length of "{version}". The ends_with check above guarantees the segment is at least
  // that long, so the subtraction can't wrap.
  auto prefix = PathUnescape(parts[4].substr(0, parts[4].size() - 9));
  if (!prefix) return Fail(base::Wrap(prefix.error(), "{} is not a feed of GitHub releases", feed));
  return taggedFeed{std::string(parts[0]) + "/" + std::string(parts[1]), *prefix};
}

struct githubFeed {
  std::string repo, prefix, file;
};

// An empty result means only that the address has neither form, a bad escape included. The caller
// then decides whether it is a plain address or an error.
std::optional<githubFeed> parseGitHubFeed(std::string_view feed) {
  std::string start = webPrefix();
  if (!feed.starts_with(start)) return std::nullopt;
  auto parts = splitN(feed.substr(start.size()), '/', 6);
  if (parts.size() != 6 || parts[2] != "releases") return std::nullopt;
  auto file = PathUnescape(parts[5]);
  if (!file) return std::nullopt;
  githubFeed g{std::string(parts[0]) + "/" + std::string(parts[1]), "", *file};
  // This form names no tag, so the prefix "v" is assumed: a repository that tags its releases
  // "1.2.0" has no match here.
  if (parts[3] == "latest" && parts[4] == "download") {
    g.prefix = "v";
  } else if (parts[3] == "download" && parts[4].ends_with("{version}")) {
    auto prefix = PathUnescape(parts[4].substr(0, parts[4].size() - 9));
    if (!prefix) return std::nullopt;
    g.prefix = *prefix;
  } else {
    return std::nullopt;
  }
  return g;
}

std::string pageURL(std::string_view repo, int page) {
  return fmt::format("https://{}/repos/{}/releases?per_page={}&page={}", kGitHubAPIHost, repo, kReleasesPerPage, page);
}

// Errors from get pass through unchanged, while those from reading or decoding are wrapped with
// the page's address. The lambda gathers the latter in one place, where TRY would otherwise return
// past the wrapping.
Result<std::vector<release>> getReleases(std::stop_token stop, const Getter& get, const std::string& url) {
  auto body = TRY(get(stop, url));
  auto decoded = [&]() -> Result<std::vector<release>> {
    std::string text = TRY(base::ReadAll(*body, kMaxReleaseListing));
    json::Value v = TRY(json::Parse(text));
    if (!v.IsArray()) return Fail(json::TypeError(json::KindName(v.Type()), "array"));
    std::vector<release> out;
    for (const json::Value& e : v.Elements()) {
      release r;
      // A null element still adds a default release. The callers compare the count with the page
      // size to find the last page, so dropping elements could end the search early.
      if (!e.IsNull()) {
        if (!e.IsObject()) return Fail(json::TypeError(json::KindName(e.Type()), "object"));
        for (const json::Member& m : e.Members()) {
          // Null keeps the default, a value of the wrong type fails the whole page, and keys not
          // named below are ignored.
          if (m.value.IsNull()) continue;
          if (m.key == "tag_name") {
            r.TagName = std::string(TRY(m.value.String()));
          } else if (m.key == "draft") {
            r.Draft = TRY(m.value.Bool());
          } else if (m.key == "prerelease") {
            r.Prerelease = TRY(m.value.Bool());
          }
        }
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  body.reset();
  if (!decoded) return Fail(base::Wrap(decoded.error(), "reading the releases of {}", url));
  return decoded;
}

// The message is replaced as a whole while base::Is still finds ErrNoRelease, so callers can test
// for it.
base::Error noRelease(std::string_view repo, std::string_view prefix) {
  return base::WrapWhole(ErrNoRelease, fmt::format("{} in {} tagged {}", ErrNoRelease.Message(), repo, prefix));
}

// Takes the first match in the order listed and compares no versions, so "newest" rests on
// GitHub's order. The text after the prefix isn't checked either: "vlatest" matches "v".
Result<std::string> latestTagged(std::stop_token stop, const Getter& get, const std::string& repo,
                                 const std::string& prefix) {
  for (int page = 1; page <= kReleasePages; ++page) {
    auto releases = TRY(getReleases(stop, get, pageURL(repo, page)));
    for (const release& r : releases) {
      if (!r.Draft && !r.Prerelease && r.TagName.starts_with(prefix)) return r.TagName;
    }
    // A page that isn't full is the last one. With exactly 100 releases a second, empty page is
    // fetched before the search ends.
    if (releases.size() < static_cast<size_t>(kReleasesPerPage)) break;
  }
  return Fail(noRelease(repo, prefix));
}

Result<std::string> highestTagged(std::stop_token stop, const Getter& get, const std::string& repo,
                                  const std::string& prefix) {
  std::optional<std::string> best;
  for (int page = 1; page <= kReleasePages; ++page) {
    auto releases = TRY(getReleases(stop, get, pageURL(repo, page)));
    bool full = false;
    for (const release& r : releases) {
      if (r.Draft || !r.TagName.starts_with(prefix)) continue;
      std::string_view rest = std::string_view(r.TagName).substr(prefix.size());
      // Without a digit right after the prefix the tag is no version: "v-next" is skipped for the
      // prefix "v".
      if (rest.empty() || rest[0] < '0' || rest[0] > '9') continue;
      // The prefix is cut from both sides so that only version texts are compared. On a tie the
      // one listed first stays.
      if (!best || Compare(rest, std::string_view(*best).substr(prefix.size())) > 0) best = r.TagName;
      // A full release ends the search after its page, not at once, so the others on that page
      // still compete. A higher version on a later page isn't seen; this spares listing the whole
      // history.
      if (!r.Prerelease) full = true;
    }
    if (full || releases.size() < static_cast<size_t>(kReleasesPerPage)) break;
  }
  if (!best) return Fail(noRelease(repo, prefix));
  return *best;
}

}  // namespace

std::string PathEscape(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    // As a signed char, a byte above 127 would be negative and index outside the hex table.
    auto u = static_cast<unsigned char>(c);
    bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                u == '_' || u == '.' || u == '~' || u == '$' || u == '&' || u == '+' || u == ':' || u == '=' ||
                u == '@';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

Result<std::string> PathUnescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two characters must follow the percent sign, so "%4" at the end is an error and isn't copied
    // as text.
    if (i + 2 >= s.size()) return Fail(base::Errorf("invalid URL escape {}", base::Quote(s.substr(i))));
    int a = base::HexDigit(s[i + 1]), b = base::HexDigit(s[i + 2]);
    if (a < 0 || b < 0) return Fail(base::Errorf("invalid URL escape {}", base::Quote(s.substr(i, 3))));
    out += static_cast<char>(a << 4 | b);
    // Skips the two digits, and the loop steps over the percent sign. Decoded bytes aren't read
    // again: "%2541" gives "%41", not "A".
    i += 2;
  }
  return out;
}

Result<std::string> ResolveFeed(std::stop_token stop, std::string_view feed, const Getter& get) {
  // Without the placeholder no request is made. The "latest" form is returned as it is too, since
  // GitHub redirects it to a release.
  if (feed.find("{version}") == std::string_view::npos) return std::string(feed);
  auto tagged = TRY(parseTaggedFeed(feed));
  std::string tag = TRY(latestTagged(stop, get, tagged.repo, tagged.prefix));
  std::string out(feed);
  // The tag already contains the prefix, so the whole segment is replaced: "/app%20v{version}/"
  // becomes "/app%20v1.0/".
  std::string from = "/" + PathEscape(tagged.prefix) + "{version}/";
  if (size_t at = out.find(from); at != std::string::npos) out.replace(at, from.size(), "/" + PathEscape(tag) + "/");
  return out;
}

Result<std::string> ResolvePrereleaseFeed(std::stop_token stop, std::string_view feed, const Getter& get) {
  // Tried first because the "latest" form has no placeholder and would otherwise pass for a plain
  // address. The address is built anew, as that form has no segment to swap a tag into.
  if (auto g = parseGitHubFeed(feed)) {
    std::string tag = TRY(highestTagged(stop, get, g->repo, g->prefix));
    return webPrefix() + g->repo + "/releases/download/" + PathEscape(tag) + "/" + PathEscape(g->file);
  }
  // A placeholder left in an address of another shape can't be filled in, so it is an error and
  // never gets fetched.
  if (feed.find("{version}") != std::string_view::npos) return Fail(notAFeed(feed));
  return std::string(feed);
}

}  // namespace vexo::update
