/*
 * Builds the main window and the About dialog, joins them by a signal and runs the event loop.
 */
#include "program.h"

#include "about_dialog.h"
#include "application.h"
#include "main_window.h"

int runProgram(int& argc, char** argv, const std::function<void()>& afterMainWindowBuilt)
{
    Application application(argc, argv);
    // The application object is made outside the try block, so it still exists when the handler
    // shows its box.
    try {
        MainWindow mainWindow(platform::systemSerialPort());
        if (afterMainWindowBuilt)
            afterMainWindowBuilt();
        AboutDialog aboutDialog;
        QObject::connect(&mainWindow, &MainWindow::aboutRequested, &aboutDialog, &AboutDialog::showAndRaise);
        mainWindow.show();
        application.exec();
    } catch (...) {
        Application::showCurrentException();
    }
    return 0;
}
