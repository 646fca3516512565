// SPDX-License-Identifier: MIT
#pragma once
// The system's numbers of the socket errors the tests provoke, which differ between BSD
// sockets and Windows sockets.
#ifdef _WIN32
#include <winsock2.h>

inline constexpr int AddressInUse = WSAEADDRINUSE;
inline constexpr int ConnectionReset = WSAECONNRESET;
#else
#include <cerrno>

inline constexpr int AddressInUse = EADDRINUSE;
inline constexpr int ConnectionReset = ECONNRESET;
#endif
