// The process-wide list of declared user-interface languages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexo::i18n {

// A copy of the declared languages, in declaration order.
std::vector<std::string> Languages();

// Package-internal: appends the source and then each language, skipping empty and known ones.
void declare(std::string_view source, const std::vector<std::string>& languages);

}  // namespace vexo::i18n
