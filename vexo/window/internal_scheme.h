// The serving of application-scheme requests inside the window package.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vexo/window/internal.h"
#include "vexo/window/scheme.h"

namespace vexo::window::detail {

// Bytes a scheme answer is buffered in before it streams.
inline constexpr size_t kSchemeBuffer = 262144;
// Body chunks one answer may have on their way to the UI thread.
inline constexpr int kSchemeChunksInFlight = 4;

// The handler registered for scheme (lower case); for "vexo" without one, the frontend. isFrontend
// tells which.
Handler schemeHandler(std::string_view scheme, bool* isFrontend = nullptr);
// One request of w's page: looked up on the UI thread, answered on the scheme pool.
void serve(Window& w, const platform::SchemeRequest& req);
// The handler for "vexo" when none is registered: the built frontend, the development folder
// or the "No frontend" page.
Handler frontendHandler();
extern const std::string_view kNoFrontendPage;

// An application-form URL cut apart; none when it does not parse.
struct schemeURL {
  std::string scheme, host, path, rawQuery, requestURI;
};
std::optional<schemeURL> parseSchemeURL(std::string_view url);

// Whether w trusts an application-form origin ("vexo://localhost"). Any thread.
bool trustsOrigin(Window& w, std::string_view origin);
// Answers CORS for a trusted Origin; true when it answered the request (a preflight).
bool allowCORS(Window& w, Header& response, const Request& r);

// The name of a download made safe: its last element, or "download".
std::string downloadName(std::string_view suggested);
// path, or the first of "base (2).ext", "base (3).ext", … that does not exist.
std::string uniquePath(const std::string& path);

}  // namespace vexo::window::detail
