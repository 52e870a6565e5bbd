# Compiles the quad program's text as HLSL to SPIR-V with glslang, once per entry point, and
# writes the programs as one C++ source (arrays of 32-bit words in namespace vexo::gpu::vulkan)
# for the Vulkan harness. The text stays as Direct3D reads it: its registers keep their numbers,
# shifted per kind into one descriptor set (buffers b<n> at binding n, textures t<n> at 16 + n,
# samplers s<n> at 32 + n), and constant buffers keep HLSL's packing.
# OPTIONS holds those switches, as one string.
# Run as a script: cmake -DGLSLANG=… -DSOURCE=… -DOUT=… -DOPTIONS=… -P spirv.cmake
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
set(body "// Made by spirv.cmake from quad.hlsl; do not edit.\n")
string(APPEND body "#include <cstdint>\n#include <span>\n")
string(APPEND body "namespace vexo::gpu::vulkan {\n")
foreach(pair vs:vert ps:frag passvs:vert downps:frag blurps:frag)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 entry)
  list(GET parts 1 stage)
  execute_process(
    COMMAND ${GLSLANG} -D -V --quiet -S ${stage} -e ${entry} ${options} -o ${OUT}.${entry}.spv
            ${SOURCE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quad.hlsl: glslang refuses the ${entry} program:\n${out}${err}")
  endif()
  file(READ ${OUT}.${entry}.spv hex HEX)
  file(REMOVE ${OUT}.${entry}.spv)
  # Little-endian words: the file's byte order, which glslang writes as the host's.
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u," words "${hex}")
  string(APPEND body "extern const uint32_t ${entry}Words[] = {${words}};\n")
  string(APPEND body "extern const std::span<const uint32_t> ${entry}Code(${entry}Words);\n")
endforeach()
string(APPEND body "}  // namespace vexo::gpu::vulkan\n")
file(WRITE ${OUT}.tmp "${body}")
file(RENAME ${OUT}.tmp ${OUT})
