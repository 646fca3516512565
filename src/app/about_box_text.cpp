// SPDX-License-Identifier: MIT
#include "about_box_text.h"

// The header's extern declarations give these const arrays external linkage; the build supplies
// their text.
const char GatewayPageAddress[] = KELVOMAT_GATEWAY_PAGE_ADDRESS;
const char SiteAddress[] = KELVOMAT_SITE_ADDRESS;
