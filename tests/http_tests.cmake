# Tests of the HTTP status server. Included from tests/CMakeLists.txt, which has found
# GTest and included GoogleTest; kelvomat_pure and kelvomat_core exist.

add_executable(test_http_answer ${CMAKE_CURRENT_LIST_DIR}/test_http_answer.cpp)
target_link_libraries(test_http_answer PRIVATE kelvomat_pure GTest::gtest_main)
gtest_discover_tests(test_http_answer DISCOVERY_MODE PRE_TEST)

# Runs the server on the test's event loop; clients work on threads of their own.
add_library(kelvomat_serving_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/serving.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/test_client.cpp)
target_include_directories(kelvomat_serving_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kelvomat_serving_support PUBLIC test_support)

add_executable(test_server_socket ${CMAKE_CURRENT_LIST_DIR}/test_server_socket.cpp)
target_link_libraries(test_server_socket PRIVATE kelvomat_serving_support)
gtest_discover_tests(test_server_socket DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 120)

add_executable(test_status_page_browser ${CMAKE_CURRENT_LIST_DIR}/test_status_page_browser.cpp)
target_link_libraries(test_status_page_browser PRIVATE kelvomat_serving_support)
gtest_discover_tests(test_status_page_browser DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 180)
