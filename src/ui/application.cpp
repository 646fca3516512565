#include "application.h"

#include "server/exception.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows were designed with classic 3D controls: etched group frames,
    // bevelled buttons, sunken fields.
    setStyle(QStringLiteral("Windows"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

void Application::showCurrentException()
{
    std::string message;
    try {
        throw;
    } catch (const Exception& e) {
        message = e.what();
    } catch (...) {
    }
    if (auto* application = qobject_cast<Application*>(QCoreApplication::instance()))
        application->showException(message);
}

void Application::showException(const std::string& message)
{
    // A handler that keeps failing while the box is open must not stack boxes.
    if (exceptionBoxOpen_)
        return;
    exceptionBoxOpen_ = true;
    try {
        if (exceptionBox_)
            exceptionBox_(message);
        else
            ShowExceptionBox(message);
    } catch (...) {
    }
    exceptionBoxOpen_ = false;
}
