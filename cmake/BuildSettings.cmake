# SPDX-License-Identifier: MIT
# Settings fixed when the program is built: the two addresses the About box links to, and
# the copyright the Debian package and the Windows exe carry.
set(KELVOMAT_GATEWAY_PAGE_ADDRESS "https://gateway.example.org/" CACHE STRING
    "Web address of the gateway's product page (About box)")
set(KELVOMAT_SITE_ADDRESS "https://example.org" CACHE STRING
    "Web address of the maker's site, also shown in the About box")

# Only http:// and https:// addresses, and only characters that pass unchanged through
# a compile definition into a C string literal.
function(kelvomat_require_web_address variable)
  set(address "${${variable}}")
  if(NOT address MATCHES "^https?://[A-Za-z0-9][A-Za-z0-9._~:/?=&%+-]*$")
    message(FATAL_ERROR
      "${variable} must be an http:// or https:// address made of letters, digits "
      "and the characters ._~:/?=&%+- (got \"${address}\")")
  endif()
endfunction()

kelvomat_require_web_address(KELVOMAT_GATEWAY_PAGE_ADDRESS)
kelvomat_require_web_address(KELVOMAT_SITE_ADDRESS)

# The licence, written once: LICENSE. KELVOMAT_COPYRIGHT is its holder line, such as
# "2026 Kelvomat developers". Found from this file, as the fuzzers' project includes it too.
get_filename_component(license_file ${CMAKE_CURRENT_LIST_DIR}/../LICENSE ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license_file})
file(READ ${license_file} KELVOMAT_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" ignored "${KELVOMAT_LICENSE}")
set(KELVOMAT_COPYRIGHT "${CMAKE_MATCH_1}")
