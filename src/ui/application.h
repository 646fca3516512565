#pragma once
// The application object: it delivers every event on the one thread and shows an
// exception that escapes an event handler in the exception box, then goes on.
#include "message_boxes.h"

#include <QApplication>

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of the exception being handled in the exception box (an empty
    // text for one that is not an Exception); dropped while an exception box is open.
    static void showCurrentException();

    // Tests put a recorder in place of the real box (an empty one brings it back).
    void setExceptionBox(ShowMessage box) { exceptionBox_ = std::move(box); }

private:
    void showException(const std::string& message);

    ShowMessage exceptionBox_;
    bool exceptionBoxOpen_ = false;
};

// Runs an event handler. An exception that escapes it is shown right here, before it
// could unwind through the toolkit's own code (a button's click handling, say), which
// is not written for exceptions.
template <class Handler>
void RunShowingFailures(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        Application::showCurrentException();
    }
}
