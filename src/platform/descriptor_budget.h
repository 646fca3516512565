// SPDX-License-Identifier: MIT
#pragma once
// How many sockets the TCP server may hold, so that clients can never take what the rest of
// the program needs: under X11 a new window, box or menu needs a descriptor for the image
// it shares with the display server, and without one waits forever for the display's
// reply; the serial port needs one, a new text a font file.

namespace platform {

// The sockets the server may hold at once, its listener and poller included, as the
// process's limits stand now.
int socketBudget();

// Lifts the process's soft limit of open descriptors to its hard limit, so that the server
// has room for many clients at once. Nothing to do where there is no such limit.
void raiseDescriptorLimit();

}  // namespace platform
