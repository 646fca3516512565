#include "application.h"

#include "exception.h"
#include "message_boxes.h"

KelvomatApplication::KelvomatApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows were designed with classic 3D controls: etched group frames,
    // bevelled buttons, sunken fields.
    setStyle(QStringLiteral("Windows"));
}

bool KelvomatApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

void KelvomatApplication::ShowCurrentException()
{
    static bool boxOpen = false;
    std::string message;
    try {
        throw;
    } catch (const Exception& e) {
        message = e.what();
    } catch (...) {
    }
    // A handler that keeps failing while the box is open must not stack boxes.
    if (boxOpen)
        return;
    boxOpen = true;
    try {
        ShowExceptionBox(message);
    } catch (...) {
    }
    boxOpen = false;
}
