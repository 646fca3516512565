#pragma once
#include <QApplication>

// The application object: it delivers every event on the one thread and shows an
// exception that escapes an event handler in the exception box, then goes on.
class KelvomatApplication : public QApplication {
public:
    KelvomatApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of the exception being handled (empty for one that is not
    // an Exception); dropped while an exception box is already open.
    static void ShowCurrentException();
};

// Runs an event handler. An exception that escapes it is shown right here, before it
// could unwind through the toolkit's own code (a button's click handling, say), which
// is not written for exceptions.
template <class Handler>
void Dispatch(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        KelvomatApplication::ShowCurrentException();
    }
}
