// SPDX-License-Identifier: MIT
#include "program.h"

#include "about_dialog.h"
#include "application.h"
#include "base/cause_line.h"
#include "main_window.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// The exit code of a start that failed before any window could say why.
constexpr int StartFailedExitCode = 1;

// The descriptors that the window system's connection, Qt's event loop and its plugins take
// while the application object is made, with room to spare. Without them glib ends the
// process with a trap before Qt can report anything.
constexpr int DescriptorsToStart = 16;

[[noreturn]] void endStartUp(const std::string& reason)
{
    writeCauseLine(reason);
    std::_Exit(StartFailedExitCode);
}

void requireDescriptorsToStart()
{
    std::vector<int> taken;
    for (int i = 0; i < DescriptorsToStart; ++i) {
        const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            break;
        taken.push_back(descriptor);
    }
    const auto free = static_cast<int>(taken.size());
    for (const int descriptor : taken)
        ::close(descriptor);
    if (free < DescriptorsToStart)
        endStartUp("cannot start the window system: " + std::to_string(free) + " file descriptors free, it needs " +
                   std::to_string(DescriptorsToStart));
}

// Qt reports a window system that it cannot start (no display, a platform plugin that is
// missing or fails) with a fatal message and aborts. While the application object is being
// made, that message ends the program here with its reason on one line. Qt's messages
// before it are held so that the reason stands alone: the first from its platform layer
// names it ("could not connect to display :99"); on success they are passed on.
// A message handler is a plain function, so what it holds is the file's own.
class WindowSystemStart {
public:
    WindowSystemStart() { previous_ = qInstallMessageHandler(&WindowSystemStart::hold); }
    ~WindowSystemStart()
    {
        qInstallMessageHandler(previous_);
        for (const auto& message : held_)
            qt_message_output(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                              message.text);
        held_.clear();
    }
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;

private:
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtFatalMsg)
            endStartUp("cannot start the window system: " + reason(text).toStdString());
        held_.push_back({type, QByteArray(context.category), text});
    }

    static QString reason(const QString& fatalText)
    {
        for (const auto& message : held_)
            if (message.category.startsWith("qt.qpa"))
                return message.text;
        return fatalText.section(QLatin1Char('\n'), 0, 0);
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

// Qt's widgets cannot undo a construction that runs out of memory halfway: unwinding from
// there crashes. Until the message loop runs, running out of memory ends the program with
// one line instead. The line is written without allocating.
class OutOfMemoryEndsStartUp {
public:
    OutOfMemoryEndsStartUp() : previous_(std::set_new_handler(&end)) {}
    ~OutOfMemoryEndsStartUp() { std::set_new_handler(previous_); }
    OutOfMemoryEndsStartUp(const OutOfMemoryEndsStartUp&) = delete;
    OutOfMemoryEndsStartUp& operator=(const OutOfMemoryEndsStartUp&) = delete;

private:
    [[noreturn]] static void end()
    {
        static constexpr char line[] = "kelvomat: out of memory while starting\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
        std::_Exit(StartFailedExitCode);
    }

    std::new_handler previous_;
};

std::unique_ptr<Application> startApplication(int& argc, char** argv)
{
    requireDescriptorsToStart();
    const WindowSystemStart watch;
    return std::make_unique<Application>(argc, argv);
}

}  // namespace

int runProgram(int& argc, char** argv, const std::function<void()>& afterMainWindowBuilt)
{
    std::optional<OutOfMemoryEndsStartUp> starting(std::in_place);
    const auto application = startApplication(argc, argv);
    try {
        MainWindow mainWindow(platform::systemSerialPort());
        if (afterMainWindowBuilt)
            afterMainWindowBuilt();
        AboutDialog aboutDialog;
        QObject::connect(&mainWindow, &MainWindow::aboutRequested, &aboutDialog, &AboutDialog::showAndRaise);
        mainWindow.show();
        starting.reset();
        application->exec();
    } catch (...) {
        Application::showCurrentException();
    }
    return 0;
}
