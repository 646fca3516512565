/*
 * Guards the delivery of events: what a handler throws is caught here, written as a cause line and
 * shown in the exception box, after which the event loop goes on.
 */
#include "application.h"

#include "base/cause_line.h"
#include "base/exception.h"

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
        // Rethrowing sorts the exception by type, so this may run only inside a catch block; with
        // none being handled, a bare throw terminates the program.
        throw;
    } catch (const Exception& e) {
        message = e.what();
        writeCauseLine(e.cause());
    } catch (const std::exception& e) {
        writeCauseLine(e.what());
    } catch (...) {
        writeCauseLine("an unknown failure");
    }
    showExceptionBox(message);
}

void Application::showExceptionBox(const std::string& message)
{
    // Null also when the instance is a plain QApplication; the box is then shown directly.
    auto* application = qobject_cast<Application*>(QCoreApplication::instance());
    if (application == nullptr) {
        ::showExceptionBox(message);
        return;
    }
    application->gate_.show(message, application->exceptionBox_ ? application->exceptionBox_ : ::showExceptionBox);
}
