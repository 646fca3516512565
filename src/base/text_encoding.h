// SPDX-License-Identifier: MIT
#pragma once
// Text between Windows' code pages and its wide characters. The program's own texts are
// written in UTF-8 (CP_UTF8); the Russian ones reach the system through its wide functions,
// so that they read as Russian whatever the system's code page: an ANSI function would take
// them in that code page, which is Windows-1251 on Russian Windows alone. What the system
// gives in its ANSI code page (CP_ACP) goes to standard error as UTF-8.
#include <string>
#include <string_view>

std::wstring toWide(std::string_view text, unsigned codePage);
std::string toUtf8(std::wstring_view wide);
