// The HTTP status server alone, without windows, for load measurements: the server
// component answering with a fixed reading, as the program does while connected.
//   kelvomat-http-bench-server [port]   (default 0: the system chooses; the port is printed)
#include "platform/tcp_server.h"
#include "server/exception.h"
#include "server/integer_text.h"
#include "server/status_server.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string>

namespace {

// The event loop without windows. A failure that escapes an event handler (a failing
// connection) is told on stderr instead of in a box, and the server goes on.
class BenchApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            return false;
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    platform::RaiseDescriptorLimit();
    BenchApplication application(argc, argv);
    const std::string readingText = "23.5000";
    StatusServer server{[&readingText] { return readingText; }};
    try {
        server.setPort(argc > 1 ? IntegerFromText(argv[1]) : 0);
        server.start();
    } catch (const Exception& exception) {
        std::fprintf(stderr, "%s\n", exception.what());
        return 1;
    }
    std::printf("%u\n", server.localPort());
    std::fflush(stdout);
    return application.exec();
}
