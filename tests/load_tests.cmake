# Load and hostile clients at the HTTP status server, on real sockets on 127.0.0.1.
# Included from tests/CMakeLists.txt after http_tests.cmake and sim_tests.cmake:
# kelvomat_serving_support and sim_process exist. `ctest -L load` runs them alone.
add_executable(server_load_tests ${CMAKE_CURRENT_LIST_DIR}/test_server_load.cpp)
target_link_libraries(server_load_tests PRIVATE kelvomat_serving_support sim_process)
gtest_discover_tests(server_load_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 240 LABELS load)
