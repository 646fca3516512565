// SPDX-License-Identifier: MIT
#pragma once
// COM on the calling thread, apartment-threaded, for as long as the object lives. The
// shell's calls (ShellExecuteA) may hand their work to extensions that are COM objects,
// so the thread that makes them initialises COM first.
#include <winsock2.h>  // before windows.h, which it includes

class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};
