#include "win32_serial_port.h"

#include <algorithm>
#include <windows.h>

namespace platform {

namespace {

// A read asks only for bytes that are already waiting and so completes at once. The
// bound merely keeps a read that the driver left pending from outliving its OVERLAPPED.
constexpr DWORD ReadCompletionMs = 100;

HANDLE Handle(PortHandleType port) { return reinterpret_cast<HANDLE>(port); }

// Every call starts from the port's own record, so that the fields the link does not
// set keep what the driver reported.
bool ReadDcb(PortHandleType port, DCB& dcb)
{
    dcb = DCB{};
    dcb.DCBlength = sizeof(DCB);
    return GetCommState(Handle(port), &dcb) != 0;
}

// The enumerations of LineSettings carry the DCB's own codes.
void CopyToSettings(const DCB& dcb, LineSettings& settings)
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
void CopyToDcb(const LineSettings& settings, DCB& dcb)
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
// it succeeded. One that does not complete in time is cancelled, and the cancellation
// awaited, since the OVERLAPPED lives on the caller's stack.
bool AwaitCompletion(HANDLE handle, OVERLAPPED& overlapped, DWORD timeoutMs)
{
    DWORD transferred = 0;
    // The OVERLAPPED carries no event, so the port's handle signals the completion.
    if (WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0)
        return GetOverlappedResult(handle, &overlapped, &transferred, FALSE) != 0;
    CancelIo(handle);
    GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
    return false;
}

}  // namespace

PortHandleType Win32SerialPort::Open(const std::string& devicePath)
{
    // Share mode 0: nobody else may open the port while we hold it.
    HANDLE handle = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    return handle == INVALID_HANDLE_VALUE ? InvalidPortHandle : reinterpret_cast<PortHandleType>(handle);
}

bool Win32SerialPort::GetSettings(PortHandleType port, LineSettings& settings)
{
    DCB dcb;
    if (!ReadDcb(port, dcb))
        return false;
    CopyToSettings(dcb, settings);
    return true;
}

bool Win32SerialPort::SetSettings(PortHandleType port, const LineSettings& settings)
{
    DCB dcb;
    if (!ReadDcb(port, dcb))
        return false;
    CopyToDcb(settings, dcb);
    return SetCommState(Handle(port), &dcb) != 0;
}

void Win32SerialPort::SetQueueSizes(PortHandleType port, std::uint32_t input, std::uint32_t output)
{
    SetupComm(Handle(port), input, output);
}

void Win32SerialPort::PurgeBuffers(PortHandleType port) { PurgeComm(Handle(port), PURGE_TXCLEAR | PURGE_RXCLEAR); }

bool Win32SerialPort::WriteAndWait(PortHandleType port, const std::uint8_t* data, std::uint32_t count, int timeoutMs)
{
    OVERLAPPED overlapped{};
    if (!WriteFile(Handle(port), data, count, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
        return false;  // refused at once: nothing is under way to wait for
    return AwaitCompletion(Handle(port), overlapped, static_cast<DWORD>(std::max(timeoutMs, 0)));
}

std::uint32_t Win32SerialPort::BytesWaiting(PortHandleType port)
{
    // A failed query leaves the status zeroed: nothing waiting. The line errors that
    // ClearCommError reports (and clears) do not concern the link.
    DWORD errors = 0;
    COMSTAT status{};
    ClearCommError(Handle(port), &errors, &status);
    return status.cbInQue;
}

void Win32SerialPort::ReadWaiting(PortHandleType port, std::uint8_t* buffer, std::uint32_t count)
{
    OVERLAPPED overlapped{};
    if (!ReadFile(Handle(port), buffer, count, nullptr, &overlapped) && GetLastError() == ERROR_IO_PENDING)
        AwaitCompletion(Handle(port), overlapped, ReadCompletionMs);
}

void Win32SerialPort::PauseOneMillisecond() { Sleep(1); }

void Win32SerialPort::Close(PortHandleType port)
{
    if (port != InvalidPortHandle)
        CloseHandle(Handle(port));
}

SerialPort& SystemSerialPort()
{
    static Win32SerialPort port;
    return port;
}

}  // namespace platform
