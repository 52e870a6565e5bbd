# The program's smoke test: it starts, presents its first frame, closes its window and ends with
# status 0. Natively it runs on the headless back end; the Windows build runs under Wine with a
# display and a prefix of its own (made at its first run, which takes a while).
set(program_env "VELLUMOR_QUIT_AFTER_FIRST_FRAME=1")
if(VEXO_WINDOWS)
  set(prefix ${CMAKE_BINARY_DIR}/wineprefix-program)
  add_test(NAME vellumor/FirstFrame
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/with-display.sh
            bash ${PROJECT_SOURCE_DIR}/tools/run-windows.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(vellumor/FirstFrame PROPERTIES TIMEOUT 300 ENVIRONMENT
    "${program_env};WINEDEBUG=-all;WINEPREFIX=${prefix};VEXO_WINE_STOP=1")
else()
  # The program's settings, library and caches go to a folder of the build, not the user's;
  # without APPDATA the library lies under HOME.
  set(home ${CMAKE_BINARY_DIR}/program-home)
  file(MAKE_DIRECTORY ${home})
  add_test(NAME vellumor/FirstFrame COMMAND vellumor)
  set_tests_properties(vellumor/FirstFrame PROPERTIES TIMEOUT 30 ENVIRONMENT
    "${program_env};HOME=${home};APPDATA=;XDG_CONFIG_HOME=${home}/.config;\
XDG_CACHE_HOME=${home}/.cache")
endif()
