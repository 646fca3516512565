// SPDX-License-Identifier: MIT
// What the Win32 front end gives the desktop: its windows' class carries the program's
// icon at the sizes the title bar and the taskbar show (not the system's default one); and
// COM is initialised apartment-threaded for the shell's calls while the program runs.
// This test program carries the same resources as kelvomat.exe.
#include "win32/com_apartment.h"
#include "win32/resource_ids.h"
#include "win32/window_parts.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdint>
#include <vector>

namespace {

struct IconPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first
};

IconPicture pictureOf(HICON icon)
{
    IconPicture picture;
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info))
        return picture;
    BITMAP bitmap{};
    GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    picture.width = bitmap.bmWidth;
    picture.height = bitmap.bmHeight;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture.width;
    format.bmiHeader.biHeight = -picture.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(picture.height), picture.pixels.data(), &format,
              DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return picture;
}

// The icon in the program's resources, loaded afresh at the given size.
HICON iconInResources(int width, int height)
{
    return static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_KELVOMAT), IMAGE_ICON, width, height, 0));
}

TEST(WindowClassIcon, BothSizesAreTheProgramsIcon)
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    registerWindowClass(instance, "KelvomatIconTest", DefWindowProcA);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    ASSERT_TRUE(GetClassInfoExA(instance, "KelvomatIconTest", &windowClass));

    const struct {
        const char* place;
        HICON icon;
        int width;
        int height;
    } sizes[] = {
        {"taskbar and Alt+Tab", windowClass.hIcon, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
        {"title bar", windowClass.hIconSm, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)},
    };
    for (const auto& size : sizes) {
        const IconPicture picture = pictureOf(size.icon);
        EXPECT_EQ(picture.width, size.width) << size.place;
        EXPECT_EQ(picture.height, size.height) << size.place;
        const HICON expected = iconInResources(size.width, size.height);
        ASSERT_NE(expected, nullptr) << size.place;
        EXPECT_EQ(picture.pixels, pictureOf(expected).pixels) << size.place;
        DestroyIcon(expected);
    }
    UnregisterClassA("KelvomatIconTest", instance);
}

// A thread in a single-threaded apartment cannot join the multithreaded one; one without
// COM can.
HRESULT joinMultithreadedApartment()
{
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(result))
        CoUninitialize();
    return result;
}

TEST(ComApartment, SingleThreadedWhileItLivesAndGoneAfterwards)
{
    ASSERT_EQ(joinMultithreadedApartment(), S_OK) << "COM already initialised before the test";
    {
        const ComApartment com;
        EXPECT_EQ(joinMultithreadedApartment(), RPC_E_CHANGED_MODE);
    }
    EXPECT_EQ(joinMultithreadedApartment(), S_OK);
}

// Initialised twice on one thread, as a program that already had COM would: each object
// undoes its own initialisation only.
TEST(ComApartment, NestedObjectsKeepTheApartmentUntilTheOuterEnds)
{
    {
        const ComApartment outer;
        {
            const ComApartment inner;
        }
        EXPECT_EQ(joinMultithreadedApartment(), RPC_E_CHANGED_MODE);
    }
    EXPECT_EQ(joinMultithreadedApartment(), S_OK);
}

}  // namespace
