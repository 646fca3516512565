// SPDX-License-Identifier: MIT
#include "application.h"

#include "app/exception_box_text.h"

// Turns an exception that escapes an event handler into a message box, so the event loop goes on;
// the static functions reach the shared gate through the running application object.
Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows were designed with classic 3D controls: etched group frames,
    // bevelled buttons, sunken fields.
    setStyle(QStringLiteral("Windows"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Boxes wait in nested event loops, so this call can be re-entered; the innermost one catches,
    // before the exception unwinds through Qt's loop.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

// Call it only inside a catch block: the text comes from the exception being handled.
void Application::showCurrentException() { showExceptionBox(exceptionBoxTextOfCurrentException()); }

void Application::showExceptionBox(const std::string& message)
{
    auto* application = qobject_cast<Application*>(QCoreApplication::instance());
    // Without an Application instance there is no gate or recorder, so the real box opens
    // directly.
    if (application == nullptr) {
        ::showExceptionBox(message);
        return;
    }
    application->gate_.show(message, application->exceptionBox_ ? application->exceptionBox_ : ::showExceptionBox);
}
