# SPDX-License-Identifier: MIT
# 32-bit Windows. Nothing here can run its programs (Debian's 64-bit Wine runs no
# 32-bit code), so this build is compiled and linked only.
set(mingw_target i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
