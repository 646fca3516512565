# GoogleTest from Debian's sources, built for the target with the tests.
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_executable(win32_device_path_tests ${kelvomat_tests}/test_win32_device_path.cpp)
add_executable(win32_serial_port_tests ${kelvomat_tests}/test_win32_serial_port.cpp)
foreach(tests win32_device_path_tests win32_serial_port_tests)
  target_link_libraries(${tests} PRIVATE kelvomat_win32_platform kelvomat_warnings GTest::gtest_main)
endforeach()

# Without an emulator (the 32-bit build) the tests are built, not run.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
if(NOT KELVOMAT_GATEWAY_SIM)
  message(FATAL_ERROR "KELVOMAT_GATEWAY_SIM must name the native kelvomat-gateway-sim")
endif()

# One session for all tests: Wine's prefix and server, and three gateway simulators
# behind COM5 (working), COM6 (silent) and COM7 (hangs up after the setup command).
set(session ${CMAKE_CURRENT_SOURCE_DIR}/test-session.sh)
set(session_dir ${CMAKE_BINARY_DIR}/test-session)
set(gateway_celsius -10.125)
set(wine_environment WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all)

add_test(NAME win32.session.start
  COMMAND ${session} start ${session_dir} ${CMAKE_CROSSCOMPILING_EMULATOR} ${KELVOMAT_GATEWAY_SIM} ${gateway_celsius})
add_test(NAME win32.session.stop COMMAND ${session} stop ${session_dir} ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(win32.session.start PROPERTIES FIXTURES_SETUP win32_session)
set_tests_properties(win32.session.stop PROPERTIES FIXTURES_CLEANUP win32_session)
set_tests_properties(win32.session.start win32.session.stop PROPERTIES ENVIRONMENT "${wine_environment}")

gtest_add_tests(TARGET win32_device_path_tests TEST_LIST device_path_tests)
gtest_add_tests(TARGET win32_serial_port_tests TEST_LIST serial_port_tests)
set_tests_properties(${device_path_tests} ${serial_port_tests} PROPERTIES
  FIXTURES_REQUIRED win32_session
  TIMEOUT 120
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
  ENVIRONMENT "${wine_environment};KELVOMAT_GATEWAY_PORT=COM5;KELVOMAT_GATEWAY_RECORD=Z:${session_dir}/working.record;KELVOMAT_GATEWAY_CELSIUS=${gateway_celsius};KELVOMAT_SILENT_PORT=COM6;KELVOMAT_HANGUP_PORT=COM7;KELVOMAT_MISSING_PORT=COM9")

# What the Windows side set, as Linux sees it on the pseudo-terminal.
add_test(NAME win32.line_as_seen_on_the_pty COMMAND ${session} line ${session_dir})
set_tests_properties(win32.line_as_seen_on_the_pty PROPERTIES
  FIXTURES_REQUIRED win32_session
  DEPENDS Win32SerialPortTest.OpensTheGatewayPortAndSetsItsLine)
