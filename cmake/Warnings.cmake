# SPDX-License-Identifier: MIT
# The compiler warnings of our own code, defined once for every build of it: the program's,
# the Windows cross-build and the fuzzers. Code of others (GoogleTest built from its
# sources) is added before these apply.
set(KELVOMAT_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(KELVOMAT_WERROR)
  list(APPEND KELVOMAT_WARNING_FLAGS -Werror)
endif()
