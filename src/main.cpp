// SPDX-License-Identifier: MIT
// Kelvomat: reads a DS18B20 thermometer through the gateway, shows the temperature
// and publishes it over HTTP.
#include "platform/descriptor_budget.h"
#include "qt/program.h"

int main(int argc, char** argv)
{
    // Many browsers polling at once must not run the server out of descriptors.
    platform::raiseDescriptorLimit();
    return runProgram(argc, argv);
}
