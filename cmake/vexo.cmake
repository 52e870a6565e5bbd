# Shared build rules: compiler flags, outside libraries and the one-folder-one-package rule.

set(VEXO_WINDOWS ${WIN32})
# Clang takes a precompiled header through -include, as gcc does (its driver finds the .pch
# beside the header): CMake's -Xclang -include -Xclang <absolute path> is an argument the compiler
# cache cannot make relative, so every user of the header missed the cache in a new clone.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()
# The libraries' shared precompiled header pays where its headers weigh: clang reads only what a
# file uses, and the Windows build's fmt is header-only (8-9 % less CPU over five library
# batches). With g++ natively it cost as much as it saved (+1 % over six, +9-12 % on the heaviest).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR VEXO_WINDOWS)
  set(VEXO_LIB_PCH ON)
else()
  set(VEXO_LIB_PCH OFF)
endif()
# At file scope: the module keeps variables that its discovery step reads later.
include(GoogleTest)

# Test files took nine tenths of the compile time, and -Og compiles them in about half the time of
# -O2; the code under test stays optimised. The shared precompiled header is built the same way,
# as it must be to serve them. Nor do test files need line tables (a failure names its file and
# line itself), which took 15 % of their compile time; the code under test keeps its own, and the
# sanitizers' reports theirs.
if(VEXO_SANITIZE_THREAD)
  set(VEXO_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo>:-Og>)
else()
  set(VEXO_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo>:-Og$<SEMICOLON>-g0>)
endif()

# Natively the libraries serve only the tests (the program people run is the Windows build's, and
# the benchmarks build their own at -O2): -O1 compiled them in four fifths of the time (779 ->
# 625 s over 86 batches). At -O1 gcc warns of two values that may be used uninitialized which
# are not (a shared pointer moved out of an optional, a side read only when it was set); the
# Windows build compiles the same code at -O2 with the warning on.
if(VEXO_WINDOWS)
  set(VEXO_LIB_OPTIMIZE)
else()
  set(VEXO_LIB_OPTIMIZE $<$<CONFIG:RelWithDebInfo>:-O1$<SEMICOLON>-Wno-maybe-uninitialized>)
endif()
# Wholly unoptimised, the sanitized build compiled in half the time (1,089 -> 500 s over its 138
# units), but its tests and the test command's fuzzing ran four times as long (17 -> 58 s on two
# cores; the fuzz targets 35 -> 166 s summed). Their time goes into the packages below, which keep
# -O1; the rest (the UI, the application), which a few fuzz targets only pass through, builds at
# -O0: 664 s of compiling, and the tests and fuzzing as before.
set(VEXO_SANITIZE_OPTIMIZED vexo_base vexo_transfer vexo_i18n vexo_internal_langtag
  vexo_internal_segment vexo_internal_text vexo_internal_vec vexo_internal_raster
  vexo_internal_svg vexo_internal_gpu vexo_internal_regex vexo_internal_html vexo_internal_texmath
  vexo_internal_mermaid vexo_ui_markdown_parser plenith_doc)

function(vexo_setup_dependencies)
  add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -ffp-contract=off)
  # Line tables are all that test failures and sanitizer reports need; full debug information
  # made objects and links several times larger.
  foreach(lang C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      string(REPLACE "-g" "-g1" flags "${CMAKE_${lang}_FLAGS_${config}}")
      set(CMAKE_${lang}_FLAGS_${config} "${flags}" PARENT_SCOPE)
    endforeach()
  endforeach()
  # GCC's generic tuning clears and copies a record of 33 bytes to 8 KiB with rep stos or rep
  # movs, whose start costs more than the few lines written: a frame makes such records (scene
  # operations, layout records) by the hundred. Vector stores up to 256 bytes, the C library's
  # routines beyond.
  if(CMAKE_C_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
     AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    add_compile_options(-mmemset-strategy=vector_loop:256:noalign,libcall:-1:noalign
                        -mmemcpy-strategy=vector_loop:256:noalign,libcall:-1:noalign)
  endif()
  # libstdc++ 12's stable sort calls its own deprecated get_temporary_buffer, which clang reports
  # at every sort of ours; the g++ builds still warn of deprecated calls.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-Wno-deprecated-declarations)
  endif()
  # -pthread everywhere, as some outside libraries' flags (glib's, librsvg's, RE2's) add it: a
  # precompiled header is refused in a file whose _REENTRANT differs from its own.
  if(NOT VEXO_WINDOWS)
    add_compile_options(-pthread)
  endif()
  # LLD links natively in a third of the time of the default linker (29 -> 9 s for the 67
  # programs), and a run whose objects all come from the compiler cache still links every one.
  # Not for mingw: it took as long as its own linker there (101 and 100 s for 71 programs), and
  # ordered the test registrations of a binary otherwise.
  if(NOT VEXO_WINDOWS)
    add_link_options(-fuse-ld=lld)
  endif()
  # No absolute path of this clone in objects or in __FILE__: cached objects serve every clone.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
  if(VEXO_WINDOWS)
    add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
    # Without a futex the library's semaphores wait through its atomic-wait pool, which can
    # miss a wake-up: a stop callback ending while a stop request runs it then hangs for
    # ever (a watcher closed right after it started did). The thread library's own
    # semaphores do not.
    add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)
    # One self-contained executable: Wine and users need no mingw runtime DLLs.
    add_link_options(-static -static-libgcc -static-libstdc++)
  endif()
  # Every sanitizer report ends the run: a report that let the run go on would pass unseen.
  # The sanitized tests and the fuzzers share one clang build: the same objects serve both, and
  # the coverage hooks cost the tests little. -O1, as fuzzing builds usually are, but for the
  # libraries that VEXO_SANITIZE_OPTIMIZED leaves out; -O2 doubled the compile time. g++ leaves
  # float-cast-overflow out of undefined: NaN or huge values converted to integers.
  if(VEXO_SANITIZE OR VEXO_FUZZ)
    set(sanitizers address,undefined,float-cast-overflow)
    set(instrument ${sanitizers})
    if(VEXO_FUZZ)
      set(instrument fuzzer-no-link,${sanitizers})
    endif()
    add_compile_options(-O1 -fsanitize=${instrument} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${sanitizers})
  endif()
  if(VEXO_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  endif()

  # Header-only libraries that the cross compiler reaches through a folder of links, so that it
  # never sees the host's other headers.
  set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${host_headers})
  foreach(dir fmt rapidjson)
    if(NOT EXISTS ${host_headers}/${dir})
      file(CREATE_LINK /usr/include/${dir} ${host_headers}/${dir} SYMBOLIC)
    endif()
  endforeach()

  add_library(vexo_rapidjson INTERFACE)
  target_include_directories(vexo_rapidjson SYSTEM INTERFACE ${host_headers})
  add_library(vexo::rapidjson ALIAS vexo_rapidjson)

  if(VEXO_WINDOWS)
    add_library(vexo_fmt INTERFACE)
    target_include_directories(vexo_fmt SYSTEM INTERFACE ${host_headers})
    target_compile_definitions(vexo_fmt INTERFACE FMT_HEADER_ONLY)
    add_library(vexo::fmt ALIAS vexo_fmt)
  else()
    find_package(fmt REQUIRED)
    add_library(vexo::fmt ALIAS fmt::fmt)
  endif()

  find_package(ZLIB REQUIRED)
  find_package(Threads REQUIRED)

  # The libraries' precompiled header: the standard headers and fmt made up nine tenths of the
  # lines of a batch, and each build compiles every library.
  if(VEXO_LIB_PCH)
    file(WRITE ${CMAKE_BINARY_DIR}/lib_pch.cpp "")
    set(headers
      <fmt/format.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <deque>
      <expected> <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <set> <span>
      <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <variant> <vector>)
    set(pchs vexo_lib_pch)
    # A header made at -O1 is refused by a file compiled at -O0: the unoptimised sanitized
    # libraries get their own.
    if(VEXO_SANITIZE OR VEXO_FUZZ)
      list(APPEND pchs vexo_lib_pch_O0)
    endif()
    foreach(pch ${pchs})
      add_library(${pch} OBJECT ${CMAKE_BINARY_DIR}/lib_pch.cpp)
      target_link_libraries(${pch} PRIVATE vexo::fmt)
      target_precompile_headers(${pch} PRIVATE ${headers})
      vexo_pch_checksum(${pch})
    endforeach()
    if(VEXO_SANITIZE OR VEXO_FUZZ)
      target_compile_options(vexo_lib_pch_O0 PRIVATE -O0)
    endif()
  endif()

  if(VEXO_TESTS)
    if(VEXO_WINDOWS)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
      add_library(vexo_gtest INTERFACE)
      target_link_libraries(vexo_gtest INTERFACE gtest gmock gtest_main)
    else()
      find_package(GTest REQUIRED)
      add_library(vexo_gtest INTERFACE)
      target_link_libraries(vexo_gtest INTERFACE GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    add_library(vexo::gtest ALIAS vexo_gtest)

    # One precompiled header of GoogleTest, fmt and the standard library for every test binary:
    # parsing them took most of the compile time of a test file.
    file(WRITE ${CMAKE_BINARY_DIR}/test_pch.cpp "")
    add_library(vexo_test_pch OBJECT ${CMAKE_BINARY_DIR}/test_pch.cpp)
    target_link_libraries(vexo_test_pch PRIVATE vexo::gtest vexo::fmt)
    target_compile_options(vexo_test_pch PRIVATE ${VEXO_TEST_OPTIMIZE})
    target_precompile_headers(vexo_test_pch PRIVATE
      <gtest/gtest.h> <fmt/format.h> <algorithm> <atomic> <chrono> <cmath> <cstdint> <expected>
      <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <set> <string>
      <string_view> <thread> <unordered_map> <vector>)
    vexo_pch_checksum(vexo_test_pch)
  endif()
endfunction()

# The compiler cache hashes a precompiled header for every file that uses it: gcc's is 100 MB,
# and clang's holds the absolute paths of the build folder and the times of its files. Each header
# gets a checksum of what it is made from, which the cache hashes instead (tools/pch-sum.sh).
function(vexo_pch_checksum target)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "bash;${PROJECT_SOURCE_DIR}/tools/pch-sum.sh;${PROJECT_SOURCE_DIR};${CMAKE_BINARY_DIR};${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# The Windows build compiles only the tests that can fail differently there; the portable
# packages' suites already run natively. A package's whole suite runs under Wine when the package
# has Windows code (a *_windows file, a Windows header or a _WIN32 branch) or an engine contract
# suite (*contract_test.cpp); every other package runs one test file as a smoke test: the one
# named after its folder, else its first, or the file its WINDOWS_SMOKE names (with the test
# files that hold shared helpers and no tests), in a program shared with other packages' smoke files.
# -DVEXO_WINDOWS_ALL_TESTS=ON builds and runs every suite.
option(VEXO_WINDOWS_ALL_TESTS "Windows build: build and run every package's whole test suite" OFF)
function(vexo_windows_tests out folder smoke)
  set(tests ${ARGN})
  file(GLOB files ${folder}/*.cpp ${folder}/*.h)
  set(whole ${VEXO_WINDOWS_ALL_TESTS})
  foreach(f ${files})
    if(whole)
      break()
    endif()
    if(f MATCHES "(_windows(_test)?\\.(cpp|h)|contract_test\\.cpp)$")
      set(whole ON)
    else()
      file(STRINGS ${f} hits REGEX "_WIN32|#include <windows\\.h>" LIMIT_COUNT 1)
      if(hits)
        set(whole ON)
      endif()
    endif()
  endforeach()
  if(whole)
    set(${out} ${tests} PARENT_SCOPE)
    set(vexo_windows_suite whole PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${folder} NAME)
  if(smoke)
    set(pick ${folder}/${smoke})
  elseif(${folder}/${name}_test.cpp IN_LIST tests)
    set(pick ${folder}/${name}_test.cpp)
  else()
    list(SORT tests)
    list(GET tests 0 pick)
  endif()
  # Test files that define no tests hold helpers that the others share: they come along.
  foreach(t ${tests})
    file(STRINGS ${t} cases REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(" LIMIT_COUNT 1)
    if(NOT cases AND NOT t STREQUAL pick)
      list(APPEND pick ${t})
    endif()
  endforeach()
  set(${out} ${pick} PARENT_SCOPE)
  set(vexo_windows_suite smoke PARENT_SCOPE)
endfunction()

# Files compiled in batches of <size>, each batch one translation unit that includes its files by
# their path in the tree (a name two files of a batch share is a compile error, fixed by naming).
# CMake's own unity builds name the files by absolute path, so a batch's text differed in every
# clone, and the compiler cache, which hashes that text first, could serve a new clone only after
# running the preprocessor on every batch.
function(vexo_batches out target size)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.batches)
  # Files of the Windows back end share batches only with each other: the macros of windows.h
  # (IN, OUT, ERROR...) broke portable files that came after them in a batch.
  set(portable ${ARGN})
  list(FILTER portable EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  set(windows ${ARGN})
  list(FILTER windows INCLUDE REGEX "_windows(_test)?\\.cpp$")
  set(batches)
  foreach(group portable windows)
    set(text)
    set(count 0)
    list(LENGTH ${group} left)
    foreach(f ${${group}})
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${f})
      string(APPEND text "#include \"${path}\"\n")
      math(EXPR count "${count} + 1")
      math(EXPR left "${left} - 1")
      if(count EQUAL size OR left EQUAL 0)
        list(LENGTH batches n)
        set(batch ${dir}/batch_${n}.cpp)
        # Rewritten only when it changes, so that a new configure rebuilds nothing.
        file(CONFIGURE OUTPUT ${batch} CONTENT "// generated by cmake/vexo.cmake\n${text}" @ONLY)
        list(APPEND batches ${batch})
        set(text)
        set(count 0)
      endif()
    endforeach()
  endforeach()
  # Batches left from a time the target had more files would only mislead.
  list(LENGTH batches n)
  file(GLOB old ${dir}/batch_*.cpp)
  foreach(f ${old})
    if(f MATCHES "batch_([0-9]+)\\.cpp$" AND CMAKE_MATCH_1 GREATER_EQUAL n)
      file(REMOVE ${f})
    endif()
  endforeach()
  # Linked last batch first, as CMake's unity builds were: static initialisation, and with it the
  # order of the tests in a binary that runs whole, stays as it was (in the first order, the
  # clipboard suite under Wine met text that a menu test had left on the clipboard).
  list(REVERSE batches)
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# vexo_package(<target> [DEPS <targets>...] [TEST_DEPS <targets>...] [TEST_LAUNCHER <command>...]
#              [WINDOWS_SMOKE <file_test.cpp>] [PART_OF <library>] [WHOLE])
# Builds the folder's sources into one static library and its *_test.cpp files into one test
# binary whose tests are named after the folder, so `ctest -R '^vexo/base/'` runs one package.
# A package split by concern is one static library made WHOLE of its parts' objects: each part
# (PART_OF the whole) compiles its folder into an object library and links its tests against the
# whole, so that calls between the parts need no order on the link line.
# Files ending in _windows or _posix (before _test) are built only on that platform. A test
# launcher runs the Windows test binary (it may, for example, start a display first). The Windows
# build compiles the tests that vexo_windows_tests picks.
function(vexo_package target)
  cmake_parse_arguments(P "WHOLE" "WINDOWS_SMOKE;PART_OF" "DEPS;TEST_DEPS;TEST_LAUNCHER" ${ARGN})
  if(P_WHOLE)
    add_library(${target} STATIC)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${P_DEPS} vexo::fmt)
    set_property(TARGET ${target} PROPERTY vexo_part_deps ${P_DEPS})
    return()
  endif()
  if(P_PART_OF)
    # A part compiles against what the whole links.
    get_target_property(whole_deps ${P_PART_OF} vexo_part_deps)
    list(PREPEND P_DEPS ${whole_deps})
  endif()
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(VEXO_WINDOWS)
    list(FILTER all EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER all EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(tests ${all})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  set(srcs ${all})
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")

  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(srcs)
    # In batches too: each build (native, sanitizers, Windows, fuzzing) compiles every library
    # again, and most of a file's time went into the headers it shares with its neighbours.
    # Sixteen to a batch, where test files keep eight: natively, without a precompiled header,
    # vexo/ui/engine/internal.h alone takes 3.8 s to parse, a third of a batch of eight of that
    # package.
    vexo_batches(batches ${target} 16 ${srcs})
    if(P_PART_OF)
      add_library(${target} OBJECT ${batches})
      target_sources(${P_PART_OF} PRIVATE $<TARGET_OBJECTS:${target}>)
    else()
      add_library(${target} STATIC ${batches})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    # fmt for every library: the shared precompiled header holds it, and its definitions must match.
    target_link_libraries(${target} PUBLIC ${P_DEPS} vexo::fmt)
    target_compile_options(${target} PRIVATE ${VEXO_LIB_OPTIMIZE})
    set(pch vexo_lib_pch)
    if((VEXO_SANITIZE OR VEXO_FUZZ) AND NOT target IN_LIST VEXO_SANITIZE_OPTIMIZED)
      target_compile_options(${target} PRIVATE -O0)
      set(pch vexo_lib_pch_O0)
    endif()
    if(VEXO_LIB_PCH)
      target_precompile_headers(${target} REUSE_FROM ${pch})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${P_DEPS})
  endif()

  if(VEXO_WINDOWS AND tests)
    vexo_windows_tests(tests ${CMAKE_CURRENT_SOURCE_DIR} "${P_WINDOWS_SMOKE}" ${tests})
    # Smoke files go into programs shared by the packages (vexo_windows_smoke_tests): one per
    # package cost a link and a start of Wine each, and its own parse of the shared headers.
    if(VEXO_TESTS AND vexo_windows_suite STREQUAL "smoke" AND NOT P_TEST_LAUNCHER)
      # The application's packages apart: their catalogs, linked in, add languages that the
      # toolkit's tests do not expect.
      if(rel MATCHES "^internal/")
        set(group app)
      else()
        set(group vexo)
      endif()
      set_property(GLOBAL APPEND PROPERTY vexo_smoke_files_${group} ${tests})
      if(P_PART_OF)
        set_property(GLOBAL APPEND PROPERTY vexo_smoke_libs_${group} ${P_PART_OF} ${P_TEST_DEPS})
      else()
        set_property(GLOBAL APPEND PROPERTY vexo_smoke_libs_${group} ${target} ${P_TEST_DEPS})
      endif()
      set(tests)
    endif()
  endif()
  if(VEXO_TESTS AND tests)
    # Test files in batches of sixteen, as library sources: most of a test file's compile time
    # went into the package headers each one parsed again.
    if(P_PART_OF)
      vexo_test_binary(${target}_test 16 "${P_PART_OF};${P_TEST_DEPS}" ${tests})
    else()
      vexo_test_binary(${target}_test 16 "${target};${P_TEST_DEPS}" ${tests})
    endif()
    if(VEXO_WINDOWS)
      vexo_windows_test(${rel} ${target}_test windows-${vexo_windows_suite} ${P_TEST_LAUNCHER})
    else()
      gtest_discover_tests(${target}_test TEST_PREFIX "${rel}/" DISCOVERY_MODE PRE_TEST
        PROPERTIES ${VEXO_TEST_PROPERTIES})
    endif()
  endif()
endfunction()

# vexo_test_binary(<target> <batch size> <libraries> <test files>...): a test program of GoogleTest.
function(vexo_test_binary target size libs)
  vexo_batches(batches ${target} ${size} ${ARGN})
  add_executable(${target} ${batches})
  # fmt too: the shared precompiled header holds it, and its definitions must match.
  target_link_libraries(${target} PRIVATE ${libs} vexo::gtest vexo::fmt)
  target_compile_options(${target} PRIVATE ${VEXO_TEST_OPTIMIZE})
  target_precompile_headers(${target} REUSE_FROM vexo_test_pch)
  if(VEXO_WINDOWS)
    # The linker copied the libraries' line tables into every test binary: without them a link
    # takes about half the time (5.6 -> 3.2 s for the largest) and writes a fifth of the bytes.
    # A failure still names its file and line; the program keeps its line tables.
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# vexo_windows_test(<name> <target> <label> [<launcher>...]): runs a Windows test program under
# Wine, whole: one process per test would cost seconds each.
function(vexo_windows_test name target label)
  if(ARGN)
    add_test(NAME ${name} COMMAND ${ARGN} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}>)
  else()
    add_test(NAME ${name} COMMAND ${target})
  endif()
  # Under Wine the host's root is drive Z:.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "WINEDEBUG=-all;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;VEXO_SOURCE_DIR=Z:${PROJECT_SOURCE_DIR}")
  # The tests share one prefix, whose fonts look like a Windows installation's, and one Wine
  # server started before them and stopped after them: servers started by tests running in
  # parallel raced each other.
  get_property(wine_server GLOBAL PROPERTY vexo_wine_server)
  if(NOT wine_server)
    set_property(GLOBAL PROPERTY vexo_wine_server ON)
    add_test(NAME wine-server-start COMMAND bash ${PROJECT_SOURCE_DIR}/tools/wine-server.sh start)
    add_test(NAME wine-server-stop COMMAND bash ${PROJECT_SOURCE_DIR}/tools/wine-server.sh stop)
    set_tests_properties(wine-server-start PROPERTIES FIXTURES_SETUP wineprefix)
    set_tests_properties(wine-server-stop PROPERTIES FIXTURES_CLEANUP wineprefix)
    set_tests_properties(wine-server-start wine-server-stop PROPERTIES
      ENVIRONMENT "WINEDEBUG=-all;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${label} FIXTURES_REQUIRED wineprefix)
endfunction()

# The Windows build's smoke files in two programs, the toolkit's and the application's, after the
# packages: in batches of their own, so that they parse the shared headers once a batch and link
# once.
function(vexo_windows_smoke_tests)
  foreach(group vexo app)
    get_property(files GLOBAL PROPERTY vexo_smoke_files_${group})
    get_property(libs GLOBAL PROPERTY vexo_smoke_libs_${group})
    if(files)
      list(REMOVE_DUPLICATES libs)
      vexo_test_binary(${group}_windows_smoke_test 16 "${libs}" ${files})
      vexo_windows_test(${group}/windows-smoke ${group}_windows_smoke_test windows-smoke)
    endif()
  endforeach()
endfunction()
