# GoogleTest from Debian's sources, built for the target with the tests.
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The gateway link, the measurement cycle and the reading text: the same tests as on
# Linux, over the same fake backend; the port names have a table of their own per platform.
include(${kelvomat_tests}/gateway_test_sources.cmake)
add_executable(gateway_tests
  ${gateway_test_sources}
  ${kelvomat_tests}/test_port_names_win32.cpp
  ${kelvomat_tests}/support/fake_serial_port.cpp
)
target_include_directories(gateway_tests PRIVATE ${kelvomat_tests}/support)
target_link_libraries(gateway_tests PRIVATE kelvomat_gateway GTest::gtest_main)
target_compile_options(gateway_tests PRIVATE ${KELVOMAT_WARNING_FLAGS})

# The Win32 backend and the link over it, against the gateway simulator.
add_executable(win32_serial_port_tests ${kelvomat_tests}/test_win32_serial_port.cpp)
target_link_libraries(win32_serial_port_tests PRIVATE kelvomat_gateway GTest::gtest_main)
target_compile_options(win32_serial_port_tests PRIVATE ${KELVOMAT_WARNING_FLAGS})

# Without an emulator (the 32-bit build) the tests are built, not run.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
if(NOT KELVOMAT_GATEWAY_SIM)
  message(FATAL_ERROR "KELVOMAT_GATEWAY_SIM must name the native kelvomat-gateway-sim")
endif()

# One session for all tests: Wine's prefix and server, and three gateway simulators
# behind COM5 (working), COM6 (silent) and COM7 (hangs up after the setup command).
# Every test runs in it: a Wine program that had to start Wine's server itself would
# leave it holding ctest's output, and ctest would wait for it.
set(session ${CMAKE_CURRENT_SOURCE_DIR}/test-session.sh)
set(session_dir ${CMAKE_BINARY_DIR}/test-session)
# The working gateway's temperature, as the reading text shows it.
set(gateway_reading -10.1250)
set(wine_environment WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all)

add_test(NAME win32.session.start
  COMMAND ${session} start ${session_dir} ${CMAKE_CROSSCOMPILING_EMULATOR} ${KELVOMAT_GATEWAY_SIM} ${gateway_reading})
add_test(NAME win32.session.stop COMMAND ${session} stop ${session_dir} ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(win32.session.start PROPERTIES FIXTURES_SETUP win32_session)
set_tests_properties(win32.session.stop PROPERTIES FIXTURES_CLEANUP win32_session)
set_tests_properties(win32.session.start win32.session.stop PROPERTIES ENVIRONMENT "${wine_environment}")

gtest_add_tests(TARGET gateway_tests TEST_LIST gateway_test_list)
gtest_add_tests(TARGET win32_serial_port_tests TEST_LIST serial_port_test_list)
set_tests_properties(${gateway_test_list} ${serial_port_test_list} PROPERTIES
  FIXTURES_REQUIRED win32_session
  TIMEOUT 120
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
  ENVIRONMENT "${wine_environment}")
set_property(TEST ${serial_port_test_list} APPEND PROPERTY ENVIRONMENT
  KELVOMAT_GATEWAY_PORT=COM5
  KELVOMAT_GATEWAY_RECORD=Z:${session_dir}/working.record
  KELVOMAT_GATEWAY_READING=${gateway_reading}
  KELVOMAT_SILENT_PORT=COM6
  KELVOMAT_HANGUP_PORT=COM7
  KELVOMAT_MISSING_PORT=COM9)

# What the Windows side set, as Linux sees it on the pseudo-terminal.
add_test(NAME win32.line_as_seen_on_the_pty COMMAND ${session} line ${session_dir})
set_tests_properties(win32.line_as_seen_on_the_pty PROPERTIES
  FIXTURES_REQUIRED win32_session
  DEPENDS Win32GatewayLinkTest.ConnectSetsTheLineAndTheSetupCommandArrives)
