// SPDX-License-Identifier: MIT
// The TCP server's socket budget on Windows.
#include "platform/descriptor_budget.h"

namespace platform {

// Windows sockets are handles without a small limit; but every socket event is a message
// in the program's queue, which holds at most 10 000, so the server stays well below that.
int socketBudget() { return 1024; }

void raiseDescriptorLimit() {}

}  // namespace platform
