// SPDX-License-Identifier: MIT
// kelvomat-test-probe.dll: the driver's hook procedure. A WH_CALLWNDPROC hook set on the
// program's thread loads it into the program, and it answers the probe message there.
#include "probe.h"

namespace {

bool describeFont(HWND window, ProbeMemory& memory)
{
    auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    if (font == nullptr || GetObjectA(font, sizeof memory.font, &memory.font) == 0)
        return false;
    char text[512] = {};
    const int length = GetWindowTextA(window, text, sizeof text);
    HDC context = GetDC(window);
    HGDIOBJ before = SelectObject(context, font);
    const BOOL measured = GetTextExtentPoint32A(context, text, length, &memory.textExtent);
    SelectObject(context, before);
    ReleaseDC(window, context);
    return measured != FALSE;
}

void answer(HWND window, WPARAM request, LPARAM argument)
{
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, ProbeMemoryName);
    if (mapping == nullptr)
        return;
    if (auto* memory = static_cast<ProbeMemory*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(ProbeMemory)))) {
        if (request == DescribeFont) {
            memory->answered = describeFont(window, *memory);
        } else if (request == SetDecimalSeparator) {
            const char separator[] = {static_cast<char>(argument), '\0'};
            memory->answered = SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator);
        }
        UnmapViewOfFile(memory);
    }
    CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK probeHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto& call = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call.message == RegisterWindowMessageA(ProbeMessageName))
            answer(call.hwnd, call.wParam, call.lParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
