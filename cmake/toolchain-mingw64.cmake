# SPDX-License-Identifier: MIT
# 64-bit Windows. Its programs run here under Wine's 64-bit loader, so ctest runs
# the tests through it.
set(mingw_target x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

find_program(KELVOMAT_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KELVOMAT_WINE64 wine64)
if(KELVOMAT_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVOMAT_WINE64})
endif()
