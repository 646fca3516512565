# SPDX-License-Identifier: MIT
# The tests of the gateway link, the measurement cycle and the reading text, which run on
# every platform over the fake serial backend. The Linux build and the Windows cross-build
# both take them from here, so that both run the same tables.
set(gateway_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/test_gateway_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_measurement_cycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_reading_text.cpp
)
