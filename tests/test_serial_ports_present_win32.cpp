// SPDX-License-Identifier: MIT
// The COM ports that Windows lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, read from the
// registry itself. Wine enters there only the ports its mount manager found on its own
// (COM1 for /dev/ttyS0, say), not the ports a prefix maps to other devices, as the tests'
// session does: so each test gives the process a machine key of its own, whose entries it
// writes.
#include "platform/serial_ports_present.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

namespace {

constexpr char TestMachineKey[] = "Software\\Kelvomat tests\\machine";
constexpr char SerialCommKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// For the life of the object, HKEY_LOCAL_MACHINE of this process is a fresh volatile key of
// the current user's, with nothing in it.
class MachineKeyOfOurOwn {
public:
    MachineKeyOfOurOwn()
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, TestMachineKey);
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, TestMachineKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &machine_, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_), ERROR_SUCCESS);
    }

    ~MachineKeyOfOurOwn()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(machine_);
        RegDeleteTreeA(HKEY_CURRENT_USER, TestMachineKey);
    }

    MachineKeyOfOurOwn(const MachineKeyOfOurOwn&) = delete;
    MachineKeyOfOurOwn& operator=(const MachineKeyOfOurOwn&) = delete;

    void addPort(const char* device, const std::string& port) { add(device, REG_SZ, port.c_str(), port.size() + 1); }

    void addNumber(const char* device, DWORD number) { add(device, REG_DWORD, &number, sizeof number); }

private:
    // The SERIALCOMM key is made with the first entry.
    void add(const char* device, DWORD type, const void* data, std::size_t size)
    {
        HKEY serialComm = nullptr;
        ASSERT_EQ(RegCreateKeyExA(machine_, SerialCommKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &serialComm, nullptr),
                  ERROR_SUCCESS);
        const LONG written =
            RegSetValueExA(serialComm, device, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
        RegCloseKey(serialComm);
        ASSERT_EQ(written, ERROR_SUCCESS);
    }

    HKEY machine_ = nullptr;
};

TEST(serialPortsPresentWin32, ComPortsInNumericOrderEachOnceOtherNamesAfterThem)
{
    MachineKeyOfOurOwn machine;
    machine.addPort("\\Device\\Serial11", "COM12");
    machine.addPort("\\Device\\VCP0", "CNCA0");
    machine.addPort("\\Device\\Serial1", "COM2");
    machine.addPort("\\Device\\Serial9", "COM10");
    machine.addPort("\\Device\\ProlificSerial0", "COM3");
    machine.addPort("\\Device\\Serial2", "COM3");
    EXPECT_EQ(platform::serialPortsPresent(), (std::vector<std::string>{"COM2", "COM3", "COM10", "COM12", "CNCA0"}));
}

// An entry that is not a string, or one longer than a port name can be, names no port; the
// entries after it still count.
TEST(serialPortsPresentWin32, EntriesThatNameNoPortAreLeftOut)
{
    MachineKeyOfOurOwn machine;
    machine.addPort("\\Device\\Serial0", "COM1");
    machine.addNumber("\\Device\\Modem0", 5);
    machine.addPort("\\Device\\Serial4", std::string(300, 'X'));
    machine.addPort("\\Device\\Serial5", "COM6");
    EXPECT_EQ(platform::serialPortsPresent(), (std::vector<std::string>{"COM1", "COM6"}));
}

// A machine with no serial port has no SERIALCOMM key at all.
TEST(serialPortsPresentWin32, NoKeyNoPorts)
{
    MachineKeyOfOurOwn machine;
    EXPECT_EQ(platform::serialPortsPresent(), std::vector<std::string>{});
}

}  // namespace
