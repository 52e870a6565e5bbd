// Package-private pieces of the preferences: what tests replace.
#pragma once

#include "vexo/base/file.h"

namespace plenith::prefs::detail {

// The wait between attempts at a settings file that another program holds (none: the real
// wait); tests set one that does not sleep.
vexo::base::Sleeper& saveSleeper();

}  // namespace plenith::prefs::detail
