// SPDX-License-Identifier: MIT
#pragma once
// The numbers of the resources that kelvomat.rc puts into the exe and the program loads.

// The program's icon. The lowest number, so that Explorer shows it for the file.
#define IDI_KELVOMAT 1
