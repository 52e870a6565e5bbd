# Compiles the quad program's text as HLSL to SPIR-V with glslang, once per entry point, and
# fails on the first error. Run as a script: cmake -DGLSLANG=… -DSOURCE=… -DOUT=… -P lint.cmake
foreach(pair vs:vert ps:frag passvs:vert downps:frag blurps:frag)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 entry)
  list(GET parts 1 stage)
  execute_process(
    COMMAND ${GLSLANG} -D -V --quiet -S ${stage} -e ${entry} -o ${OUT}.${entry}.spv ${SOURCE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quad.hlsl: glslang refuses the ${entry} program:\n${out}${err}")
  endif()
  file(REMOVE ${OUT}.${entry}.spv)
endforeach()
file(WRITE ${OUT} "ok\n")
