/*
 * Decides how the process's single WebView2 environment is created and who hears of the outcome.
 * Start fixes folder, language and arguments from the first page and hands them to create, which
 * calls the Create hook and, if that fails with a language or arguments set, calls it once more
 * without them. An asynchronous outcome ends in done, which records it, publishes the result and
 * runs the waiters; a final synchronous refusal goes back through Start instead, so that a later
 * page can try again.
 */
#include "vexo/internal/webview2/environment.h"

#include <fmt/format.h>

#include "vexo/base/file.h"
#include "vexo/base/url.h"

namespace vexo::webview2 {

namespace {

bool sameFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, independent of the locale; that is enough for language subtags.
    auto l = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (l(a[i]) != l(b[i])) return false;
  }
  return true;
}

bool twoLetters(std::string_view s) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return s.size() == 2 && letter(s[0]) && letter(s[1]);
}

}  // namespace

std::string dataFolderName(std::string_view name) {
  if (name.empty()) return "Vexo";
  std::string out(name);
  for (char& c : out) {
    // The cast keeps bytes from 0x80 up, such as those of a UTF-8 umlaut, from counting as
    // negative and so as control characters where char is signed.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) !=
                                                    std::string_view::npos) {
      c = '_';
    }
  }
  return out;
}

std::string chromiumLanguage(std::string_view tag) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dash = tag.find('-', start);
    parts.push_back(tag.substr(start, dash == std::string_view::npos ? dash : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (!sameFold(parts[0], "zh")) return std::string(tag);
  // Regions are looked for before scripts, so the region wins: zh-Hans-HK skips the four-letter
  // Hans and returns zh-HK. SG matches none of the three and falls through to zh-CN.
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!twoLetters(parts[i])) continue;
    if (sameFold(parts[i], "HK")) return "zh-HK";
    if (sameFold(parts[i], "MO")) return "zh-MO";
    if (sameFold(parts[i], "TW")) return "zh-TW";
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    if (sameFold(parts[i], "Hant")) return "zh-TW";
  }
  return "zh-CN";
}

void loaderVariables(std::string& folder, std::string& arguments, std::string_view userData,
                     std::string_view extra, std::string_view exeDir) {
  if (!userData.empty()) {
    // A relative folder stays as it is when exeDir is empty, since there is nothing to join it to.
    folder = base::IsAbsWindows(userData) || exeDir.empty() ? std::string(userData)
                                                            : base::JoinPath(exeDir, userData);
  }
  if (!extra.empty()) arguments = arguments.empty() ? std::string(extra) : arguments + " " + std::string(extra);
}

base::Result<> Environment::Start(const PageOptions* options) {
  bool unthrottled = options && options->NoBackgroundThrottling;
  bool autoplay = options && options->Autoplay;
  if (started_) {
    // Warns only if the running browser lacks the option, and once per environment; the page still
    // opens.
    if (unthrottled && !unthrottled_ && !warned_) {
      warned_ = true;
      log(std::string(kLateThrottlingWarning));
    }
    if (autoplay && !autoplay_ && !autoplayWarned_) {
      autoplayWarned_ = true;
      log(std::string(kLateAutoplayWarning));
    }
    return {};
  }
  std::string base = app_.LocalAppData.empty() ? app_.TempDir : app_.LocalAppData;
  std::string folder = base::JoinPath(base::JoinPath(base, dataFolderName(app_.Name)), "WebView2");
  (void)base::MkdirAll(folder, 0755);  // the engine reports a folder it cannot use
  std::string language = app_.Languages.empty() ? std::string() : app_.Languages.front();
  unthrottled_ = unthrottled;
  autoplay_ = autoplay;
  std::string arguments;
  if (unthrottled) arguments = std::string(kUnthrottledArguments);
  if (autoplay) {
    if (!arguments.empty()) arguments += ' ';
    arguments += kAutoplayArgument;
  }
  folder_ = folder;
  // Started already while the attempt runs: a completion that comes at once may start the next
  // page, which must not create a second environment.
  started_ = true;
  auto r = create(std::move(folder), std::move(language), std::move(arguments));
  // Undone after a synchronous failure, so the next page makes a new attempt instead of returning
  // early above.
  if (!r) started_ = false;
  return r;
}

base::Result<> Environment::create(std::string folder, std::string language,
                                   std::string arguments) {
  // Runs before the two flags below are computed, so arguments that come only from the variables
  // also earn a second attempt.
  if (h_.Variables) h_.Variables(folder, arguments);
  bool options = !language.empty() || !arguments.empty();
  bool applied = !arguments.empty();
  // The second attempt, without language and arguments, after the first one failed.
  auto again = [this, folder](const base::Error& first) -> base::Result<> {
    log(fmt::format("{}; creating it again without its language and arguments", first.Message()));
    return h_.Create(folder, "", "", [this](base::Result<Handle> env) { done(std::move(env), false); });
  };
  auto r = h_.Create(folder, language, arguments,
                     [this, options, applied, again](base::Result<Handle> env) {
                       if (env || !options) {
                         done(std::move(env), applied);
                         return;
                       }
                       // Start has long returned when the failure is asynchronous, so a refusal of
                       // the second attempt has to be reported through done.
                       if (auto second = again(env.error()); !second) {
                         done(base::Fail(second.error()), false);
                       }
                     });
  if (!r && options) return again(r.error());
  return r;
}

void Environment::done(base::Result<Handle> env, bool argumentsApplied) {
  if (env) {
    env_ = std::move(*env);
  } else {
    err_ = env.error();
  }
  // Both flags tell what the running browser really has, so they fall back to false after a
  // failure or a creation without arguments.
  if (!env || !argumentsApplied) {
    unthrottled_ = false;
    autoplay_ = false;
  }
  if (!env) log(env.error().Message());
  // Stored after env_ and err_ are set and before the waiters run: a waiter that calls WhenDone
  // again then runs its function at once.
  result_.store(env ? 1 : 2);
  // Moved out first, so the loop does not walk a vector that a callback could change.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& w : waiters) w();
}

void Environment::WhenDone(std::function<void()> fn) {
  if (result_.load() != 0) {
    fn();
    return;
  }
  waiters_.push_back(std::move(fn));
}

}  // namespace vexo::webview2
