// SPDX-License-Identifier: MIT
#pragma once
// The program's own texts are written in UTF-8. The Russian ones reach the system through
// its wide functions, so that they read as Russian whatever the system's code page: an
// ANSI function would take them in that code page, which is Windows-1251 on Russian Windows
// alone.
#include <string>
#include <string_view>

std::wstring toWide(std::string_view utf8);
