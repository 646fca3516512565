// SPDX-License-Identifier: MIT
#pragma once
// The HTTP status server's decisions, free of sockets and windows: which bytes answer
// the first data of a connection, and the fixed status page.
#include <optional>
#include <string>
#include <string_view>

// The complete answer for the root path: status line, empty line and the page whose
// script fetches "/?Themperature" once a second and shows the reading. 1283 bytes.
extern const std::string_view StatusPage;

// The answer to the first data received on a connection: the status page for "/",
// the status line with readingText for "/?Themperature", the refusal for any other
// GET target, and no answer at all for anything that is not a GET request line.
std::optional<std::string> answerRequest(std::string_view received, const std::string& readingText);

// Whether the received bytes hold a whole request head, up to its empty line. A client
// that asked with a GET and no body has nothing more to send after it.
bool requestHeadComplete(std::string_view received);
