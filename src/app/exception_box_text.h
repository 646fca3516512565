#pragma once
// What the exception box shows, the same in every front end.
#include <string>

// The message as the exception box shows it: a full stop is appended when the message is
// not empty and its last character sorts after the full stop.
std::string withFullStop(const std::string& message);

// The box's caption, the title the program takes from its file name: the name without
// directory ('/' or '\') and without everything from its first full stop on, first letter
// upper case, the rest lower.
std::string applicationTitleFor(const std::string& programPath);
