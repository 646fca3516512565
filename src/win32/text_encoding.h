// SPDX-License-Identifier: MIT
#pragma once
// The program's own texts are written in UTF-8; the Windows ANSI functions take the
// Russian ones in Windows-1251, as Russian Windows shows them, whatever the system's code
// page.
#include <string>
#include <string_view>

std::string toWindows1251(std::string_view utf8);
