# SPDX-License-Identifier: MIT
# kelvomat.exe's status server under a sustained load, on the desktop of the end-to-end
# tests (end_to_end.cmake, included before this): a Linux program of the native build,
# like them, that loads the server with requests from Linux.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

set(KELVOMAT_WIN32_SERVER_LOAD_TESTS "${native_build}/tests/win32_server_load_tests" CACHE FILEPATH
    "The native win32_server_load_tests that load kelvomat.exe's server under Wine")
add_executable(win32_server_load_tests IMPORTED)
set_target_properties(win32_server_load_tests PROPERTIES
  IMPORTED_LOCATION "${KELVOMAT_WIN32_SERVER_LOAD_TESTS}" CROSSCOMPILING_EMULATOR "")

gtest_add_tests(TARGET win32_server_load_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/test_win32_server_load.cpp
  TEST_PREFIX win32.load.
  TEST_LIST server_load_test_list)
# Two loads of 20 000 requests take under a minute; each ends itself after 150 s.
set_tests_properties(${server_load_test_list} PROPERTIES
  FIXTURES_REQUIRED win32_desktop
  TIMEOUT 400
  ENVIRONMENT "KELVOMAT_DESKTOP=${desktop_dir};KELVOMAT_WINE64=${CMAKE_CROSSCOMPILING_EMULATOR};KELVOMAT_EXE=$<TARGET_FILE:kelvomat>;KELVOMAT_TEST_DRIVER=$<TARGET_FILE:kelvomat-test-driver>")
