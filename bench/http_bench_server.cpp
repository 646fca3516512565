// The HTTP status server alone, without windows, for load measurements: the server
// component answering with a fixed reading, as the program does while connected.
//   kelvomat-http-bench-server [port]   (default 0: the system chooses; the port is printed)
#include "application.h"
#include "exception.h"
#include "http.h"
#include "message_boxes.h"
#include "platform/tcp_server.h"
#include "server_socket.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    platform::RaiseDescriptorLimit();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    KelvomatApplication application(argc, argv);
    // A failing connection is told on stderr instead of in a box; the server goes on.
    SetExceptionBoxHandler([](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
    const std::string readingText = "23.5000";
    TServerSocket server;
    server.OnClientRead = [&readingText](TCustomWinSocket& Socket) { AnswerClient(Socket, readingText); };
    try {
        server.SetPort(argc > 1 ? StrToInt(argv[1]) : 0);
        server.Open();
    } catch (const Exception& exception) {
        std::fprintf(stderr, "%s\n", exception.what());
        return 1;
    }
    std::printf("%u\n", server.LocalPort());
    std::fflush(stdout);
    return application.exec();
}
