# Compiles an effect's complete pixel program (the quad text with EFFECT defined, the effect
# template's head, the effect's code, the template's tail) as HLSL to SPIR-V with glslang, and
# fails on an error. Run as a script:
#   cmake -DGLSLANG=… -DQUAD=… -DTEMPLATE=… -DEFFECT=… -DOUT=… -P effect_lint.cmake
file(READ ${QUAD} quad)
file(READ ${TEMPLATE} template)
file(READ ${EFFECT} code)
set(separator "\n// effect\n")
string(FIND "${template}" "${separator}" at)
if(at LESS 0)
  message(FATAL_ERROR "${TEMPLATE}: no line \"// effect\" splits the template")
endif()
string(SUBSTRING "${template}" 0 ${at} head)
string(LENGTH "${separator}" n)
math(EXPR from "${at} + ${n}")
string(SUBSTRING "${template}" ${from} -1 tail)
file(WRITE ${OUT}.hlsl "#define EFFECT\n${quad}\n${head}\n${code}\n${tail}")
execute_process(
  COMMAND ${GLSLANG} -D -V --quiet -S frag -e effectps -o ${OUT}.spv ${OUT}.hlsl
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EFFECT}: glslang refuses the effect's program:\n${out}${err}")
endif()
file(REMOVE ${OUT}.spv ${OUT}.hlsl)
file(WRITE ${OUT} "ok\n")
