// HLSL text into Direct3D programs (DXBC) with the system's run-time compiler,
// d3dcompiler_47.dll from the system directory: the fallback when the build's precompiled
// programs no longer match the text, and the compiler of effects.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <atomic>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/scene/effect.h"

namespace vexo::gpu::d3d11 {

// The flags every program is compiled with: optimisation level 3 and IEEE strictness.
inline constexpr uint32_t CompileFlags = 0x8000 | 0x2000;

// The program of entry point entry in text, for a shader model profile such as "ps_4_0".
// Errors: "d3d11: no shader compiler: …" when the library or its D3DCompile cannot be had,
// "d3d11: cannot compile the <entry> shader: <the compiler's message>" otherwise.
base::Result<std::vector<uint8_t>> Compile(std::string_view text, std::string_view entry,
                                     std::string_view profile);

// The quad program's HLSL text, as built into the program.
std::string_view QuadText();

// The five programs of the renderer.
struct Shaders {
  std::vector<uint8_t> VS;      // "vs", vs_4_0
  std::vector<uint8_t> PS;      // "ps", ps_4_0
  std::vector<uint8_t> PassVS;  // "passvs", vs_4_0
  std::vector<uint8_t> Down;    // "downps", ps_4_0
  std::vector<uint8_t> Blur;    // "blurps", ps_4_0
  bool Precompiled = false;     // built in, not compiled at run time
};

// Five programs compiled before the program was built and the SourceSum of the text they were
// compiled from.
struct Precompiled {
  std::string_view Sum;
  std::string_view VS, PS, PassVS, Down, Blur;
};
// The ones built in: compiled under Wine by tools/precompile-shaders/generate.sh into programs/
// beside the text (all empty without that folder).
const Precompiled& BuiltPrograms();

// The digest the renderer trusts the built programs with: BuiltPrograms().Sum where programs
// compiled under Wine are trusted (test builds until they have run on Windows), else empty, so
// that the text is compiled at run time.
std::string_view RecordedSum();

// The renderer's programs: the precompiled ones (Precompiled set) when the text's SourceSum is
// the recorded one and run-time compilation is not forced, else compiled from the text in the
// order above (the first error ends it).
base::Result<Shaders> ShaderCode();
// The five compiled from the text at run time, whatever the digests: where the device refuses
// the precompiled ones.
base::Result<Shaders> CompiledShaderCode();

// Makes the renderer compile at run time even when the digests agree, its five programs and
// effects (off by default; nothing in the program turns it on).
void ForceCompile(bool on);

// The two halves of the effect template, split at its line "// effect".
std::string_view EffectHead();
std::string_view EffectTail();

// The complete HLSL text of an effect's pixel program: the quad text with EFFECT defined, the
// template's head, the effect's code and the template's tail. The code defines the statement
// macro effect(OUT, P, E) (Wine's compiler calls no function of a program's own).
std::string EffectSource(std::string_view source);

// Compile of EffectSource with entry point "effectps" and profile "ps_4_0".
base::Result<std::vector<uint8_t>> CompileEffect(std::string_view source);

// Replaces the effect compiler (none by default: CompileEffect); nothing in the program installs
// one. Read atomically, so it may be installed from any thread.
using EffectCompiler = std::function<base::Result<std::vector<uint8_t>>(std::string_view source)>;
void SetEffectCompiler(EffectCompiler c);

// The program of effect f: its precompiled one when the SourceSum of its complete text is the
// recorded Sum and compilation is neither forced nor asked for (compile), else compiled by the
// installed compiler (or CompileEffect). Errors: "d3d11: the effect <name>: <the compiler's
// error>".
base::Result<std::vector<uint8_t>> EffectProgram(const scene::Effect& f, bool compile = false);
// Whether EffectProgram(f) gives f's precompiled program.
bool UsesCarriedProgram(const scene::Effect& f);
// For tests: Compile fails as if the library could not be loaded.
void HideCompiler(bool on);
// For tests: p in place of BuiltPrograms, trusted whatever the build (none: the built ones).
void ReplacePrecompiled(std::optional<Precompiled> p);

}  // namespace vexo::gpu::d3d11
