// The platform's TCP server on real sockets on 127.0.0.1, beneath the status server: what
// its connections promise the handler, and which connection gives up its place when the
// server is at its budget. Clients run on threads of their own while the test's event
// loop serves.
#include "platform/tcp_server.h"
#include "support/descriptors_used_up.h"
#include "support/poll_event_loop.h"
#include "support/serving.h"
#include "support/test_client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string Request = "GET / HTTP/1.0\r\n\r\n";
const std::string Answer = "answer";
constexpr int Backlog = 16;

// The handler a test gives the server: by default it answers and closes, waiting for the
// client's end of the stream.
class TcpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server->listen(0, Backlog));
        port = server->localPort();
    }

    std::function<void(platform::TcpConnection&)> handle = [](platform::TcpConnection& connection) {
        std::string received;
        connection.receive(received);
        connection.send(Answer);
        connection.close(true);
    };
    std::vector<std::pair<int, std::string>> failures;  // code and client of each
    std::unique_ptr<platform::TcpServer> server = platform::createTcpServer(
        TestLoop(), [this](platform::TcpConnection& connection) { handle(connection); },
        [this](int code, const std::string& peer) { failures.emplace_back(code, peer); });
    std::uint16_t port = 0;
};

// The same for a read that fails: a handler that takes the arrived data, then reads again
// after the client has reset, gets the failure of "recv"; its close still releases the
// connection.
TEST_F(TcpServerTest, FailingReceiveStillClosesTheConnection)
{
    std::unique_ptr<TestClient> client;
    std::optional<std::string> firstData;
    std::optional<platform::SocketError> failure;
    handle = [&](platform::TcpConnection& connection) {
        std::string received;
        if (!connection.receive(received))
            firstData = received;
        client->Reset();
        failure = connection.receive(received);
        connection.close(true);
    };
    client = std::make_unique<TestClient>(port);
    client->Send(Request);
    ASSERT_TRUE(ServeUntil([&] { return firstData.has_value(); }));
    EXPECT_EQ(*firstData, Request);
    ASSERT_TRUE(failure.has_value()) << "the read after the reset did not fail";
    EXPECT_EQ(failure->cause.code, ECONNRESET) << std::strerror(failure->cause.code);
    EXPECT_EQ(std::string(platform::nameOf(failure->step)), "recv");
    EXPECT_EQ(failure->cause.call, "recv");
    EXPECT_TRUE(ServeUntil([&] { return server->connectionCount() == 0; }));
    EXPECT_TRUE(failures.empty());
}

TEST_F(TcpServerTest, AResetBeforeTheFirstDataIsReportedWithTheClientsAddress)
{
    TestClient client(port);
    ASSERT_TRUE(ServeUntil([&] { return server->connectionCount() == 1; }));
    client.Reset();
    ASSERT_TRUE(ServeUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.front().first, ECONNRESET);
    EXPECT_TRUE(failures.front().second.starts_with("127.0.0.1:")) << failures.front().second;
    EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(TcpServerTest, ListeningOnAPortInUseNamesBindAndTheSystemsReason)
{
    const auto second = platform::createTcpServer(
        TestLoop(), [](platform::TcpConnection&) {}, [](int, auto&) {});
    const auto failure = second->listen(port, Backlog);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, platform::SocketCall::Bind);
    EXPECT_EQ(platform::describe(failure->cause), "bind: " + std::string(std::strerror(EADDRINUSE)));
    EXPECT_FALSE(second->isListening());
}

// At its budget the server takes a new client in place of a connection it has answered
// and is only draining, before one that has sent nothing.
TEST_F(TcpServerTest, AtTheBudgetAnAnsweredConnectionMakesRoomBeforeAnIdleOne)
{
    const auto idle = HoldIdleClients(*server, 1);  // the longest idle
    TestClient answered(port);
    answered.Send("GET / HTTP/1.0\r\n");  // and never the rest: the server drains for a while
    TestClient::Reply answer;
    ASSERT_TRUE(ServeUntil([&] { return answered.ReadSoFar(answer); }));
    ASSERT_EQ(answer.bytes, Answer);
    ASSERT_EQ(server->connectionCount(), 2);

    TestClient newcomer;  // its descriptor exists before none is left
    TestClient::Reply reply;
    {
        DescriptorsUsedUp usedUp;
        newcomer.Connect(port);
        newcomer.Send(Request);
        ServeUntil([&] { return newcomer.ReadSoFar(reply); });
    }
    EXPECT_EQ(reply.bytes, Answer);
    EXPECT_FALSE(idle[0]->ClosedByServer());
    EXPECT_TRUE(failures.empty());
}

}  // namespace
