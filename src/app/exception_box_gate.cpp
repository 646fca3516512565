// SPDX-License-Identifier: MIT
#include "exception_box_gate.h"

#include "base/cause_line.h"

// open_ stays set while box runs, so a nested call only logs; swallowing exceptions ensures the
// flag is cleared.
void ExceptionBoxGate::show(const std::string& message, const ShowBox& box)
{
    if (open_) {
        writeCauseLine("not shown while another exception box is open: " + message);
        return;
    }
    open_ = true;
    try {
        box(message);
    } catch (...) {
    }
    open_ = false;
}
