/*
 * Carries one page's loads, user agent and muting between the program and the engine, through
 * hooks. A load call only notes what it asked for. Starting uses those notes to question the
 * handler, Committed or Completed then ends the navigation by its id, and Document answers from
 * the stored HTML in between. Muting compares the wanted state with the engine's and sends the
 * difference.
 */
#include "vexo/internal/webview2/navigation.h"

#include <fmt/format.h>

namespace vexo::webview2 {

std::optional<std::string> processGoneReason(int32_t kind) {
  switch (kind) {
    case 0: return "browser-exited";
    case 1:
    case 3: return "crashed";
    case 2: return "unresponsive";
    default: return std::nullopt;
  }
}

void PageLoads::LoadURL(const std::string& webURL) {
  programmatic_ = true;
  h_.Navigate(webURL);
}

void PageLoads::LoadHTML(const std::string& html, const std::string& baseWebURL,
                         bool appScheme) {
  programmatic_ = true;
  if (baseWebURL.empty()) {
    h_.NavigateToString(html);
    return;
  }
  htmlFor_[baseWebURL] = html;
  htmlNext_ = true;
  if (!appScheme) {
    // An earlier LoadHTML whose navigation never started leaves its filter to this one.
    if (newFilter_ && *newFilter_ != baseWebURL) h_.RemoveFilter(*newFilter_);
    // Loading HTML twice for one base before either navigation starts adds a single filter, so the
    // single removal later balances it.
    if (!newFilter_ || *newFilter_ != baseWebURL) h_.AddFilter(baseWebURL);
    newFilter_ = baseWebURL;
  }
  h_.Navigate(baseWebURL);
}

bool PageLoads::Starting(uint64_t id, const std::string& url, bool userInitiated,
                         std::optional<int32_t> kind) {
  bool reload = kind == 0;
  platform::Navigation nav{.URL = url,
                           .IsMainFrame = true,
                           .UserInitiated = userInitiated,
                           .Unasked = programmatic_ || reload || kind == 1,
                           .Reload = reload};
  // Cleared before the handler is asked, so even a refused navigation uses it up and the next link
  // click counts as asked.
  programmatic_ = false;
  // The filter of a LoadHTML belongs to the navigation it starts, which ends it.
  std::optional<std::string> filter = htmlNext_ ? std::exchange(newFilter_, std::nullopt)
                                                : std::nullopt;
  if (!h_.WillNavigate(nav)) {
    if (filter) h_.RemoveFilter(*filter);
    return false;
  }
  if (filter) filterOf_[id] = *filter;
  if (htmlNext_) {
    htmlNext_ = false;
  } else {
    // Stored documents last only until a navigation that LoadHTML did not announce; otherwise a
    // later visit to the same address would get the old HTML.
    htmlFor_.clear();
  }
  loading_ = true;
  h_.NavigationStarted(url);
  return true;
}

void PageLoads::dropFilter(uint64_t id) {
  auto it = filterOf_.find(id);
  if (it == filterOf_.end()) return;
  h_.RemoveFilter(it->second);
  filterOf_.erase(it);
}

void PageLoads::Committed(uint64_t id) {
  dropFilter(id);
  h_.NavigationCommitted(h_.CurrentURL());
}

void PageLoads::Completed(uint64_t id, bool success, int64_t webErrorStatus) {
  loading_ = false;
  // After a commit this finds nothing. It matters for loads that end without committing, whose
  // filter would otherwise stay.
  dropFilter(id);
  if (success) {
    // The first successful load is reloaded instead of reported as finished; a failed one leaves
    // the flag set for the next.
    if (reloadAdopted_) {
      reloadAdopted_ = false;
      h_.Reload();
      return;
    }
    h_.LoadFinished();
    return;
  }
  if (webErrorStatus == kWebErrorCanceled) return;
  h_.LoadFailed(h_.CurrentURL(), webErrorStatus,
                fmt::format("navigation failed (COREWEBVIEW2_WEB_ERROR_STATUS {})", webErrorStatus));
}

std::optional<std::string> PageLoads::Document(const std::string& webURL, bool isDocument) const {
  if (!isDocument) return std::nullopt;
  auto it = htmlFor_.find(webURL);
  if (it == htmlFor_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> setUpUserAgent(const std::string& agent, const std::string& suffix,
                                          const std::function<std::string()>& engineAgent) {
  std::string a = agent;
  if (!suffix.empty()) {
    if (a.empty()) a = engineAgent();
    // If the engine's agent cannot be had and is empty, the suffix is dropped rather than sent
    // alone.
    if (!a.empty()) a += " " + suffix;
  }
  if (a.empty()) return std::nullopt;
  return a;
}

std::vector<std::string> userAgentPuts(const std::string& agent, const std::string& suffix,
                                       const std::function<std::string()>& engineAgent) {
  if (!agent.empty()) return {suffix.empty() ? agent : agent + " " + suffix};
  std::vector<std::string> puts{""};
  if (!suffix.empty()) {
    std::string e = engineAgent();
    if (!e.ends_with(" " + suffix)) puts.push_back(e + " " + suffix);
  }
  return puts;
}

void Muting::Set(bool muted, bool ready) {
  muted_ = muted;
  if (!ready) return;
  // A choice held back here is not lost: after true is sent, false 500 ms later is only stored,
  // and Changed sends it once the engine reports true.
  if (putAt_ && clock_.Since(*putAt_) < std::chrono::nanoseconds(999'999'999)) return;
  put();
}

void Muting::SetUp() {
  if (muted_) put();
}

void Muting::put() {
  putAt_.reset();
  auto now = h_.IsMuted();
  // The time is noted only when the engine's state differs or cannot be read, so a put that
  // changes nothing does not hold back the next Set. It is set before PutMuted so that a Changed
  // arriving during that call can clear it.
  if (!now || *now != muted_) putAt_ = clock_.Now();
  h_.PutMuted(muted_);
}

void Muting::Changed() {
  putAt_.reset();
  auto now = h_.IsMuted();
  if (!now || *now != muted_) put();
}

}  // namespace vexo::webview2
