# The gateway's misbehaviours end to end: the main window over a pseudo-terminal with the
# gateway simulator, its HTTP server answering throughout. Included from tests/CMakeLists.txt,
# which has found GTest and Qt6 Test and defined the support libraries.
add_executable(serial_fault_tests ${CMAKE_CURRENT_LIST_DIR}/test_serial_faults.cpp)
target_link_libraries(serial_fault_tests PRIVATE kelvomat_serving_support sim_process Qt6::Test)
# A case takes a few seconds and ends itself after 45 (its bound and the hang watch).
gtest_discover_tests(serial_fault_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 90)
