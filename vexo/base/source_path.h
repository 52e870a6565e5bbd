// Files of the source tree that tests read (golden files, oracle expectations, fetched icon
// sets). CTest hands the tree's root over in VEXO_SOURCE_DIR, so no clone's absolute path is
// compiled into a test and the compiler cache serves a clone in any folder. A test binary run
// by hand finds the tree through the build folder it lies in.
#pragma once

#include <string>
#include <string_view>

namespace vexo::base {

// The path of a file named relative to the root of the source tree: under VEXO_SOURCE_DIR when
// it is set, else under the tree that the build folder holding the running program was
// configured from, else relative to the working folder.
std::string SourcePath(std::string_view rel);

// The source tree recorded in the CMake cache of the nearest folder above the program that has
// one; empty when there is none. A tree path without a drive gets the program's drive, as when
// a build made on the host runs under a Windows emulation.
std::string SourceRootOfBuild(const std::string& program);

}  // namespace vexo::base
