# The libraries that build without Qt, defined once for both builds that use them: the
# program's (src/CMakeLists.txt) and the Windows cross-build (windows/CMakeLists.txt).
# Where the platforms differ, the platform picks the source.
set(without_qt_dir ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
  set(serial_backend platform/win32_serial_port.cpp)
  set(port_names gateway/port_names_win32.cpp)
else()
  set(serial_backend platform/posix_serial_port.cpp)
  set(port_names gateway/port_names.cpp)
endif()

# The platform's serial port: termios and lock files, or the Win32 communications API.
add_library(kelvomat_serial STATIC ${without_qt_dir}/${serial_backend})
target_include_directories(kelvomat_serial PUBLIC ${without_qt_dir})

# The gateway link: port names, the link and its measurement cycle, the reading text, the
# ports present (found in /dev and /sys/class/tty: none on Windows). It talks to the serial
# port through platform/serial_port.h alone.
add_library(kelvomat_gateway STATIC
  ${without_qt_dir}/gateway/gateway_link.cpp
  ${without_qt_dir}/gateway/measurement_cycle.cpp
  ${without_qt_dir}/${port_names}
  ${without_qt_dir}/gateway/reading_text.cpp
  ${without_qt_dir}/gateway/serial_ports_present.cpp
)
target_include_directories(kelvomat_gateway PUBLIC ${without_qt_dir})
