# The gateway simulator's test helper and its own test. Included from tests/CMakeLists.txt,
# which has found GTest and included GoogleTest.

# Starts kelvomat-gateway-sim for tests: #include "support/sim_process.h"; other helper
# programs driven line by line: #include "support/helper_process.h".
add_library(sim_process STATIC ${CMAKE_CURRENT_LIST_DIR}/support/helper_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/sim_process.cpp)
target_include_directories(sim_process PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(sim_process PUBLIC KELVOMAT_SIM_PATH="$<TARGET_FILE:kelvomat-gateway-sim>")
# The path alone makes no build dependency.
add_dependencies(sim_process kelvomat-gateway-sim)

add_executable(test_gateway_sim ${CMAKE_CURRENT_LIST_DIR}/test_gateway_sim.cpp)
target_link_libraries(test_gateway_sim PRIVATE sim_process GTest::gtest_main)
gtest_discover_tests(test_gateway_sim DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)
