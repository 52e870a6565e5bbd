// Compiles the Direct3D renderer's five programs and the glass package's effect programs with
// the run-time compiler, as the renderer would, and writes each program (name.dxbc) and the
// SourceSum of the text it was compiled from (name.sum) into the packages' program folders,
// which their builds embed. Run under Wine by generate.sh.
// Usage: precompile_shaders.exe <d3d11 folder> <glass folder>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/d3d11/compile.h"
#include "vexo/plugins/glass/glass.h"

namespace {

using namespace vexo;

bool write(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "precompile-shaders: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool written(const std::string& dir, const std::string& name, const std::vector<uint8_t>& code) {
  return write(dir + "/" + name + ".dxbc",
               std::string_view(reinterpret_cast<const char*>(code.data()), code.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: precompile_shaders <d3d11 folder> <glass folder>\n");
    return 2;
  }
  const std::string d3d11 = argv[1], glassDir = argv[2];
  for (const auto& [entry, profile] : {std::pair{"vs", "vs_4_0"}, std::pair{"ps", "ps_4_0"},
                                       std::pair{"passvs", "vs_4_0"}, std::pair{"downps", "ps_4_0"},
                                       std::pair{"blurps", "ps_4_0"}}) {
    auto code = gpu::d3d11::Compile(gpu::d3d11::QuadText(), entry, profile);
    if (!code) {
      std::fprintf(stderr, "precompile-shaders: %s\n", code.error().Message().c_str());
      return 1;
    }
    if (!written(d3d11, entry, *code)) return 1;
  }
  if (!write(d3d11 + "/quad.sum", gpu::SourceSum(gpu::d3d11::QuadText()) + "\n")) return 1;

  for (const auto& [name, fx] :
       {std::pair{"glass", glass::glassEffect()}, std::pair{"blur", glass::blurEffect()}}) {
    auto code = gpu::d3d11::CompileEffect(fx->HLSL.Source);
    if (!code) {
      std::fprintf(stderr, "precompile-shaders: the effect %s: %s\n", name,
                   code.error().Message().c_str());
      return 1;
    }
    std::string sum = gpu::SourceSum(gpu::d3d11::EffectSource(fx->HLSL.Source));
    if (!written(glassDir, name, *code) || !write(glassDir + "/" + name + ".sum", sum + "\n")) {
      return 1;
    }
  }
  return 0;
}
