// HLSL text into Direct3D programs (DXBC) with the system's run-time compiler,
// d3dcompiler_47.dll from the system directory: the fallback when the build's precompiled
// programs no longer match the text, and the compiler of effects.
#pragma once

#include <cstdint>
#include <functional>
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
};

// SourceSum of the text the built-in precompiled programs came from. Empty: none are shipped
// yet (programs compiled under Wine are unverified on Windows), so the text is compiled at run
// time.
extern const std::string_view RecordedSum;

// The renderer's programs: the precompiled ones when the text's SourceSum is the recorded one
// and run-time compilation is not forced, else compiled from the text in the order above (the
// first error ends it).
base::Result<Shaders> ShaderCode();

// Makes ShaderCode compile at run time even when the digests agree (off by default; nothing in
// the program turns it on).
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
// recorded Sum, else compiled by the installed compiler (or CompileEffect). Errors:
// "d3d11: the effect <name>: <the compiler's error>".
base::Result<std::vector<uint8_t>> EffectProgram(const scene::Effect& f);
// For tests: Compile fails as if the library could not be loaded.
void HideCompiler(bool on);

}  // namespace vexo::gpu::d3d11
