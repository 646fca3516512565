#include "serving.h"

#include "server/status_server.h"
#include "ui/application.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

namespace {

Application& TheApplication() { return *qobject_cast<Application*>(QCoreApplication::instance()); }

}  // namespace

ExceptionRecorder::ExceptionRecorder()
{
    TheApplication().setExceptionBox([this](const std::string& message) { messages.push_back(message); });
}

ExceptionRecorder::~ExceptionRecorder() { TheApplication().setExceptionBox(nullptr); }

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

std::vector<std::unique_ptr<TestClient>> HoldIdleClients(StatusServer& server, int count)
{
    constexpr int AtATime = 5;
    const int before = server.connectionCount();
    std::vector<std::unique_ptr<TestClient>> clients;
    while (static_cast<int>(clients.size()) < count) {
        for (int i = 0; i < AtATime && static_cast<int>(clients.size()) < count; ++i)
            clients.push_back(std::make_unique<TestClient>(server.localPort()));
        const int held = before + static_cast<int>(clients.size());
        if (!ServeUntil([&] { return server.connectionCount() == held; })) {
            ADD_FAILURE() << "the server holds " << server.connectionCount() << " of " << held << " clients";
            break;
        }
    }
    return clients;
}
