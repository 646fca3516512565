// SPDX-License-Identifier: MIT
// The TCP server and the status server over Windows sockets as Microsoft documents them
// (support/fake_winsock.h), where Wine behaves otherwise: when the listener is told of
// clients again, and which error a failed connection shows.
#include "platform/failure.h"
#include "platform/tcp_server.h"
#include "server/status_server.h"
#include "support/fake_winsock.h"
#include "support/serving.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string Request = "GET /?Themperature HTTP/1.0\r\n\r\n";
const std::string Answer = "answer";

const char* NameOf(FakeWinsock::Flavour flavour)
{
    return flavour == FakeWinsock::Flavour::Documented ? "as documented" : "Wine's accept";
}

// The TCP server on the fake, answering every first data and closing, or holding the
// connection where the test asks.
class TcpServerOnWindowsSockets : public ::testing::Test {
protected:
    void Listen(std::optional<int> connectionLimit = std::nullopt)
    {
        server = platform::createTcpServer(
            *winsock,
            [this](platform::TcpConnection& connection, std::string_view) {
                if (holdConnections) {
                    held.push_back(&connection);
                    return;
                }
                connection.send(Answer);
                connection.close(false);
            },
            [](const platform::ConnectionFailure& failure) { ADD_FAILURE() << "failed: " << failure.code; },
            connectionLimit);
        ASSERT_FALSE(server->listen(80, 5));
    }

    // Delivers what waits, and checks that the server does not keep bringing on more.
    void Run()
    {
        winsock->Run();
        ASSERT_TRUE(winsock->Idle()) << FakeWinsock::RunLimit << " messages and still more";
    }

    std::unique_ptr<FakeWinsock> winsock = std::make_unique<FakeWinsock>();
    std::unique_ptr<platform::TcpServer> server;
    bool holdConnections = false;
    std::vector<platform::TcpConnection*> held;
};

// Under Wine an accept that takes the last client is followed by a late notification, and
// the accept it brings finds none and re-enables nothing: the server watches the listener
// again, and the next client is heard. As documented, the same clients need nothing more.
TEST_F(TcpServerOnWindowsSockets, ClientsOneAfterAnotherAreAllAnswered)
{
    constexpr int Clients = 5;
    for (const auto flavour : {FakeWinsock::Flavour::Documented, FakeWinsock::Flavour::Wine}) {
        SCOPED_TRACE(NameOf(flavour));
        server.reset();
        winsock = std::make_unique<FakeWinsock>(flavour);
        Listen();
        for (int i = 1; i <= Clients; ++i) {
            const int client = winsock->Connect();
            winsock->Send(client, Request);
            Run();
            ASSERT_EQ(winsock->Received(client), Answer) << "client " << i << " unheard";
            EXPECT_TRUE(winsock->EndedByServer(client));
        }
        EXPECT_LE(winsock->AcceptNotifications(), 2 * Clients);
        EXPECT_EQ(server->connectionCount(), 0);
    }
}

// At its budget the server looks whether a client waits before it makes room. A client
// whose notification came but who left the queue before the server looked (a reset while
// queued) is found nowhere, and accept is not called: the server watches the listener
// again, so that the next client is heard, and takes the place of the idle one.
TEST_F(TcpServerOnWindowsSockets, AtTheBudgetAClientThatLeftTheQueueLeavesTheListenerHeard)
{
    Listen(1);
    const int idle = winsock->Connect();
    Run();
    ASSERT_EQ(server->connectionCount(), 1);
    const int leaving = winsock->Connect();
    winsock->Vanish(leaving);
    Run();
    const int newcomer = winsock->Connect();
    winsock->Send(newcomer, Request);
    Run();
    EXPECT_EQ(winsock->Received(newcomer), Answer);
    EXPECT_TRUE(winsock->EndedByServer(idle)) << "the idle client kept its place";
    EXPECT_EQ(server->connectionCount(), 0);
}

// At its budget with every connection held, accepting rests: the listener is not watched
// again then, which would bring on notification after notification, but when the retry
// comes; the waiting client is answered once a held connection has been closed.
TEST_F(TcpServerOnWindowsSockets, WhileAcceptingRestsTheListenerIsNotWatchedAgain)
{
    Listen(1);
    holdConnections = true;
    const int holder = winsock->Connect();
    winsock->Send(holder, Request);
    Run();
    ASSERT_EQ(held.size(), 1u);
    const int newcomer = winsock->Connect();
    winsock->Send(newcomer, Request);
    Run();
    const int notifications = winsock->AcceptNotifications();
    winsock->Advance(50ms);
    EXPECT_EQ(winsock->AcceptNotifications(), notifications) << "notified while resting";

    holdConnections = false;
    held.front()->close(false);
    winsock->Advance(1s);
    EXPECT_EQ(winsock->Received(newcomer), Answer);
    EXPECT_TRUE(winsock->Idle());
}

// The status server over the fake: what the user is shown when a connection fails before
// its first data has been handled, and that a request is still served with one read and
// one send.
TEST(StatusServerOnWindowsSockets, AConnectionFailureShowsWhereTheErrorCameFrom)
{
    const std::string readingAnswer = "HTTP/1.0 200 OK\r\n\r\nNo Data";
    const std::string resetText = platform::systemErrorText(WsaConnectionReset);
    struct Case {
        const char* name;
        std::function<void(FakeWinsock&, int client)> clientDoes;
        std::string shown;  // the exception box's text, none when empty
        std::string cause;  // the line on standard error after the client's address
        int reads;
        std::string answer;
    };
    const Case cases[] = {
        {"a request", [&](FakeWinsock& w, int c) { w.Send(c, Request); }, "", "", 1, readingAnswer},
        // FD_CLOSE brings the reset's error: nothing is read.
        {"a reset before any data", [](FakeWinsock& w, int c) { w.Reset(c); }, "Asynchronous socket error 10054",
         resetText, 0, ""},
        // FD_READ came without an error when the data arrived; by the time the server reads,
        // the reset has discarded the data and recv fails.
        {"data, then a reset before the data was read",
         [&](FakeWinsock& w, int c) {
             w.Send(c, Request);
             w.Reset(c);
         },
         "Windows socket error: " + resetText + " (10054), on API 'recv'", "recv: " + resetText, 1, ""},
        {"the network failing under the connection", [](FakeWinsock& w, int c) { w.FailNetwork(c, WsaNetworkDown); },
         "Asynchronous socket error 10050", platform::systemErrorText(WsaNetworkDown), 0, ""},
        {"a graceful close before any data", [](FakeWinsock& w, int c) { w.Close(c); }, "", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWinsock winsock;
        FailureRecorder failures;
        StatusServer server(
            winsock, [] { return std::string("No Data"); }, failures.report());
        server.start(80);
        const int client = winsock.Connect();
        winsock.Run();
        ASSERT_EQ(server.connectionCount(), 1);
        c.clientDoes(winsock, client);
        winsock.Run();
        const auto expected = c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown};
        EXPECT_EQ(failures.messages, expected);
        if (!c.cause.empty() && failures.causes.size() == 1) {
            EXPECT_EQ(failures.causes.front(), "client 127.0.0.1:" + std::to_string(50000 + client) + ": " + c.cause);
        }
        EXPECT_EQ(winsock.ReceiveCalls(client), c.reads);
        EXPECT_EQ(winsock.Received(client), c.answer);
        EXPECT_EQ(winsock.SendCalls(client), c.answer.empty() ? 0 : 1);
        EXPECT_EQ(server.connectionCount(), 0);
        EXPECT_TRUE(server.isListening());
    }
}

}  // namespace
