/*
 * Reads the web engine's environment variables and, in a release build, takes remote debugging
 * switches out of the browser arguments. browserVariables makes that decision without touching the
 * environment: it splits the line, tests each argument and returns the surviving text with the log
 * lines. startupVariableLines returns just those lines, while engineVariables applies the result,
 * either by rewriting the process environment or by passing the filtered text to loaderVariables.
 */
#include "vexo/internal/webview2/variables.h"

#include <fmt/format.h>

#include "vexo/base/env.h"
#include "vexo/base/format.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/runtime.h"

namespace vexo::webview2 {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Raw keeps the argument as typed, quotes included, while Value is the unquoted form. An unclosed
// quote runs to the end of the line, and a bare "" still yields an argument with an empty Value.
std::vector<Argument> splitArguments(std::string_view line) {
  std::vector<Argument> out;
  size_t i = 0, n = line.size();
  while (true) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) return out;
    size_t start = i;
    std::string value;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == '\\') {
        size_t k = 0;
        while (i + k < n && line[i + k] == '\\') ++k;
        // Backslashes are special only before a quote: three and a quote give one backslash and a
        // literal quote, two and a quote give one backslash and a quote that toggles.
        if (i + k < n && line[i + k] == '"') {
          value.append(k / 2, '\\');
          if (k % 2 == 1) {
            value += '"';
            i += k + 1;
          } else {
            i += k;  // the quote toggles below
          }
        } else {
          value.append(k, '\\');
          i += k;
        }
        continue;
      }
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        value += line[i];
      }
      ++i;
    }
    out.push_back({line.substr(start, i - start), std::move(value)});
  }
}

// Matches by prefix and ignores ASCII case, so --Remote-Debugging-Port=9222 and
// /remote-debugging-pipe both count. Without a leading dash or slash it is not a switch.
bool isRemoteDebugging(std::string_view value) {
  if (value.starts_with("--")) {
    value.remove_prefix(2);
  } else if (value.starts_with("-") || value.starts_with("/")) {
    value.remove_prefix(1);
  } else {
    return false;
  }
  constexpr std::string_view name = "remote-debugging";
  if (value.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (lower(value[i]) != name[i]) return false;
  }
  return true;
}

BrowserVariables browserVariables(std::string_view folder, std::string_view arguments,
                                  bool release) {
  BrowserVariables v;
  v.Arguments = std::string(arguments);
  // Outside release the arguments pass through unchanged and nothing is logged.
  if (!release) return v;
  if (!folder.empty()) {
    v.Log.push_back(fmt::format("vexo: {}={}: the web engine is loaded from that folder",
                                kFolderVariable, base::Quote(folder)));
  }
  if (arguments.empty()) return v;
  std::string kept;
  for (const Argument& a : splitArguments(arguments)) {
    // Tests Value, not Raw, so quotes inside a switch cannot hide its name.
    if (isRemoteDebugging(a.Value)) {
      v.Dropped.push_back(a.Value);
      continue;
    }
    if (!kept.empty()) kept += ' ';
    // Raw keeps the quoting, so a kept argument with spaces still splits as one.
    kept += a.Raw;
  }
  if (v.Dropped.empty()) {
    v.Log.push_back(fmt::format("vexo: {}={}: the web engine's browser starts with these arguments",
                                kArgumentsVariable, base::Quote(arguments)));
    return v;
  }
  v.Log.push_back(fmt::format(
      "vexo: {}={}: dropped {}: a release build takes no remote debugging from the environment",
      kArgumentsVariable, base::Quote(arguments), fmt::join(v.Dropped, " ")));
  v.Arguments = std::move(kept);
  return v;
}

std::vector<std::string> startupVariableLines(bool release) {
  return browserVariables(base::Getenv(std::string(kFolderVariable)),
                          base::Getenv(std::string(kArgumentsVariable)), release)
      .Log;
}

void engineVariables(std::string& folder, std::string& arguments, bool loader, bool release,
                     std::string_view exeDir, const std::function<void(const std::string&)>& log) {
  std::string extra = base::Getenv(std::string(kArgumentsVariable));
  BrowserVariables v =
      browserVariables(base::Getenv(std::string(kFolderVariable)), extra, release);
  if (loader) {
    // With nothing dropped the environment already holds the right text. In this branch folder and
    // arguments stay untouched.
    if (!v.Dropped.empty()) {
      auto set = v.Arguments.empty() ? base::Unsetenv(std::string(kArgumentsVariable))
                                     : base::Setenv(std::string(kArgumentsVariable), v.Arguments);
      if (!set && log) log(fmt::format("vexo: {}: {}", kArgumentsVariable, set.error().Message()));
    }
    return;
  }
  loaderVariables(folder, arguments, base::Getenv(std::string(kUserDataVariable)), v.Arguments,
                  exeDir);
}

}  // namespace vexo::webview2
