/*
 * Builds Getenv on LookupEnv, so one body serves either platform's lookup.
 */
#include "vexo/base/env.h"

namespace vexo::base {

std::string Getenv(const std::string& name) { return LookupEnv(name).value_or(""); }

}  // namespace vexo::base
