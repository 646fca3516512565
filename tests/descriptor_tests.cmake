# The descriptors the server leaves to the rest of the program, under a lowered descriptor
# limit. Included from tests/CMakeLists.txt after http_tests.cmake and sim_tests.cmake:
# kelvomat_serving_support and sim_process exist. The lowered limit holds for the whole
# process, so these tests have a program of their own.

# Holds many clients of a server in a process of its own.
add_executable(kelvomat-test-client-crowd ${CMAKE_CURRENT_LIST_DIR}/support/client_crowd.cpp)

add_executable(descriptor_reserve_tests ${CMAKE_CURRENT_LIST_DIR}/test_descriptor_reserve.cpp)
target_link_libraries(descriptor_reserve_tests PRIVATE kelvomat_serving_support sim_process Qt6::Test)
target_compile_definitions(descriptor_reserve_tests PRIVATE
  KELVOMAT_CLIENT_CROWD_PATH="$<TARGET_FILE:kelvomat-test-client-crowd>")
# The path alone makes no build dependency.
add_dependencies(descriptor_reserve_tests kelvomat-test-client-crowd)
gtest_discover_tests(descriptor_reserve_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 120)
