# SPDX-License-Identifier: MIT
# What Windows shows of kelvomat.exe besides its windows: the icon (Explorer, the title
# bar, the taskbar, Alt+Tab), the version information of Properties, Details, and the
# manifest Windows reads before the program starts.
#   kelvomat_add_windows_resources(TARGET)
# The icon is rendered from packaging/kelvomat.svg, the one the Linux desktop entry shows,
# at the sizes Windows asks for: 16, 32 and 48 pixels as bitmaps, which every Windows reads,
# and 256 as PNG, which Windows Vista and later show in Explorer's large views. Neither
# tool writes a time stamp, so the icon's bytes depend on the SVG alone.

find_program(KELVOMAT_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(KELVOMAT_ICOTOOL icotool REQUIRED)

get_filename_component(kelvomat_icon_svg ${CMAKE_CURRENT_LIST_DIR}/../packaging/kelvomat.svg ABSOLUTE)
get_filename_component(kelvomat_win32_sources ${CMAKE_CURRENT_LIST_DIR}/../src/win32 ABSOLUTE)

function(kelvomat_add_windows_resources target)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/kelvomat.ico)
  set(pngs)
  set(render_commands)
  foreach(size 16 32 48 256)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/kelvomat-${size}.png)
    list(APPEND pngs ${png})
    list(APPEND render_commands COMMAND ${KELVOMAT_RSVG_CONVERT} --width=${size} --height=${size}
         --output=${png} ${kelvomat_icon_svg})
  endforeach()
  list(POP_BACK pngs large_png)
  add_custom_command(OUTPUT ${icon}
    ${render_commands}
    COMMAND ${KELVOMAT_ICOTOOL} --create --output=${icon} ${pngs} --raw=${large_png}
    DEPENDS ${kelvomat_icon_svg}
    COMMENT "Rendering the program's icon from kelvomat.svg"
    VERBATIM)

  # The fixed version has four numbers; the project's version may give fewer.
  string(REPLACE "." ";" numbers "${PROJECT_VERSION}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  string(REPLACE ";" "," KELVOMAT_VERSION_NUMBERS "${numbers}")
  string(REPLACE ";" "." KELVOMAT_VERSION_QUAD "${numbers}")
  set(KELVOMAT_ICON_FILE ${icon})
  set(KELVOMAT_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/kelvomat.exe.manifest)
  configure_file(${kelvomat_win32_sources}/kelvomat.exe.manifest.in ${KELVOMAT_MANIFEST_FILE} @ONLY)
  configure_file(${kelvomat_win32_sources}/kelvomat.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kelvomat.rc @ONLY)

  # windres writes no list of the files it reads: name them, so that a new icon or
  # manifest compiles the resources again.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/kelvomat.rc PROPERTIES
    OBJECT_DEPENDS "${icon};${KELVOMAT_MANIFEST_FILE};${kelvomat_win32_sources}/resource_ids.h")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/kelvomat.rc)
  target_include_directories(${target} PRIVATE ${kelvomat_win32_sources})
endfunction()
