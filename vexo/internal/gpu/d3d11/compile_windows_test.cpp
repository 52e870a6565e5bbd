// What the run-time compiler accepts, one tiny program per construct. Under Wine the table
// records what its compiler (Wine 8) takes and what it refuses, so that a newer Wine's changes
// show here first; on Windows every construct compiles. Wine 8 calls no function of the
// program's own and lacks most intrinsics: the quad program is written in the constructs
// marked taken (macros for functions, pow for roots and exp2, floor for the rest).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/d3d11/compile.h"
#include "vexo/internal/scene/precompiled.h"
// The test programs are built in batches: windows.h may have come first.
#pragma push_macro("RGB")
#undef RGB
#include "vexo/plugins/glass/glass.h"
#pragma pop_macro("RGB")

namespace vexo::gpu::d3d11 {
namespace {

// Wine's ntdll exports wine_get_version and Windows' does not. The library is already loaded in a
// Windows process, so its handle is looked up without taking a reference, and there is nothing to
// free.
bool underWine() {
  HMODULE nt = GetModuleHandleW(L"ntdll.dll");
  return nt && GetProcAddress(nt, "wine_get_version") != nullptr;
}

// A pixel program around one expression of the float4 p (the pixel position).
std::string pixel(const std::string& head, const std::string& expr) {
  // With an empty head and "abs(p)" the body is "return abs(p);". A scalar expression compiles
  // too, since HLSL spreads it over the four components of the result.
  return head + "\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  return " + expr +
         ";\n}\n";
}

// The head for probes that read a texture. Load uses no sampler, but shares the declarations with
// Sample and SampleLevel.
const char* const textures =
    "Texture2D<float4> tex : register(t0);\nSamplerState samp : register(s0);\n";

// One row of the table. The text is a complete program whose entry point must be called main, the
// name the test compiles; name serves the failure message alone.
struct probe {
  const char* name;
  std::string text;
  const char* profile;
  bool wine;  // whether Wine's compiler takes it
};

// Each row keeps to one construct as far as it can, so that a failure points at the construct and
// not at its surroundings. A new row has to be valid HLSL for its profile, because on Windows the
// wine flag is ignored and the row must compile. A row marked false is checked as strictly as one
// marked true: under Wine it fails as soon as the compiler starts to take the construct, and the
// flag is then to be turned.
std::vector<probe> probes() {
  return {
      {"ternary", pixel("", "p.x > 1 ? float4(1, 0, 0, 1) : float4(0, 1, 0, 1)"), "ps_4_0", false},
      {"exp", pixel("", "exp(p.xxxx)"), "ps_4_0", false},
      {"atan2", pixel("", "atan2(p.yyyy, p.xxxx)"), "ps_4_0", false},
      {"ddx", pixel("", "ddx(p.xxxx)"), "ps_4_0", false},
      {"fwidth", pixel("", "fwidth(p.xxxx)"), "ps_4_0", false},
      {"sign", pixel("", "sign(p.xxxx)"), "ps_4_0", false},
      {"step", pixel("", "step(0.5, p.xxxx)"), "ps_4_0", false},
      {"fmod", pixel("", "fmod(p.xxxx, 3)"), "ps_4_0", false},
      {"loop attribute",
       "float4 main(float4 p : SV_Position) : SV_Target {\n  float s = 0;\n  [loop] for (int i = "
       "0; i < 4; i++) s += p.x;\n  return s;\n}\n",
       "ps_4_0", false},
      {"SampleLevel", pixel(textures, "tex.SampleLevel(samp, p.xy, 0)"), "ps_4_0", false},
      {"exp2(p)", pixel("", "exp2(p)"), "ps_4_0", false},
      {"atan(p)", pixel("", "atan(p)"), "ps_4_0", false},
      {"sqrt(p)", pixel("", "sqrt(p)"), "ps_4_0", false},
      {"rsqrt(p)", pixel("", "rsqrt(p)"), "ps_4_0", false},
      {"pow(p, 2.4)", pixel("", "pow(p, 2.4)"), "ps_4_0", true},
      {"log2(p)", pixel("", "log2(p)"), "ps_4_0", false},
      {"log(p)", pixel("", "log(p)"), "ps_4_0", false},
      {"float(any(p > 1)) * p", pixel("", "float(any(p > 1)) * p"), "ps_4_0", false},
      {"float(all(p > 1)) * p", pixel("", "float(all(p > 1)) * p"), "ps_4_0", false},
      {"floor(p)", pixel("", "floor(p)"), "ps_4_0", true},
      {"ceil(p)", pixel("", "ceil(p)"), "ps_4_0", false},
      {"frac(p)", pixel("", "frac(p)"), "ps_4_0", false},
      {"round(p)", pixel("", "round(p)"), "ps_4_0", true},
      {"trunc(p)", pixel("", "trunc(p)"), "ps_4_0", false},
      {"abs(p)", pixel("", "abs(p)"), "ps_4_0", true},
      {"saturate(p)", pixel("", "saturate(p)"), "ps_4_0", true},
      {"lerp(p, p.yxzw, 0.5)", pixel("", "lerp(p, p.yxzw, 0.5)"), "ps_4_0", true},
      {"dot(p, p).xxxx", pixel("", "dot(p, p).xxxx"), "ps_4_0", true},
      {"length(p.xy).xxxx", pixel("", "length(p.xy).xxxx"), "ps_4_0", true},
      {"float4(cross(p.xyz, p.yzx), 1)", pixel("", "float4(cross(p.xyz, p.yzx), 1)"), "ps_4_0", true},
      {"min(p, 1)", pixel("", "min(p, 1)"), "ps_4_0", true},
      {"max(p, 2)", pixel("", "max(p, 2)"), "ps_4_0", true},
      {"clamp(p, 0, 1)", pixel("", "clamp(p, 0, 1)"), "ps_4_0", true},
      {"normalize(p)", pixel("", "normalize(p)"), "ps_4_0", true},
      {"sin(p)", pixel("", "sin(p)"), "ps_4_0", false},
      {"cos(p)", pixel("", "cos(p)"), "ps_4_0", false},
      {"distance(p, p.yxzw).xxxx", pixel("", "distance(p, p.yxzw).xxxx"), "ps_4_0", false},
      {"mad(p, p, p)", pixel("", "mad(p, p, p)"), "ps_4_0", false},
      {"rcp(p)", pixel("", "rcp(p)"), "ps_4_0", false},
      {"isnan(p.x) * p", pixel("", "isnan(p.x) * p"), "ps_4_0", false},
      {"asuint(p.x).xxxx", pixel("", "asuint(p.x).xxxx"), "ps_4_0", true},
      {"smoothstep(0, 1, p)", pixel("", "smoothstep(0, 1, p)"), "ps_4_0", false},
      {"max(abs(p), 0)", pixel("", "max(abs(p), 0)"), "ps_4_0", true},
      {"Sample", pixel(textures, "tex.Sample(samp, p.xy)"), "ps_4_0", true},
      {"Load", pixel(textures, "tex.Load(int3(p.xy, 0))"), "ps_4_0", true},
      {"constant buffer",
       pixel("cbuffer Globals : register(b0) { float2 viewport; float2 pad; };",
             "float4(p.xy / viewport, 0, 1)"),
       "ps_4_0", true},
      {"integer constants",
       pixel("struct P { int2 origin; int down; float sigma; };\ncbuffer C : register(b1) { int2 origin; int2 limit; int down; float sigma; };",
             "float4(min(int2(p.xy) * down + origin, limit), sigma, 1)"),
       "ps_4_0", true},
      {"loop with a constant bound",
       "float4 main(float4 p : SV_Position) : SV_Target {\n  float s = 0;\n  for (int i = 0; i "
       "< 4; i++) s += p.x * i;\n  return s;\n}\n",
       "ps_4_0", true},
      {"loop with a bound from a constant buffer",
       "cbuffer C : register(b1) { int radius; };\nfloat4 main(float4 p : SV_Position) : "
       "SV_Target {\n  float s = 0;\n  for (int o = -radius; o <= radius; o++) s += p.x + o;\n "
       " return s;\n}\n",
       "ps_4_0", true},
      {"an inline function",
       "inline float f(float v) { return v * 2; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  return f(p.x);\n}\n",
       "ps_4_0", false},
      {"a function declared first",
       "float f(float v);\nfloat f(float v) { return v * 2; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  return f(p.x);\n}\n",
       "ps_4_0", false},
      {"a statement macro",
       "#define TWICE(o, v) { float t_ = (v); o = t_ + t_; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  float r;\n  TWICE(r, p.x)\n  return r;\n}\n",
       "ps_4_0", true},
      {"a macro handing its parameters to a macro",
       "#define INNER(o, v) { o = (v) * 2; }\n#define OUTER(o, v) { float t_o; INNER(t_o, v) o = t_o + 1; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  float r;\n  OUTER(r, p.x)\n  return r;\n}\n",
       "ps_4_0", false},
      {"a macro parameter named as a semantic",
       "#define TWICE(o, RADII) { o = (RADII) * 2; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  float r;\n  TWICE(r, p.x)\n  return r;\n}\n",
       "ps_4_0", true},
      {"a macro over several lines",
       "#define TWICE(o, v) { \\\n  float t_ = (v); \\\n  o = t_ + t_; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  float r;\n  TWICE(r, p.x)\n  return r;\n}\n",
       "ps_4_0", true},
      {"logical operators", pixel("", "float(p.x > 1 && p.y > 1 || p.z > 2) * p"), "ps_4_0", true},
      {"GetDimensions", "Texture2D<float4> tex : register(t0);\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  uint w;\n  uint h;\n  tex.GetDimensions(w, h);\n  return float4(w, h, 0, 1);\n}\n", "ps_4_0", false},
      {"a swizzle written", "float4 main(float4 p : SV_Position) : SV_Target {\n  float4 t = p;\n  t.rgb = p.xxx;\n  return t;\n}\n", "ps_4_0", true},
      {"conditional text",
       "#define EFFECT\n#ifdef EFFECT\nstatic const float k = 2;\n#else\nstatic const float k = 3;\n#endif\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  return p * k;\n}\n",
       "ps_4_0", true},
      {"a local struct",
       "struct F { float2 s; float4 c; };\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  F f;\n  f.s = p.xy;\n  f.c = p;\n  return f.c * f.s.x;\n}\n",
       "ps_4_0", true},
      {"a while loop",
       "float4 main(float4 p : SV_Position) : SV_Target {\n  float s = p.x;\n  int i = 0;\n  while (i < 3) { s = s * 2; i = i + 1; }\n  return s;\n}\n",
       "ps_4_0", true},
      {"integer division and remainder", pixel("", "float(int(p.x) / 3 + int(p.y) % 1024) * p"), "ps_4_0", true},
      {"a vector comparison as floats", pixel("", "float4(p > 1) * p"), "ps_4_0", true},
      {"asfloat and asint", pixel("", "asfloat(asint(p.x) + 1).xxxx"), "ps_4_0", false},
      {"a break", "float4 main(float4 p : SV_Position) : SV_Target {\n  float s = 0;\n  for (int i = 0; i < 8; i++) { if (s > p.x) break; s = s + 1; }\n  return s;\n}\n", "ps_4_0", false},
      {"a function",
       "float f(float v) { return v * 2; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  return f(p.x);\n}\n",
       "ps_4_0", false},
      {"a function with an out parameter",
       "void f(float v, out float w) { w = v * 2; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  float w;\n  f(p.x, w);\n  return w;\n}\n",
       "ps_4_0", false},
      {"a function returning in a branch",
       "float f(float v) { if (v > 1) return v; return -v; }\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  return f(p.x);\n}\n",
       "ps_4_0", false},
      {"a branch",
       "float4 main(float4 p : SV_Position) : SV_Target {\n  float r = 0;\n  if (p.x > 1) r = 1; else r = 2;\n  return r;\n}\n",
       "ps_4_0", true},
      {"a static const array",
       "static const float w[3] = {1, 2, 3};\nfloat4 main(float4 p : SV_Position) : SV_Target {\n  return w[int(p.x) % 3];\n}\n",
       "ps_4_0", false},
      {"two outputs for dual-source blending",
       "struct O { float4 c : SV_Target0; float4 a : SV_Target1; };\nO main(float4 p : "
       "SV_Position) {\n  O o;\n  o.c = p;\n  o.a = p.wwww;\n  return o;\n}\n",
       "ps_4_0", true},
      {"vertex id and instance slots",
       "struct I { float4 rect : RECT; float4 params : PARAMS; };\nstruct V { float4 pos : "
       "SV_Position; nointerpolation float4 rect : RECT; };\nV main(uint v : SV_VertexID, I "
       "i) {\n  V o;\n  float2 c = float2(v & 1, v >> 1);\n  o.pos = float4(i.rect.xy + c * "
       "i.rect.zw, 0, 1);\n  o.rect = i.rect;\n  return o;\n}\n",
       "vs_4_0", true},
  };
}

TEST(Compile, ProbesOneConstructEach) {
  bool wine = underWine();
  for (const probe& p : probes()) {
    auto got = Compile(p.text, "main", p.profile);
    // Under Wine the row's own flag is the expectation: "floor(p)" must compile and "frac(p)" must
    // not. On Windows both must.
    bool want = wine ? p.wine : true;
    // EXPECT rather than ASSERT, so that one run reports all the rows that changed.
    EXPECT_EQ(got.has_value(), want)
        << p.name << (wine ? " under Wine" : "") << ": "
        << (got ? std::string("compiled") : got.error().Message());
  }
}

// The quad program as built in: its five programs, by both Wine's compiler and Windows'.
TEST(Compile, QuadProgram) {
  // An empty text means quad.hlsl was not found among the built-in files; stopping here gives a
  // clearer failure than the compiler's error would.
  ASSERT_FALSE(QuadText().empty());
  // Goes straight to the run-time path, since ShaderCode could answer with precompiled programs
  // and leave the compiler untried.
  auto code = CompiledShaderCode();
  ASSERT_TRUE(code) << code.error().Message();
  for (const auto* p : {&code->VS, &code->PS, &code->PassVS, &code->Down, &code->Blur}) {
    // Has to stop the test when it fails: the next check reads the first four bytes, which a
    // shorter program might not have.
    ASSERT_GT(p->size(), 32u);
    // Every program is DXBC.
    EXPECT_EQ(std::string(p->begin(), p->begin() + 4), "DXBC");
  }
}

#ifdef VEXO_PRECOMPILED_SHADERS
// Follows the same macro as the trusted constant in compile_windows.cpp, which is out of reach
// here in an unnamed namespace. The two conditions must change together.
constexpr bool testBuild = true;
#else
constexpr bool testBuild = false;
#endif

const char* const stale =
    "precompiled programs are stale: run tools/precompile-shaders/generate.sh and commit "
    "the programs folders it writes";

// The built-in programs were compiled from the texts built in, the quad text's and each shipped
// effect's complete one; a changed text needs them made again.
TEST(Precompiled, ProgramsAreCurrent) {
  // Reads BuiltPrograms and not RecordedSum, which is empty in builds that do not trust the
  // programs; this way staleness shows in those builds too. Without the programs folder the sum is
  // empty and the test fails with the same message.
  const Precompiled& p = BuiltPrograms();
  EXPECT_EQ(p.Sum, SourceSum(QuadText())) << stale;
  for (std::string_view code : {p.VS, p.PS, p.PassVS, p.Down, p.Blur}) {
    EXPECT_TRUE(code.starts_with("DXBC")) << stale;
  }
  for (const auto& fx : {glass::glassEffect(), glass::blurEffect()}) {
    // Found by the effect's name. The carried HLSL.Sum would not do here, because it is empty in
    // builds without trust.
    glass::builtProgram b = glass::precompiled(fx->Name);
    // The digest covers the complete text, so an edit to the quad text or the effect template
    // makes the effects' programs stale as well as one to the effect's own code.
    EXPECT_EQ(b.Sum, SourceSum(EffectSource(fx->HLSL.Source))) << "the " << fx->Name << " effect: " << stale;
    EXPECT_TRUE(b.Code.starts_with("DXBC")) << fx->Name << ": " << stale;
  }
}

// Programs compiled under Wine are trusted by test builds only, until they have run on Windows:
// every other build records no digest, for the programs nor for the effects. Stale ones (see
// above) are never used.
TEST(Precompiled, TrustedByTestBuildsOnly) {
  // Repeats the rule of compile_windows.cpp, so that a change to one side alone fails the test.
  constexpr bool trusted = testBuild || scene::WineProgramsVerified;
  EXPECT_EQ(RecordedSum(), trusted ? BuiltPrograms().Sum : "");
  auto code = ShaderCode();
  ASSERT_TRUE(code) << code.error().Message();
  // Stale programs are no failure here, as ProgramsAreCurrent reports them. ShaderCode must then
  // fall back to compiling, which the next check expects as Precompiled being false.
  bool current = BuiltPrograms().Sum == SourceSum(QuadText());
  EXPECT_EQ(code->Precompiled, trusted && current);
  if (code->Precompiled) {
    // Compares the bytes themselves, to show that the flag goes with the stored program and not
    // with a freshly compiled one.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(code->PS.data()), code->PS.size()),
              BuiltPrograms().PS);
  }
  for (const auto& fx : {glass::glassEffect(), glass::blurEffect()}) {
    glass::builtProgram b = glass::precompiled(fx->Name);
    // Both halves of what an effect carries depend on trust: with it the recorded sum and a
    // program, without it an empty sum and no program.
    EXPECT_EQ(fx->HLSL.Sum, trusted ? b.Sum : "") << fx->Name;
    EXPECT_EQ(fx->HLSL.Compiled.empty(), !trusted) << fx->Name;
    // Now about this effect's text and no longer the quad program's. A trusted but stale program
    // is still carried, yet UsesCarriedProgram must refuse it.
    current = b.Sum == SourceSum(EffectSource(fx->HLSL.Source));
    EXPECT_EQ(UsesCarriedProgram(*fx), trusted && current) << fx->Name;
  }
}

// Which programs the renderer gets: the precompiled ones only when their digest is the text's
// and compilation is not forced; then they need no compiler.
TEST(Precompiled, UsedOnlyUnderTheTextsDigest) {
  std::string text(QuadText());
  std::string crlf;
  // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The row that uses it holds only if
  // SourceSum gives both forms the same digest, so that a checkout with other line ends does not
  // make the programs stale.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // One added space is enough to make another text. These strings must outlive the loop, since the
  // rows and the installed Precompiled hold views of them.
  const std::string sum = SourceSum(text), crlfSum = SourceSum(crlf), other = SourceSum(text + " ");
  // The inputs of one ShaderCode call and which programs it should give. A row with hide set and
  // precompiled unset expects an error.
  struct row {
    const char* name;
    std::string_view sum;
    bool force, hide;
    bool precompiled;  // else compiled, or an error when hidden
  };
  for (const row& r : {
           row{"the text's digest", sum, false, false, true},
           row{"recorded from the text with CR LF line ends", crlfSum, false, false, true},
           row{"with no compiler", sum, false, true, true},
           row{"the digest of another text", other, false, false, false},
           row{"no digest", "", false, false, false},
           row{"forced", sum, true, false, false},
           row{"forced with no compiler", sum, true, true, false},
       }) {
    ReplacePrecompiled(Precompiled{r.sum, "fake vs", "fake ps", "fake passvs", "fake down", "fake blur"});
    ForceCompile(r.force);
    HideCompiler(r.hide);
    auto code = ShaderCode();
    // The switches are process-wide and a failed ASSERT leaves the test at once, so they are put
    // back before anything is checked. Otherwise one failing row would spoil the tests after it.
    ForceCompile(false);
    HideCompiler(false);
    ReplacePrecompiled(std::nullopt);
    // Earlier rows have compiled the quad program by now, yet "forced with no compiler" must still
    // fail: CompiledShaderCode passes over its kept copy while either switch is on. "With no
    // compiler" does not come here, because a matching digest needs no compiler.
    if (r.hide && !r.precompiled) {
      ASSERT_FALSE(code) << r.name;
      EXPECT_TRUE(code.error().Message().starts_with("d3d11: no shader compiler: ")) << code.error().Message();
      continue;
    }
    ASSERT_TRUE(code) << r.name << ": " << code.error().Message();
    EXPECT_EQ(code->Precompiled, r.precompiled) << r.name;
    std::string ps(code->PS.begin(), code->PS.end());
    EXPECT_EQ(ps.starts_with("DXBC"), !r.precompiled) << r.name;
    if (r.precompiled) {
      EXPECT_EQ(ps, "fake ps") << r.name;
    }
  }
}

TEST(Compile, ErrorsNameTheEntryPoint) {
  // The name is declared nowhere, so the compiler itself refuses the text. Only our prefix is
  // compared, as the rest is the compiler's own wording.
  auto got = Compile("float4 main() : SV_Target { return undefinedThing; }", "main", "ps_4_0");
  ASSERT_FALSE(got);
  // Searching backwards from position 0 can match at the very start alone, which makes this a test
  // of the prefix.
  EXPECT_EQ(got.error().Message().rfind("d3d11: cannot compile the main shader: ", 0), 0u)
      << got.error().Message();
  // The text is valid this time and the entry point is missing from it, so the error has to name
  // what was asked for and not what the text contains.
  auto missing = Compile("float4 main() : SV_Target { return 1; }", "nothere", "ps_4_0");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Message().find("the nothere shader"), std::string::npos);
}

}  // namespace
}  // namespace vexo::gpu::d3d11
