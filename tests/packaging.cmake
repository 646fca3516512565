# SPDX-License-Identifier: MIT
# What a user meets beside the program, checked with Debian's and freedesktop's own
# tools: the desktop entry, the AppStream metadata, the Debian package, and the VNC
# display of the quick start. `ctest -L packaging` runs them alone.

# desktop-file-validate fails on errors only; its warnings and hints fail the test too.
add_test(NAME desktop_entry_valid COMMAND desktop-file-validate ${KELVOMAT_DESKTOP_ENTRY})
set_tests_properties(desktop_entry_valid PROPERTIES FAIL_REGULAR_EXPRESSION "." LABELS packaging)

# The metadata as configured, with no look-up of its addresses on the network.
add_test(NAME appstream_metadata_valid
  COMMAND appstreamcli validate --no-net --strict --explain ${KELVOMAT_METAINFO})
set_tests_properties(appstream_metadata_valid PROPERTIES LABELS packaging)

# The package is made from a plain build, as its recipe in the README says, not from one
# with sanitizers.
if(NOT KELVOMAT_SANITIZE)
  add_test(NAME debian_package_lintian
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_debian_package.sh
            ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/debian_package)
  set_tests_properties(debian_package_lintian PROPERTIES TIMEOUT 600 LABELS packaging)
endif()

add_test(NAME vnc_display_loopback_only
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_vnc_display.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(vnc_display_loopback_only PROPERTIES TIMEOUT 60 LABELS packaging)
