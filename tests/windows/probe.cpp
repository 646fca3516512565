// SPDX-License-Identifier: MIT
// kelvomat-test-probe.dll: the driver's hook procedure. A WH_CALLWNDPROC hook set on the
// program's thread loads it into the program, and it answers the probe message there.
#include "probe.h"

#include <cstring>
#include <string>

namespace {

constexpr DWORD HoldLimitMs = 20000;

std::wstring windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The letters drawn black on white, with room to their right: the last column they cover.
LONG drawnWidth(HDC compatible, const std::wstring& text, SIZE extent)
{
    const LONG width = extent.cx + 2 * extent.cy;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -extent.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC context = CreateCompatibleDC(compatible);
    HBITMAP bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        DeleteDC(context);
        return -1;
    }
    SelectObject(context, bitmap);
    SelectObject(context, GetCurrentObject(compatible, OBJ_FONT));
    PatBlt(context, 0, 0, width, extent.cy, WHITENESS);
    RECT all{0, 0, width, extent.cy};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &all, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    LONG drawn = 0;
    for (LONG y = 0; y < extent.cy; ++y)
        for (LONG x = drawn; x < width; ++x)
            if ((static_cast<const DWORD*>(bits)[y * width + x] & 0xFFFFFF) != 0xFFFFFF)
                drawn = x + 1;
    DeleteDC(context);
    DeleteObject(bitmap);
    return drawn;
}

bool describeFont(HWND window, ProbeMemory& memory)
{
    auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    if (font == nullptr || GetObjectA(font, sizeof memory.font, &memory.font) == 0)
        return false;
    const std::wstring text = windowText(window);
    HDC context = GetDC(window);
    HGDIOBJ before = SelectObject(context, font);
    const BOOL measured =
        GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &memory.textExtent);
    memory.drawnWidth = drawnWidth(context, text, memory.textExtent);
    SelectObject(context, before);
    ReleaseDC(window, context);
    return measured != FALSE;
}

// A message box loads the system's icon as any program does, shared within the process.
void describeIcon(HWND window, ProbeMemory& memory)
{
    const auto icon = reinterpret_cast<HICON>(SendMessageA(window, STM_GETICON, 0, 0));
    const char* name = icon == nullptr ? "none" : "other";
    const std::pair<LPCSTR, const char*> icons[] = {{IDI_HAND, "stop"},
                                                    {IDI_EXCLAMATION, "exclamation"},
                                                    {IDI_ASTERISK, "information"},
                                                    {IDI_QUESTION, "question"}};
    for (const auto& [id, iconName] : icons)
        if (icon != nullptr && icon == LoadIconA(nullptr, id))
            name = iconName;
    std::strncpy(memory.iconName, name, sizeof memory.iconName - 1);
}

bool answerIn(HWND window, WPARAM request, LPARAM argument, ProbeMemory& memory)
{
    switch (request) {
    case DescribeFont:
        return describeFont(window, memory);
    case SetDecimalSeparator: {
        const char separator[] = {static_cast<char>(argument), '\0'};
        return SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator) != FALSE;
    }
    case DescribeIcon:
        describeIcon(window, memory);
        return true;
    case DescribeCodePage:
        memory.codePage = GetACP();
        return true;
    case Repaint:
        return RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW) !=
               FALSE;
    case HoldAtExit:
        memory.held = FALSE;
        memory.released = FALSE;
        memory.holdProcessId = GetCurrentProcessId();
        return true;
    }
    return false;
}

// Runs with the driver's shared memory, when the driver is there.
template <class Use>
void withMemory(Use use)
{
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, ProbeMemoryName);
    if (mapping == nullptr)
        return;
    if (auto* memory = static_cast<ProbeMemory*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(ProbeMemory)))) {
        use(*memory);
        UnmapViewOfFile(memory);
    }
    CloseHandle(mapping);
}

// The process's end, in the loader's detach of this DLL: all that the program closed itself
// is closed by now, all that it left open is still open.
void holdIfAsked()
{
    withMemory([](ProbeMemory& memory) {
        if (memory.holdProcessId != GetCurrentProcessId())
            return;
        memory.held = TRUE;
        const DWORD start = GetTickCount();
        while (!memory.released && GetTickCount() - start < HoldLimitMs)
            Sleep(10);
    });
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK probeHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto& call = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call.message == RegisterWindowMessageA(ProbeMessageName))
            withMemory([&call](ProbeMemory& memory) {
                memory.answered = answerIn(call.hwnd, call.wParam, call.lParam, memory);
            });
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A non-null reserved pointer: the process is ending, not merely unloading the DLL.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr)
        holdIfAsked();
    return TRUE;
}
