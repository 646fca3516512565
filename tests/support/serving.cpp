#include "serving.h"

#include "message_boxes.h"

#include <QCoreApplication>

#include <QTimer>

ExceptionRecorder::ExceptionRecorder()
{
    SetExceptionBoxHandler([this](const std::string& message) { messages.push_back(message); });
}

ExceptionRecorder::~ExceptionRecorder() { SetExceptionBoxHandler(nullptr); }

bool ServeUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QTimer wakeUp;  // so that the loop looks at the condition again now and then
    wakeUp.start(std::chrono::milliseconds(5));
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
