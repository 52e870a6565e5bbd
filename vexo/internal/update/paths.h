// Path rules shared by the archive and the delta readers: what a stored name may be, and
// whether a link's target stays inside the program folder.
#pragma once

#include <string>
#include <string_view>

namespace vexo::update {

// Lexical cleaning of a slash-separated path: "." and empty elements dropped, ".." applied,
// "." for nothing left.
std::string CleanPath(std::string_view p);

// A relative slash-separated path without empty, "." or ".." elements and without a leading or
// trailing "/"; "." itself is not one. Backslashes, colons and NULs are refused too: on Windows
// they would be separators, drive names or the end of the name.
bool ValidRelative(std::string_view p);

// Whether a link stored at path with target stays inside: the target is relative and the
// link's folder joined with it cleans to a valid relative path.
bool LinkInside(std::string_view path, std::string_view target);

}  // namespace vexo::update
