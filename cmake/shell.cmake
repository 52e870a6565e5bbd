# The application shell: the root package beside main.cpp, one library that the program and
# its tests link. Its tests are named "vellumor/…" so that `ctest -R '^vellumor'` runs
# them with the program's smoke test.
set(shell_sources startup.cpp library_host.cpp doc_window.cpp import_export.cpp
  covers.cpp settings_host.cpp welcome.cpp menubar.cpp)
list(TRANSFORM shell_sources PREPEND ${PROJECT_SOURCE_DIR}/)
# In a batch, as the packages' sources are: each file parsed the toolkit's headers again.
vexo_batches(shell_batches vellumor_shell 16 ${shell_sources})
add_library(vellumor_shell STATIC ${shell_batches})
target_include_directories(vellumor_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vellumor_shell PUBLIC plenith_app plenith_library plenith_welcome plenith_settings plenith_prefs plenith_doc plenith_locale vexo_toolkit vexo_document vexo_ui
  vexo_watch vexo_launch vexo_modules vexo_dialog vexo::fmt)
target_compile_options(vellumor_shell PRIVATE ${VEXO_LIB_OPTIMIZE})
if(VEXO_LIB_PCH)
  target_precompile_headers(vellumor_shell REUSE_FROM vexo_lib_pch)
endif()
# libgcrypt (SHA-256 of the welcome canvas) comes with plenith_library, which links it for the
# cover names.

# Its tests run natively: the shell holds no Windows code, and the program's run under Wine is
# the smoke test's.
if(VEXO_TESTS AND NOT VEXO_WINDOWS)
  set(shell_tests startup_test.cpp startup_run_test.cpp doc_window_test.cpp
    covers_test.cpp library_host_test.cpp welcome_test.cpp
    import_export_test.cpp settings_host_test.cpp menubar_test.cpp)
  list(TRANSFORM shell_tests PREPEND ${PROJECT_SOURCE_DIR}/)
  vexo_test_binary(vellumor_shell_test 16 "vellumor_shell;vexo_headless" ${shell_tests})
  gtest_discover_tests(vellumor_shell_test TEST_PREFIX "vellumor/" DISCOVERY_MODE PRE_TEST
    PROPERTIES ${VEXO_TEST_PROPERTIES})
endif()
