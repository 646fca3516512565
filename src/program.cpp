/*
 * Builds both windows, publishes them through Form1 and AboutBox and runs the application's event
 * loop, returning 0 even after an exception it caught.
 */
#include "program.h"

#include "Unit1.h"
#include "Unit2.h"
#include "application.h"

int RunProgram(int& argc, char** argv, const std::function<void()>& afterMainWindowBuilt)
{
    KelvomatApplication application(argc, argv);
    try {
        TForm1 mainWindow;
        Form1 = &mainWindow;
        if (afterMainWindowBuilt)
            afterMainWindowBuilt();
        TAboutBox aboutBox;
        AboutBox = &aboutBox;
        mainWindow.show();
        application.exec();
    } catch (...) {
        // Unwinding has already destroyed the windows, so the globals would otherwise dangle.
        Form1 = nullptr;
        AboutBox = nullptr;
        KelvomatApplication::ShowCurrentException();
    }
    return 0;
}
