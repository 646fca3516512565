// SPDX-License-Identifier: MIT
// What a reset storm leaves on standard error: the program's main window with its server
// started, on Qt's offscreen platform, and clients on 127.0.0.1 that connect and reset at
// once (SO_LINGER 0) as fast as they can for the given time. The first reset's exception
// box stays open meanwhile, as it would with no one at the screen, so every later one is
// written to standard error. Standard error goes to a file; the bench prints the resets,
// and the lines and bytes the file received.
//   reset_storm_bench [seconds [clients]]   (default: 5 seconds, 8 clients)
#include "base/cause_line.h"
#include "platform/serial_port.h"
#include "qt/application.h"
#include "qt/main_window.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Connects to the port on 127.0.0.1 and resets the connection at once.
bool connectAndReset(std::uint16_t port)
{
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const linger abortive{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(client);
    return connected;
}

// Counts the file's lines, and prints the first few and the last.
long linesIn(const std::string& path)
{
    constexpr long Shown = 14;
    std::ifstream file(path);
    long lines = 0;
    std::string last;
    for (std::string line; std::getline(file, line); last = line)
        if (++lines <= Shown)
            std::printf("  %s\n", line.c_str());
    if (lines > Shown + 1)
        std::printf("  ... (%ld lines)\n", lines - Shown - 1);
    if (lines > Shown)
        std::printf("  %s\n", last.c_str());
    return lines;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int clientCount = argc > 2 ? std::atoi(argv[2]) : 8;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application application(argc, argv);
    application.setQuitOnLastWindowClosed(false);  // the box is the one window shown
    MainWindow window(platform::systemSerialPort());
    window.findChild<QLineEdit*>(QStringLiteral("serverPortEdit"))->setText(QStringLiteral("0"));
    window.presenter().startClicked();
    const std::uint16_t port = window.presenter().statusServer().localPort();

    char path[] = "/tmp/kelvomat-reset-storm-XXXXXX";
    const int file = mkstemp(path);
    const int terminal = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);

    std::atomic<long> resets{0};
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.emplace_back([&] {
            while (Clock::now() < end)
                resets += connectAndReset(port);
        });
    // Once the clients are done and the server has dealt with their connections: the box
    // is dismissed, and the program ends as Exit ends it.
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (Clock::now() < end || window.presenter().statusServer().connectionCount() != 0)
            return;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                box->done(QMessageBox::Ok);
        QCoreApplication::exit(0);  // not quit(): that would close the window, which ends the program
    });
    done.start(100);
    application.exec();
    for (auto& client : clients)
        client.join();
    flushCauseLines();
    std::fflush(stderr);
    dup2(terminal, STDERR_FILENO);
    const off_t bytes = lseek(file, 0, SEEK_END);
    std::printf("standard error received:\n");
    const long lines = linesIn(path);
    std::printf("%ld resets in %d s by %d clients: standard error received %ld lines, %lld bytes\n", resets.load(),
                seconds, clientCount, lines, static_cast<long long>(bytes));
    close(file);
    unlink(path);
    return 0;
}
