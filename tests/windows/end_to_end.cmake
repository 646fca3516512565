# SPDX-License-Identifier: MIT
# The end-to-end tests of kelvomat.exe under Wine: the program in a prefix of its own on a
# virtual X display, driven by real keys (xdotool) and by kelvomat-test-driver.exe, which
# reads what the windows show from inside the same prefix.

# Built with both Windows builds; run only where there is an emulator.
add_executable(kelvomat-test-driver ${CMAKE_CURRENT_LIST_DIR}/driver.cpp)
target_include_directories(kelvomat-test-driver PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kelvomat-test-driver PRIVATE kelvomat_base user32 gdi32)
# The driver's hook procedure, which the system loads into the program.
add_library(kelvomat-test-probe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe.cpp)
set_target_properties(kelvomat-test-probe PROPERTIES PREFIX "")
# Nothing beside it either: the program's process has no compiler DLLs to lend it.
target_link_options(kelvomat-test-probe PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(kelvomat-test-probe PRIVATE user32 gdi32)
add_dependencies(kelvomat-test-driver kelvomat-test-probe)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

# The tests themselves run on Linux: built by the native build that made the simulator.
get_filename_component(native_build "${KELVOMAT_GATEWAY_SIM}" DIRECTORY)
get_filename_component(native_build "${native_build}" DIRECTORY)
set(KELVOMAT_WIN32_END_TO_END_TESTS "${native_build}/tests/win32_end_to_end_tests" CACHE FILEPATH
    "The native win32_end_to_end_tests that drive kelvomat.exe under Wine")
add_executable(win32_end_to_end_tests IMPORTED)
# A Linux program: not run through Wine.
set_target_properties(win32_end_to_end_tests PROPERTIES
  IMPORTED_LOCATION "${KELVOMAT_WIN32_END_TO_END_TESTS}" CROSSCOMPILING_EMULATOR "")

# One desktop for all of them: the display, the prefix with its locale, Wine's server.
set(desktop_session ${CMAKE_CURRENT_LIST_DIR}/desktop-session.sh)
set(desktop_dir ${CMAKE_BINARY_DIR}/desktop-session)
add_test(NAME win32.desktop.start COMMAND ${desktop_session} start ${desktop_dir} ${CMAKE_CROSSCOMPILING_EMULATOR})
add_test(NAME win32.desktop.stop COMMAND ${desktop_session} stop ${desktop_dir} ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(win32.desktop.start PROPERTIES FIXTURES_SETUP win32_desktop)
set_tests_properties(win32.desktop.stop PROPERTIES FIXTURES_CLEANUP win32_desktop)

gtest_add_tests(TARGET win32_end_to_end_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/test_win32_end_to_end.cpp
  TEST_PREFIX win32.e2e.
  TEST_LIST end_to_end_test_list)
set_tests_properties(${end_to_end_test_list} PROPERTIES
  FIXTURES_REQUIRED win32_desktop
  TIMEOUT 120
  ENVIRONMENT "KELVOMAT_DESKTOP=${desktop_dir};KELVOMAT_WINE64=${CMAKE_CROSSCOMPILING_EMULATOR};KELVOMAT_EXE=$<TARGET_FILE:kelvomat>;KELVOMAT_TEST_DRIVER=$<TARGET_FILE:kelvomat-test-driver>;KELVOMAT_GATEWAY_PAGE_ADDRESS=${KELVOMAT_GATEWAY_PAGE_ADDRESS};KELVOMAT_SITE_ADDRESS=${KELVOMAT_SITE_ADDRESS}")

# The window tests on the same desktop, each under the Russian locale's code page, 1251, and
# once more all of them under 1252, as on a Windows whose language for programs without
# Unicode is English: LC_CTYPE gives Wine the code page, while the user's locale, which the
# prefix's regional settings follow, stays Russian.
set_property(TARGET win32_window_tests PROPERTY CROSSCOMPILING_EMULATOR
  ${desktop_session} run ${desktop_dir} ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_CROSSCOMPILING_EMULATOR})
gtest_add_tests(TARGET win32_window_tests TEST_PREFIX win32.windows. TEST_LIST window_test_list)
add_test(NAME win32.windows.code_page_1252
  COMMAND ${desktop_session} run ${desktop_dir} ${CMAKE_CROSSCOMPILING_EMULATOR}
          env LC_ALL= LC_CTYPE=C.UTF-8 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:win32_window_tests>)
set_tests_properties(${window_test_list} win32.windows.code_page_1252 PROPERTIES
  FIXTURES_REQUIRED win32_desktop
  TIMEOUT 120)
set_tests_properties(${window_test_list} PROPERTIES ENVIRONMENT KELVOMAT_CODE_PAGE=1251)
set_tests_properties(win32.windows.code_page_1252 PROPERTIES ENVIRONMENT KELVOMAT_CODE_PAGE=1252)

# kelvomat.exe's main window on the same desktop, over a fake serial port: how the program
# ends, and what it does before.
add_executable(win32_program_end_tests
  ${kelvomat_tests}/test_win32_program_end.cpp
  ${kelvomat_tests}/support/fake_serial_port.cpp
)
target_include_directories(win32_program_end_tests PRIVATE ${kelvomat_tests}/support)
target_link_libraries(win32_program_end_tests PRIVATE kelvomat_win32 GTest::gtest_main)
set_target_properties(win32_program_end_tests PROPERTIES
  CROSSCOMPILING_EMULATOR "${desktop_session};run;${desktop_dir};${CMAKE_CROSSCOMPILING_EMULATOR};${CMAKE_CROSSCOMPILING_EMULATOR}")
gtest_add_tests(TARGET win32_program_end_tests SOURCES ${kelvomat_tests}/test_win32_program_end.cpp
  TEST_LIST program_end_test_list)
set_tests_properties(${program_end_test_list} PROPERTIES FIXTURES_REQUIRED win32_desktop TIMEOUT 120)
