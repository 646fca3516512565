// SPDX-License-Identifier: MIT
#include "failure.h"

namespace platform {

// Appends call, detail and system reason in that order; a failure with none of them gives an empty
// string.
std::string describe(const Failure& failure)
{
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (!part.empty())
            text += (text.empty() ? "" : ": ") + part;
    };
    add(failure.call);
    add(failure.detail);
    // Code 0 would otherwise add the system's text for no error.
    if (failure.code != 0)
        add(systemErrorText(failure.code));
    return text;
}

}  // namespace platform
