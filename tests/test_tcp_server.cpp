// SPDX-License-Identifier: MIT
// The platform's TCP server on real sockets on 127.0.0.1, beneath the status server: what
// its connections promise the handler, and which connection gives up its place when the
// server is at its budget. Clients run on threads of their own while the test's event
// loop serves.
#include "platform/tcp_server.h"
#include "support/serving.h"
#include "support/socket_errors.h"
#include "support/tcp_server_fixture.h"
#include "support/test_client.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

namespace {

// The first data comes with the event as the client sent it, taken with one read.
TEST_F(TcpServerTest, TheFirstDataComesWithTheEvent)
{
    std::vector<std::string> arrived;
    handle = [&arrived](platform::TcpConnection& connection, std::string_view data) {
        arrived.emplace_back(data);
        connection.send(Answer);
        connection.close(false);
    };
    const auto reply = ServeWhile([this] { return Exchange(port, Request); });
    EXPECT_EQ(reply.bytes, Answer);
    EXPECT_EQ(arrived, std::vector<std::string>{Request});
    EXPECT_TRUE(failures.empty());
}

TEST_F(TcpServerTest, AResetBeforeTheFirstDataIsReportedWithTheClientsAddress)
{
    TestClient client(port);
    ASSERT_TRUE(ServeUntil([&] { return server->connectionCount() == 1; }));
    client.Reset();
    ASSERT_TRUE(ServeUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.front().where, platform::ConnectionFailure::Where::Notification);
    EXPECT_EQ(failures.front().code, ConnectionReset);
    EXPECT_TRUE(failures.front().peerName.starts_with("127.0.0.1:")) << failures.front().peerName;
    EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(TcpServerTest, ListeningOnAPortInUseNamesBindAndTheSystemsReason)
{
    const auto second = platform::createTcpServer(
        TestLoop(), [](platform::TcpConnection&, std::string_view) {}, [](const platform::ConnectionFailure&) {});
    const auto failure = second->listen(port, Backlog);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, platform::SocketCall::Bind);
    EXPECT_EQ(failure->cause.code, AddressInUse);
    EXPECT_EQ(platform::describe(failure->cause), "bind: " + platform::systemErrorText(AddressInUse));
    EXPECT_FALSE(second->isListening());
}

// A server whose budget holds two client connections: which one gives up its place for a
// newcomer.
class TcpServerBudgetTest : public TcpServerTest {
protected:
    static constexpr int ConnectionLimit = 2;

    TcpServerBudgetTest() { server = CreateServer(ConnectionLimit); }

    // Connects, sends a request and serves until the answer has ended (or a generous time
    // has passed); what came.
    TestClient::Reply Newcomer(TestClient& client)
    {
        client.Connect(port);
        client.Send(Request);
        TestClient::Reply reply;
        ServeUntil([&] { return client.ReadSoFar(reply); });
        return reply;
    }
};

// A connection the server has answered and is only draining goes before one that has sent
// nothing, although that one has waited longer.
TEST_F(TcpServerBudgetTest, AnAnsweredConnectionMakesRoomBeforeAnIdleOne)
{
    const auto idle = HoldIdleClients(*server, 1);
    TestClient answered(port);
    answered.Send("GET / HTTP/1.0\r\n");  // and never the rest: the server drains for a while
    TestClient::Reply answer;
    ASSERT_TRUE(ServeUntil([&] { return answered.ReadSoFar(answer); }));
    ASSERT_EQ(answer.bytes, Answer);
    ASSERT_EQ(server->connectionCount(), ConnectionLimit);

    TestClient newcomer;
    const auto reply = Newcomer(newcomer);
    EXPECT_EQ(reply.bytes, Answer);
    EXPECT_EQ(server->connectionCount(), ConnectionLimit) << "the idle one and the newcomer";
    EXPECT_FALSE(idle[0]->ClosedByServer());
    EXPECT_TRUE(failures.empty());
}

// With nothing answered, the client that has waited longest without sending anything goes.
TEST_F(TcpServerBudgetTest, TheLongestIdleConnectionMakesRoom)
{
    const auto idle = HoldIdleClients(*server, ConnectionLimit);
    TestClient newcomer;
    const auto reply = Newcomer(newcomer);
    EXPECT_EQ(reply.bytes, Answer);
    EXPECT_EQ(server->connectionCount(), ConnectionLimit);
    EXPECT_TRUE(idle[0]->ClosedByServer());
    EXPECT_FALSE(idle[1]->ClosedByServer());
    EXPECT_TRUE(server->isListening());
}

// Connections that the handler holds can make no room: the newcomer waits, unanswered and
// not turned away, until one of them has been closed.
TEST_F(TcpServerBudgetTest, AcceptingWaitsUntilAHeldConnectionIsReleased)
{
    const auto answerAndClose = handle;
    std::vector<platform::TcpConnection*> held;
    handle = [&held](platform::TcpConnection& connection, std::string_view) { held.push_back(&connection); };
    std::vector<std::unique_ptr<TestClient>> holders;
    for (int i = 0; i < ConnectionLimit; ++i) {
        holders.push_back(std::make_unique<TestClient>(port));
        holders.back()->Send(Request);
    }
    ASSERT_TRUE(ServeUntil([&] { return held.size() == holders.size(); }));

    TestClient newcomer(port);
    newcomer.Send(Request);
    // Lets the server find itself at its budget a few times.
    const auto lookedAgain = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    ServeUntil([&] { return std::chrono::steady_clock::now() >= lookedAgain; });
    TestClient::Reply reply;
    EXPECT_FALSE(newcomer.ReadSoFar(reply)) << "ended with " << reply.bytes.size() << " bytes";
    EXPECT_EQ(held.size(), holders.size());

    handle = answerAndClose;
    held.front()->close(false);
    ASSERT_TRUE(ServeUntil([&] { return newcomer.ReadSoFar(reply); }));
    EXPECT_EQ(reply.bytes, Answer);
    EXPECT_TRUE(holders.front()->ClosedByServer());
    EXPECT_FALSE(holders.back()->ClosedByServer());
    EXPECT_TRUE(failures.empty());
}

}  // namespace
