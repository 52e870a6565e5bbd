// Shader programs compiled when the program is built come from Wine's compiler
// (tools/precompile-shaders.sh), and such programs have not yet been run on Windows. Until they
// have, only test builds (VEXO_PRECOMPILED_SHADERS) record their digests; every other build
// records none and compiles the texts at run time. Set this once they have run there.
#pragma once

namespace vexo::scene {

inline constexpr bool WineProgramsVerified = false;

}  // namespace vexo::scene
