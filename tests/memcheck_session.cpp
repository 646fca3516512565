// SPDX-License-Identifier: MIT
// One session of the program as a user has it, made to run under valgrind's memcheck:
// start, connect to the gateway simulator, a few readings, the About box, Start the
// server, a few requests, Stop, Exit. Each step is checked; the exit status is 0 only
// when every step took effect.
//
// Exit ends the session through the application's event loop instead of ending the
// process at once, so that every object is destroyed and memcheck sees whatever the
// program failed to free.
#include "platform/posix/posix_serial_port.h"
#include "platform/descriptor_budget.h"
#include "server/http_answer.h"
#include "support/lock_files.h"
#include "support/sim_process.h"
#include "support/test_client.h"
#include "qt/about_dialog.h"
#include "qt/application.h"
#include "qt/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <future>

namespace {

// Generous: everything runs many times slower under memcheck.
constexpr int StepTimeoutMs = 120000;

bool Step(bool done, const char* what)
{
    std::printf("%s: %s\n", done ? "ok  " : "FAIL", what);
    std::fflush(stdout);
    return done;
}

template <class Control>
Control& Find(QWidget& window, const char* name)
{
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) {
        std::printf("FAIL: no control named %s\n", name);
        std::exit(EXIT_FAILURE);
    }
    return *control;
}

bool LabelShows(MainWindow& window, const char* text)
{
    auto& label = Find<QLabel>(window, "readingLabel");
    return QTest::qWaitFor([&] { return label.text() == QString::fromUtf8(text); }, StepTimeoutMs);
}

// Sends each request on a connection of its own, from another thread while the event
// loop serves, and compares every answer with what the program must send.
bool RequestsAnswered(std::uint16_t port, const std::string& reading)
{
    auto answers = std::async(std::launch::async, [port, reading] {
        for (const char* request : {"GET / HTTP/1.0\r\n\r\n", "GET /?Themperature HTTP/1.1\r\nHost: x\r\n\r\n",
                                    "GET /etc/passwd HTTP/1.0\r\n\r\n"}) {
            const TestClient::Reply reply = Exchange(port, request);
            if (reply.end != TestClient::End::Closed || reply.bytes != answerRequest(request, reading))
                return false;
        }
        return true;
    });
    return QTest::qWaitFor([&] { return answers.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           StepTimeoutMs) &&
           answers.get();
}

bool RunSession(MainWindow& window, AboutDialog& about, SimProcess& sim)
{
    auto& connectButton = Find<QPushButton>(window, "connectButton");
    Find<QComboBox>(window, "portNameBox").setEditText(QString::fromStdString(sim.SlavePath()));
    connectButton.click();
    if (!Step(!connectButton.isEnabled() && Find<QPushButton>(window, "disconnectButton").isEnabled(), "Connect"))
        return false;
    if (!Step(LabelShows(window, "21.5000"), "first reading"))
        return false;
    sim.Control("temp -3.0625");
    if (!Step(LabelShows(window, "-3.0625"), "a changed reading"))
        return false;

    Find<QAction>(window, "aboutAction").trigger();
    const bool aboutShown = about.isVisible();
    Find<QPushButton>(about, "okButton").click();
    if (!Step(aboutShown && !about.isVisible(), "About box shown and closed"))
        return false;

    Find<QLineEdit>(window, "serverPortEdit").setText("0");  // the system chooses a free port
    Find<QPushButton>(window, "startButton").click();
    const std::uint16_t port = window.presenter().statusServer().localPort();
    if (!Step(port != 0, "Start"))
        return false;
    if (!Step(RequestsAnswered(port, window.presenter().readingText()), "requests answered"))
        return false;
    Find<QPushButton>(window, "stopButton").click();
    return Step(!window.presenter().statusServer().isListening(), "Stop");
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::raiseDescriptorLimit();
    SimProcess sim({"--conversion-ms", "20", "--temp", "21.5"});
    // The system's backend, with its lock files away from the system's /run/lock.
    LockDirectory locks;
    platform::PosixSerialPort serial(locks.Path());

    Application application(argc, argv);
    // A box would wait for a click that never comes: tell it and fail instead.
    bool boxShown = false;
    auto tell = [&boxShown](const std::string& message) {
        std::printf("box: %s\n", message.c_str());
        boxShown = true;
    };
    application.setExceptionBox(tell);

    bool passed = false;
    {
        MainWindow mainWindow(serial, tell);
        mainWindow.setProgramEnd([] { QCoreApplication::quit(); });
        AboutDialog aboutDialog;
        QObject::connect(&mainWindow, &MainWindow::aboutRequested, &aboutDialog, &AboutDialog::showAndRaise);
        mainWindow.show();
        QTimer::singleShot(0, [&] {
            passed = RunSession(mainWindow, aboutDialog, sim);
            Find<QAction>(mainWindow, "exitAction").trigger();
        });
        application.exec();
    }
    passed = Step(passed && !boxShown, "Exit, nothing shown");
    return passed ? EXIT_SUCCESS : EXIT_FAILURE;
}
