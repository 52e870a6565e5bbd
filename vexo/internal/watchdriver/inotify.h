// The Linux native watcher: one inotify instance woken through an eventfd. Exposed for its
// tests; everyone else reaches it through NewNative.
#pragma once

#include <memory>
#include <string>

#include "vexo/internal/watchdriver/watchdriver.h"

namespace vexo::watchdriver {

// The system's limit of inotify watches is used up (ENOSPC from inotify_add_watch).
const base::Error& ErrWatchLimit();

namespace detail {

// The error of a failed registration of path with the system's error number.
base::Error inotifyAddError(int code, const std::string& path);

}  // namespace detail

base::Result<std::unique_ptr<Driver>> NewInotify();

}  // namespace vexo::watchdriver
