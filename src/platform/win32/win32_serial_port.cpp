// SPDX-License-Identifier: MIT
#include "win32_serial_port.h"

#include <algorithm>
#include <windows.h>

namespace platform {

namespace {

// A read asks only for bytes that are already waiting and so completes at once. The
// bound merely keeps a read that the driver left pending from outliving its OVERLAPPED.
constexpr DWORD ReadCompletionMs = 100;

HANDLE handleOf(PortHandle port) { return reinterpret_cast<HANDLE>(port); }

// Every call starts from the port's own record, so that the fields the link does not
// set keep what the driver reported.
bool readDcb(PortHandle port, DCB& dcb)
{
    dcb = DCB{};
    dcb.DCBlength = sizeof(DCB);
    return GetCommState(handleOf(port), &dcb) != 0;
}

// The enumerations of LineSettings carry the DCB's own codes.
void copyToSettings(const DCB& dcb, LineSettings& settings)
{
    settings.baudRate = dcb.BaudRate;
    settings.byteSize = dcb.ByteSize;
    settings.parity = static_cast<Parity>(dcb.Parity);
    settings.stopBits = static_cast<StopBits>(dcb.StopBits);
    settings.binary = dcb.fBinary != 0;
    settings.outxCtsFlow = dcb.fOutxCtsFlow != 0;
    settings.outxDsrFlow = dcb.fOutxDsrFlow != 0;
    settings.dtrControl = static_cast<LineControl>(dcb.fDtrControl);
    settings.dsrSensitivity = dcb.fDsrSensitivity != 0;
    settings.discardNulls = dcb.fNull != 0;
    // RTS_CONTROL_TOGGLE has no name in LineControl but survives the way back.
    settings.rtsControl = static_cast<LineControl>(dcb.fRtsControl);
    settings.abortOnError = dcb.fAbortOnError != 0;
}

// Only the fields the link sets; the rest of the record stays as it is.
void copyToDcb(const LineSettings& settings, DCB& dcb)
{
    constexpr unsigned TwoBits = 3;
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = settings.byteSize;
    dcb.Parity = static_cast<BYTE>(settings.parity);
    dcb.StopBits = static_cast<BYTE>(settings.stopBits);
    dcb.fBinary = settings.binary;
    dcb.fOutxCtsFlow = settings.outxCtsFlow;
    dcb.fOutxDsrFlow = settings.outxDsrFlow;
    dcb.fDtrControl = static_cast<unsigned>(settings.dtrControl) & TwoBits;
    dcb.fDsrSensitivity = settings.dsrSensitivity;
    dcb.fNull = settings.discardNulls;
    dcb.fRtsControl = static_cast<unsigned>(settings.rtsControl) & TwoBits;
    dcb.fAbortOnError = settings.abortOnError;
}

// Waits at most timeoutMs for an overlapped operation to complete and tells whether
// it succeeded; GetLastError says why not (WAIT_TIMEOUT when it ran out of time). One that
// does not complete in time is cancelled, and the cancellation awaited, since the
// OVERLAPPED lives on the caller's stack.
bool awaitCompletion(HANDLE handle, OVERLAPPED& overlapped, DWORD timeoutMs)
{
    DWORD transferred = 0;
    // The OVERLAPPED carries no event, so the port's handle signals the completion.
    if (WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0)
        return GetOverlappedResult(handle, &overlapped, &transferred, FALSE) != 0;
    CancelIo(handle);
    GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
    SetLastError(WAIT_TIMEOUT);
    return false;
}

}  // namespace

bool Win32SerialPort::fail(const char* call)
{
    lastFailure_ = {call, static_cast<int>(GetLastError()), {}};
    return false;
}

PortHandle Win32SerialPort::open(const std::string& devicePath)
{
    // Share mode 0: nobody else may open the port while we hold it.
    HANDLE handle = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail("CreateFileA");
        return InvalidPortHandle;
    }
    return reinterpret_cast<PortHandle>(handle);
}

bool Win32SerialPort::getSettings(PortHandle port, LineSettings& settings)
{
    DCB dcb;
    if (!readDcb(port, dcb))
        return fail("GetCommState");
    copyToSettings(dcb, settings);
    return true;
}

bool Win32SerialPort::setSettings(PortHandle port, const LineSettings& settings)
{
    DCB dcb;
    if (!readDcb(port, dcb))
        return fail("GetCommState");
    copyToDcb(settings, dcb);
    return SetCommState(handleOf(port), &dcb) != 0 || fail("SetCommState");
}

void Win32SerialPort::setQueueSizes(PortHandle port, std::uint32_t input, std::uint32_t output)
{
    SetupComm(handleOf(port), input, output);
}

void Win32SerialPort::purgeBuffers(PortHandle port) { PurgeComm(handleOf(port), PURGE_TXCLEAR | PURGE_RXCLEAR); }

bool Win32SerialPort::writeAndWait(PortHandle port, const std::uint8_t* data, std::uint32_t count, int timeoutMs)
{
    OVERLAPPED overlapped{};
    if (!WriteFile(handleOf(port), data, count, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
        return fail("WriteFile");  // refused at once: nothing is under way to wait for
    return awaitCompletion(handleOf(port), overlapped, static_cast<DWORD>(std::max(timeoutMs, 0))) || fail("WriteFile");
}

std::uint32_t Win32SerialPort::bytesWaiting(PortHandle port)
{
    // A failed query leaves the status zeroed: nothing waiting. The line errors that
    // ClearCommError reports (and clears) do not concern the link.
    DWORD errors = 0;
    COMSTAT status{};
    ClearCommError(handleOf(port), &errors, &status);
    return status.cbInQue;
}

void Win32SerialPort::readWaiting(PortHandle port, std::uint8_t* buffer, std::uint32_t count)
{
    OVERLAPPED overlapped{};
    if (!ReadFile(handleOf(port), buffer, count, nullptr, &overlapped) && GetLastError() == ERROR_IO_PENDING)
        awaitCompletion(handleOf(port), overlapped, ReadCompletionMs);
}

void Win32SerialPort::pauseOneMillisecond() { Sleep(1); }

void Win32SerialPort::close(PortHandle port)
{
    if (port != InvalidPortHandle)
        CloseHandle(handleOf(port));
}

SerialPort& systemSerialPort()
{
    static Win32SerialPort port;
    return port;
}

}  // namespace platform
