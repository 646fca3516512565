// SPDX-License-Identifier: MIT
#pragma once
// The application object: it delivers every event on the one thread and shows an
// exception that escapes an event handler in the exception box, then goes on.
#include "app/exception_box_gate.h"
#include "message_boxes.h"

#include <QApplication>

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of the exception being handled in the exception box (an empty
    // text for one that is not an Exception).
    static void showCurrentException();
    // Shows the exception box; one at a time (exception_box_gate.h).
    static void showExceptionBox(const std::string& message);

    // Tests put a recorder in place of the real box (an empty one brings it back).
    void setExceptionBox(ShowMessage box) { exceptionBox_ = std::move(box); }

private:
    ShowMessage exceptionBox_;
    ExceptionBoxGate gate_;
};
