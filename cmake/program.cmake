# The program's smoke test: it starts, presents its first frame, closes its window and ends with
# status 0. Natively it runs on the headless back end; the Windows build runs it under Wine as
# the first row of the scenario driver, with a display and a prefix of its own (made at its
# first run, which takes a while).
if(VEXO_WINDOWS)
  # The scenario driver (tools/scenarios): every run of the program under Wine is a row of its
  # table, the first-frame smoke test included; one display and one prefix serve them all.
  add_test(NAME vellumor/Scenarios
    COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/scenarios/driver.py ${CMAKE_BINARY_DIR})
  # Alone: its windows, pixels and timing are the program's only, and no other display server
  # starting beside it can take the display number its own was about to use. Its rows took
  # 6 min on a busy machine.
  set_tests_properties(vellumor/Scenarios PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE ENVIRONMENT
    "WINEDEBUG=-all;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-program")
else()
  # The program's settings, library and caches go to a folder of the build, not the user's;
  # without APPDATA the library lies under HOME.
  set(home ${CMAKE_BINARY_DIR}/program-home)
  file(MAKE_DIRECTORY ${home})
  set(program_env "VELLUMOR_QUIT_AFTER_FIRST_FRAME=1")
  add_test(NAME vellumor/FirstFrame COMMAND vellumor)
  set_tests_properties(vellumor/FirstFrame PROPERTIES TIMEOUT 30 ENVIRONMENT
    "${program_env};HOME=${home};APPDATA=;XDG_CONFIG_HOME=${home}/.config;\
XDG_CACHE_HOME=${home}/.cache")
endif()
