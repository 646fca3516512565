// SPDX-License-Identifier: MIT
#pragma once
// What the About box says, the same in every front end: one sentence over three lines, the
// last of them the link to the gateway's page, the version, and the maker's site.
inline constexpr const char* AboutCaption = "About Kelvomat";
inline constexpr const char* AboutDescriptionLine1 = "Бесплатная программа для работы с цифровыми";
inline constexpr const char* AboutDescriptionLine2 = "термометрами DS18B20 при помощи";
inline constexpr const char* AboutGatewayLinkText = "шлюза Brindax";
inline constexpr const char* AboutVersionText = "Версия: 1.0";

// Addresses fixed when the program is built; SiteAddress is also its link's text.
extern const char GatewayPageAddress[];
extern const char SiteAddress[];
