# SPDX-License-Identifier: MIT
# The libraries without a toolkit, defined once for every build that uses them: the
# program's on Linux and on Windows (src/CMakeLists.txt) and the fuzzers'
# (fuzz/CMakeLists.txt). Where the platforms differ, the platform picks the source. The
# dependencies point one way:
#   app -> gateway, server -> platform -> base
set(without_qt_dir ${CMAKE_CURRENT_LIST_DIR})
include(${without_qt_dir}/../cmake/BuildSettings.cmake)

# What every layer shares: the exception the user is shown, the cause line on stderr.
add_library(kelvomat_base STATIC ${without_qt_dir}/base/cause_line.cpp)
if(WIN32)
  # Windows' code pages, for the lines on stderr and the texts of the windows.
  target_sources(kelvomat_base PRIVATE ${without_qt_dir}/base/text_encoding.cpp)
endif()
target_include_directories(kelvomat_base PUBLIC ${without_qt_dir})

# The thin layer over the operating system: the serial port, the serial ports present,
# the TCP server over sockets, reporting through the program's event loop. The interfaces
# and the code that is the same everywhere lie in platform/, each system's backends in a
# folder of their own: posix/ (termios, lock files, BSD sockets, descriptor limits), linux/
# (epoll, the ports /sys and /dev show) and win32/ (the communications API, the registry,
# Windows sockets and window messages).
set(platform_dir ${without_qt_dir}/platform)
set(platform_sources
  ${platform_dir}/failure.cpp
  ${platform_dir}/socket_error.cpp
  ${platform_dir}/tcp_server.cpp
)
if(WIN32)
  list(APPEND platform_sources
    ${platform_dir}/event_loop_poller.cpp
    ${platform_dir}/win32/descriptor_budget.cpp
    ${platform_dir}/win32/serial_ports_present.cpp
    ${platform_dir}/win32/system_error_text.cpp
    ${platform_dir}/win32/win32_event_loop.cpp
    ${platform_dir}/win32/win32_serial_port.cpp
    ${platform_dir}/win32/winsock_sockets.cpp
  )
else()
  list(APPEND platform_sources
    ${platform_dir}/posix/descriptor_budget.cpp
    ${platform_dir}/posix/posix_serial_port.cpp
    ${platform_dir}/posix/posix_sockets.cpp
    ${platform_dir}/posix/system_error_text.cpp
    ${platform_dir}/posix/uucp_lock.cpp
    ${platform_dir}/linux/epoll_poller.cpp
    ${platform_dir}/linux/serial_ports_present.cpp
  )
endif()
add_library(kelvomat_platform STATIC ${platform_sources})
target_link_libraries(kelvomat_platform PUBLIC kelvomat_base)
if(WIN32)
  target_link_libraries(kelvomat_platform PUBLIC ws2_32)
endif()

# The gateway link: port names, the link and its measurement cycle, the reading text. It
# talks to the serial port through platform/serial_port.h alone.
if(WIN32)
  set(port_names ${without_qt_dir}/gateway/port_names_win32.cpp)
else()
  set(port_names ${without_qt_dir}/gateway/port_names.cpp)
endif()
add_library(kelvomat_gateway STATIC
  ${without_qt_dir}/gateway/gateway_link.cpp
  ${without_qt_dir}/gateway/measurement_cycle.cpp
  ${port_names}
  ${without_qt_dir}/gateway/reading_text.cpp
)
target_link_libraries(kelvomat_gateway PUBLIC kelvomat_platform)

# The status server's decisions, without sockets: the request answer, the status page,
# the server-port text.
add_library(kelvomat_http STATIC
  ${without_qt_dir}/server/http_answer.cpp
  ${without_qt_dir}/server/integer_text.cpp
)
target_link_libraries(kelvomat_http PUBLIC kelvomat_base)

# The status server over the platform's TCP server.
add_library(kelvomat_server STATIC ${without_qt_dir}/server/status_server.cpp)
target_link_libraries(kelvomat_server PUBLIC kelvomat_http kelvomat_platform)

# The main window's behaviour, which every front end shows, and every text its boxes show.
add_library(kelvomat_app STATIC
  ${without_qt_dir}/app/about_box_text.cpp
  ${without_qt_dir}/app/box_texts.cpp
  ${without_qt_dir}/app/exception_box_gate.cpp
  ${without_qt_dir}/app/exception_box_text.cpp
  ${without_qt_dir}/app/main_window_presenter.cpp
)
target_link_libraries(kelvomat_app PUBLIC kelvomat_gateway kelvomat_server)
# Settings fixed when the program is built: the two addresses the About box links to.
target_compile_definitions(kelvomat_app PRIVATE
  KELVOMAT_GATEWAY_PAGE_ADDRESS="${KELVOMAT_GATEWAY_PAGE_ADDRESS}"
  KELVOMAT_SITE_ADDRESS="${KELVOMAT_SITE_ADDRESS}")
