// SPDX-License-Identifier: MIT
#include "com_apartment.h"

#include <objbase.h>

// Without OLE 1's DDE, which the shell's calls do not need.
ComApartment::ComApartment()
    : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
{
}

// Each successful initialisation, S_FALSE included, is matched by one uninitialisation.
ComApartment::~ComApartment()
{
    if (initialised_)
        CoUninitialize();
}
