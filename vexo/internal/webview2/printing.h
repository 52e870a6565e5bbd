// Printing to PDF and clearing site data as the back end's logic without the engine's objects:
// the DevTools protocol's printing parameters for the platform's options, and the engine's
// browsing-data kinds for the platform's site-data bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vexo/base/error.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/internal/platform/window.h"

namespace vexo::webview2 {

// The engine's browsing-data kinds (COREWEBVIEW2_BROWSING_DATA_KINDS, from the public
// documentation; unverified against a real runtime).
inline constexpr uint32_t kDataFileSystems = 1u << 0, kDataIndexedDB = 1u << 1,
                          kDataLocalStorage = 1u << 2, kDataWebSQL = 1u << 3,
                          kDataCacheStorage = 1u << 4, kDataCookies = 1u << 6,
                          kDataDiskCache = 1u << 8, kDataServiceWorkers = 1u << 15;

// The kinds to clear one by one; none when everything goes (ClearBrowsingDataAll). Bits outside
// the five kinds are ignored.
std::optional<uint32_t> browsingDataKinds(platform::SiteData kinds);

// The parameters of Page.printToPDF (inches, no header and footer, the page's CSS size not
// preferred) for options that already carry their defaults.
base::Result<std::string> printToPDFParams(const platform::PDFOptions& o);

}  // namespace vexo::webview2
