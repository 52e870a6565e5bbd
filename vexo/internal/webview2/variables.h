// The engine's own environment variables that steer the browser the program starts, and the
// rule a release build puts on them: whatever sets the user's environment could otherwise turn
// on remote debugging (which exposes every page, the bridge's secret with it) or load a library
// from a folder of its choosing. Until that is decided otherwise, a release build drops the
// remote-debugging switches and logs each of the two variables that is set.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::webview2 {

struct BrowserVariables {
  std::string Arguments;             // WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS as it may be applied
  std::vector<std::string> Dropped;  // the switches taken out of it
  std::vector<std::string> Log;      // the lines to log, once per environment
};

// folder and arguments are the values of WEBVIEW2_BROWSER_EXECUTABLE_FOLDER and
// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, empty when unset. Outside a release build the
// arguments pass unchanged and nothing is logged.
BrowserVariables browserVariables(std::string_view folder, std::string_view arguments,
                                  bool release);

// The lines a release build logs when the back end starts, for each of the two variables set in
// the process environment: a program that never shows a page still says what a page would run
// with. Nothing outside a release build.
std::vector<std::string> startupVariableLines(bool release);

// Before the first environment attempt, what the engine's variables do under the release rule,
// read from the process environment (the start-up logged them). Without the loader the program applies them
// (loaderVariables, the user-data folder relative to exeDir); with it the loader reads them
// itself, so a release build rewrites WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS in the process
// environment without the dropped switches.
void engineVariables(std::string& folder, std::string& arguments, bool loader, bool release,
                     std::string_view exeDir, const std::function<void(const std::string&)>& log);

// One argument of a browser command line, as written and as the browser reads it.
struct Argument {
  std::string_view Raw;
  std::string Value;
};

// line split as Windows splits a command line: on blanks and tabs outside double quotes, 2n
// backslashes before a quote giving n and a toggle, 2n+1 giving n and a literal quote.
std::vector<Argument> splitArguments(std::string_view line);

// Whether a browser argument is a remote-debugging switch: prefix "--", "-" or "/", its name in
// any case starting "remote-debugging" (port, pipe, address, ...).
bool isRemoteDebugging(std::string_view value);

}  // namespace vexo::webview2
