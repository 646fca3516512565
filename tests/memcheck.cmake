# One user session of the program under valgrind's memcheck. Included from
# tests/CMakeLists.txt; sim_process exists. Memcheck and AddressSanitizer cannot watch
# the same process: a sanitizer build runs the session as it is, under its sanitizers.
add_executable(memcheck_session ${CMAKE_CURRENT_LIST_DIR}/memcheck_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/test_client.cpp)
target_link_libraries(memcheck_session PRIVATE kelvomat_core sim_process Qt6::Test)
target_include_directories(memcheck_session PRIVATE ${CMAKE_CURRENT_LIST_DIR})

find_program(VALGRIND valgrind)
if(VALGRIND AND NOT KELVOMAT_SANITIZE)
  # Invalid reads and writes, uses of undefined values and leaks that nothing points to
  # any more fail the run; memory still reachable at the end is Qt's own caches.
  add_test(NAME memcheck_session
    COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=99 --leak-check=full
            --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect
            --num-callers=40
            $<TARGET_FILE:memcheck_session>)
else()
  add_test(NAME memcheck_session COMMAND memcheck_session)
endif()
set_tests_properties(memcheck_session PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900 LABELS memcheck)
