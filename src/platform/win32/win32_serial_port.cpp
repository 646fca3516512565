// SPDX-License-Identifier: MIT
#include "win32_serial_port.h"

#include <algorithm>

namespace platform {

namespace {

// A read asks only for bytes that are already waiting and so completes at once. The
// bound merely keeps a read that the driver left pending from outliving its OVERLAPPED.
constexpr DWORD ReadCompletionMs = 100;

HANDLE handleOf(PortHandle port) { return reinterpret_cast<HANDLE>(port); }

BYTE parityCode(Parity parity)
{
    switch (parity) {
    case Parity::Odd:
        return ODDPARITY;
    case Parity::Even:
        return EVENPARITY;
    case Parity::None:
        break;
    }
    return NOPARITY;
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

void setLineInDcb(DCB& dcb, const SerialLine& line)
{
    dcb.BaudRate = line.baudRate;
    dcb.ByteSize = line.dataBits;
    dcb.Parity = parityCode(line.parity);
    dcb.StopBits = line.stopBits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
}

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

ConfigureOutcome Win32SerialPort::configure(PortHandle port, const SerialLine& line, QueueSizes queues)
{
    // The port's own record, so that the fields the line does not decide keep what the
    // driver reported.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handleOf(port), &dcb)) {
        fail("GetCommState");
        return ConfigureOutcome::SettingsUnreadable;
    }
    setLineInDcb(dcb, line);
    if (!SetCommState(handleOf(port), &dcb)) {
        fail("SetCommState");
        return ConfigureOutcome::LineRefused;
    }
    SetupComm(handleOf(port), queues.receive, queues.transmit);
    return ConfigureOutcome::Configured;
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
