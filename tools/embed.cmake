# Builds a folder of files into the program: the files of DIR matching PATTERN become one C++
# source that defines SYMBOL, an array of (file name, bytes) pairs in name order, and
# SYMBOL + "Count", in namespace NS. Run as a script at build time, so the build needs nothing
# but CMake and the committed files.
#
# From a package's CMakeLists.txt:
#   include(${PROJECT_SOURCE_DIR}/tools/embed.cmake)
#   vexo_embed(<target> <namespace> <symbol> <dir> <pattern>)

function(vexo_embed target ns symbol dir pattern)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/${pattern})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNS=${ns} -DSYMBOL=${symbol} -DDIR=${dir}
            -DPATTERN=${pattern} -P ${PROJECT_SOURCE_DIR}/tools/embed.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/tools/embed.cmake
    COMMENT "Embedding ${pattern} of ${dir}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB files RELATIVE ${DIR} ${DIR}/${PATTERN})
  list(SORT files)
  set(body "")
  set(entries "")
  set(i 0)
  foreach(name ${files})
    file(READ ${DIR}/${name} hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    # Every byte escaped: exact bytes, and no escape runs into the next character.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    # Lines of 32 bytes.
    string(REPEAT "\\\\x.." 32 line)
    string(REGEX REPLACE "(${line})"
           "\\1\"\n    \"" escaped "${escaped}")
    string(APPEND body "constexpr char ${SYMBOL}${i}[] =\n    \"${escaped}\";\n")
    string(APPEND entries "    {\"${name}\", std::string_view(${SYMBOL}${i}, ${size})},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  file(WRITE ${OUT}.new
    "// Generated at build time by tools/embed.cmake from the files ${PATTERN} of a folder; do not edit.\n"
    "#include <cstddef>\n#include <string_view>\n#include <utility>\n\n"
    "namespace ${NS} {\nnamespace {\n\n${body}\n}  // namespace\n\n"
    "extern constinit const std::pair<std::string_view, std::string_view> ${SYMBOL}[] = {\n${entries}};\n"
    "extern constinit const size_t ${SYMBOL}Count = ${i};\n\n}  // namespace ${NS}\n")
  file(RENAME ${OUT}.new ${OUT})
endif()
