/*
 * Makes the store for a session: ephemeral ones get the next number, the others a name from their
 * ID.
 */
#include "vexo/internal/webview2/store.h"

namespace vexo::webview2 {

std::shared_ptr<Store> newStore(const platform::DataStoreOptions& o, int64_t& privateCount) {
  if (o.Ephemeral)
    return std::make_shared<Store>("vexo-private-" + std::to_string(++privateCount), true);
  return std::make_shared<Store>("vexo-" + o.ID, false);
}

}  // namespace vexo::webview2
