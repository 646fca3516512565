# The About box, on the offscreen platform. The addresses it must open come from the
# build settings themselves, not from the program's constants.
add_executable(about_tests test_about_box.cpp)
target_link_libraries(about_tests PRIVATE test_support Qt6::Test)
target_compile_definitions(about_tests PRIVATE
  EXPECTED_GATEWAY_PAGE_ADDRESS="${KELVOMAT_GATEWAY_PAGE_ADDRESS}"
  EXPECTED_SITE_ADDRESS="${KELVOMAT_SITE_ADDRESS}")
gtest_discover_tests(about_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
