// SPDX-License-Identifier: MIT
// The HTTP status server alone, without windows, for load measurements: the server
// answering with a fixed reading on Qt's event loop, as the program does while connected.
//   kelvomat-http-bench-server [port]   (default 0: the system chooses; the port is printed)
#include "app/box_texts.h"
#include "platform/descriptor_budget.h"
#include "server/integer_text.h"
#include "server/status_server.h"
#include "qt/qt_event_loop.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    platform::raiseDescriptorLimit();
    QCoreApplication application(argc, argv);
    QtEventLoop loop;
    const std::string readingText = "23.5000";
    // A failing connection is told on stderr instead of in a box, and the server goes on.
    StatusServer server{
        loop, [&readingText] { return readingText; },
        [](const ServerFailure& failure) { std::fprintf(stderr, "%s\n", exceptionBoxText(failure).c_str()); }};
    const auto port = argc > 1 ? integerFromText(argv[1]) : std::optional<std::int32_t>(0);
    if (!port) {
        std::fprintf(stderr, "%s\n", notAnIntegerText(argv[1]).c_str());
        return 1;
    }
    try {
        server.start(*port);
    } catch (const ServerFailure& failure) {
        std::fprintf(stderr, "%s\n", exceptionBoxText(failure).c_str());
        return 1;
    }
    std::printf("%u\n", server.localPort());
    std::fflush(stdout);
    return application.exec();
}
