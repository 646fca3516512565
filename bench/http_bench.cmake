# SPDX-License-Identifier: MIT
# The HTTP server under load, against nginx: bench/http_bench.sh runs it.
# Included from bench/CMakeLists.txt; the program's libraries exist.
add_executable(kelvomat-http-bench-server ${CMAKE_CURRENT_LIST_DIR}/http_bench_server.cpp)
target_link_libraries(kelvomat-http-bench-server PRIVATE kelvomat_qt)
