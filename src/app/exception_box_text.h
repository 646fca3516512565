// SPDX-License-Identifier: MIT
#pragma once
// What the application's exception box shows, the same for every front end: the message
// with its full stop, under the application title.
#include <string>

// The message as the exception box shows it: a full stop is appended when the message is
// not empty and its last character sorts after the full stop, so a message that ends in a
// letter or digit gets one, while one that ends in a full stop, a quotation mark, an
// apostrophe, a closing parenthesis or a space does not.
std::string withFullStop(const std::string& message);

// The title the program takes from its file's path (directories separated by '/' or
// '\'): the file name up to its first full stop, its first character as it stands and
// every letter after it in lower case. THERMO.EXE gives "Thermo", kelvomat "kelvomat".
// Letters outside ASCII stay as they are, so that no multi-byte character is split.
std::string applicationTitleFor(const std::string& programPath);

// For a handler that caught an exception (inside its catch block): the text the exception
// box shows for it, its message for an Exception, the server's words for a ServerFailure
// (box_texts.h) and an empty text for any other kind. The exception's cause goes to
// standard error on the way.
std::string exceptionBoxTextOfCurrentException();
