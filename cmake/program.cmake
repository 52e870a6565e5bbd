# The program's smoke test: it starts, presents its first frame, closes its window and ends with
# status 0. Natively it runs on the headless back end; the Windows build runs it under Wine as
# the first row of the scenario driver, with a display and a prefix of its own (made at its
# first run, which takes a while).
if(VEXO_WINDOWS)
  # The scenario driver (tools/scenarios): every run of the program under Wine is a row of its
  # table, the first-frame smoke test included. The rows are shared out over a few drivers that
  # run side by side, each with a display, a prefix (made at its first run) and so a clipboard
  # and Wine server of its own: one driver took 3 min for them all.
  set(VEXO_SCENARIO_SHARDS 3 CACHE STRING "How many drivers share the scenario rows")
  foreach(i RANGE 1 ${VEXO_SCENARIO_SHARDS})
    set(name vellumor/Scenarios/${i}of${VEXO_SCENARIO_SHARDS})
    add_test(NAME ${name} COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/scenarios/driver.py
      ${CMAKE_BINARY_DIR} --shard ${i}/${VEXO_SCENARIO_SHARDS})
    # Started first: they are the suite's longest. Their rows took 6 min on a busy machine.
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 COST 1000 ENVIRONMENT
      "WINEDEBUG=-all;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-program-${i}")
  endforeach()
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
