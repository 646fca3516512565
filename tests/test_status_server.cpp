// SPDX-License-Identifier: MIT
// The status server on real sockets on 127.0.0.1: clients run on threads of their own
// while the test's event loop serves, as the program's message loop does.
#include "app/box_texts.h"
#include "platform/tcp_server.h"
#include "server/http_answer.h"
#include "server/status_server.h"
#include "support/http_exchanges.h"
#include "support/serving.h"
#include "support/socket_errors.h"
#include "support/status_server_fixture.h"
#include "support/test_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST_F(StatusServerTest, AnswersByteForByteThenCloses)
{
    for (const std::string reading : {"No Data", "23.5000"}) {
        readingText = reading;
        for (const auto& exchange : HttpExchanges) {
            SCOPED_TRACE(reading + ": " + exchange.request);
            const auto reply = Request(exchange.request);
            EXPECT_EQ(reply.bytes, AnswerBytes(exchange.answer, reading));
            EXPECT_EQ(reply.end, TestClient::End::Closed);
        }
    }
    EXPECT_TRUE(Exceptions().empty());
}

TEST_F(StatusServerTest, OnlyTheFirstDataCounts)
{
    struct Case {
        std::string firstPiece;
        std::string answer;
    };
    for (const Case& c : {Case{"GET /", Refusal}, Case{"G", ""}}) {
        SCOPED_TRACE(c.firstPiece);
        const auto reply = ServeWhile([this, c] {
            TestClient client(port);
            client.Send(c.firstPiece);
            auto answer = client.ReadToEnd();
            client.Send(" HTTP/1.0\r\n\r\n");  // too late: the connection is closed
            return answer;
        });
        EXPECT_EQ(reply.bytes, c.answer);
        EXPECT_EQ(reply.end, TestClient::End::Closed);
    }
}

TEST_F(StatusServerTest, PortInUseFailsWithBindAndAnotherPortWorks)
{
    StatusServer second = AnotherServer();
    try {
        second.start(port);
        FAIL() << "opened a port another server listens on";
    } catch (const ServerFailure& failure) {
        EXPECT_EQ(exceptionBoxText(failure), SocketErrorText(AddressInUse, "bind"));
    }
    EXPECT_FALSE(second.isListening());

    second.start(0);
    ASSERT_TRUE(second.isListening());
    EXPECT_EQ(Request(ReadingRequest, second.localPort()).bytes, ReadingHead + "No Data");
}

TEST_F(StatusServerTest, ListensAtTheLow16BitsOfThePort)
{
    const std::uint16_t chosen = port;
    server.stop();
    for (const std::int32_t highBits : {65536, -65536, 3 * 65536}) {
        StatusServer other = AnotherServer();
        other.start(chosen + highBits);
        EXPECT_EQ(other.localPort(), chosen) << highBits;
    }
}

TEST_F(StatusServerTest, StopClosesAnIdleClientAndStopsListening)
{
    const auto idle = HoldIdleClients(server, 1);
    server.stop();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(idle[0]->ClosedByServer());
    EXPECT_FALSE(TestClient().Connect(port));
    server.stop();  // not listening: nothing happens
    EXPECT_FALSE(server.isListening());
}

TEST_F(StatusServerTest, StopAndStartOnTheSamePortRightAfterServing)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Request(PageRequest).bytes, StatusPage);
    server.stop();
    server.start(port);
    EXPECT_EQ(server.localPort(), port);
    EXPECT_EQ(Request(PageRequest).bytes, StatusPage);
}

TEST_F(StatusServerTest, WholeAnswerArrivesAlthoughTheRequestWasNotReadToTheEnd)
{
    std::string request = "GET / HTTP/1.0\r\n";
    while (request.size() < 100 * 1024)
        request += "X-Padding: " + std::string(1000, 'p') + "\r\n";
    request += "\r\n";
    const auto reply = Request(request);
    EXPECT_EQ(reply.bytes, StatusPage);
    EXPECT_EQ(reply.end, TestClient::End::Closed);
}

TEST_F(StatusServerTest, WholeAnswerArrivesWhenTheSystemTakesOnlyPartOfIt)
{
    readingText.assign(8 * 1024 * 1024, '7');
    const auto reply = Request(ReadingRequest);
    EXPECT_EQ(reply.bytes.size(), ReadingHead.size() + readingText.size());
    EXPECT_TRUE(reply.bytes == ReadingHead + readingText);
    EXPECT_EQ(reply.end, TestClient::End::Closed);
}

// The client gets its answer and the end of the stream, and never closes. With its whole
// request read and nothing more, there is nothing to drain: the connection is released at
// once. With input after the request, the server drains it for the drain time, then
// releases the connection all the same.
TEST_F(StatusServerTest, ClosedConnectionIsReleasedAlthoughTheClientNeverCloses)
{
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    const auto drainTime = std::chrono::duration_cast<milliseconds>(platform::DrainTime);
    // What a busy machine may add to the release timer's wait.
    constexpr milliseconds Margin{2000};
    struct Case {
        const char* name;
        std::string sent;
        bool drained;
    };
    for (const Case& c : {Case{"the whole request alone", PageRequest, false},
                          Case{"more input after the request", PageRequest + "more input", true}}) {
        SCOPED_TRACE(c.name);
        TestClient client(port);
        ASSERT_TRUE(ServeUntil([this] { return server.connectionCount() == 1; }));
        const auto sent = Clock::now();
        const auto reply = ServeWhile([&client, &c] {
            client.Send(c.sent);
            return client.ReadToEnd();
        });
        ASSERT_EQ(reply.bytes, StatusPage);
        ASSERT_EQ(reply.end, TestClient::End::Closed);
        const bool released = ServeUntil([this] { return server.connectionCount() == 0; }, drainTime + Margin);
        const auto held = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
        ASSERT_TRUE(released) << "still held after " << held.count() << " ms";
        if (c.drained)
            EXPECT_GE(held, drainTime) << "released before the drain time";
        else
            EXPECT_LT(held, drainTime / 2) << "released only after " << held.count() << " ms";
    }
}

TEST_F(StatusServerTest, ResetBeforeTheRequestWasHandledIsAnAsynchronousError)
{
    ResetAfterRequest();
    ASSERT_TRUE(ServeUntil([this] { return !Exceptions().empty(); }));
    EXPECT_EQ(Exceptions(), std::vector<std::string>{"Asynchronous socket error " + std::to_string(ConnectionReset)});
    EXPECT_TRUE(ServeUntil([this] { return server.connectionCount() == 0; }));
    EXPECT_EQ(Request(PageRequest).bytes, StatusPage);
}

// A client that closes before sending anything is released quietly; one that resets after
// the server has taken it is reported as an asynchronous error. Neither reaches the
// handler, and the server goes on.
TEST_F(StatusServerTest, ClientsThatLeaveWithoutSendingAreNotHandled)
{
    int handled = 0;
    server.setRequestHandled([&] { ++handled; });
    const std::string resetReport = "Asynchronous socket error " + std::to_string(ConnectionReset);
    constexpr int Rounds = 25;
    constexpr int LeavingPerRound = 4;
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        handled = 0;
        failures.messages.clear();
        // A few at a time; the request after them is served after they have been dealt
        // with.
        for (int round = 0; round < Rounds; ++round) {
            for (auto& leaving : HoldIdleClients(server, LeavingPerRound)) {
                if (reset)
                    leaving->Reset();
            }
            ASSERT_EQ(Request(ReadingRequest).bytes, ReadingHead + "No Data");
        }
        EXPECT_EQ(handled, Rounds);
        EXPECT_TRUE(ServeUntil([this] { return server.connectionCount() == 0; }));
        const std::vector<std::string> expected(reset ? Rounds * LeavingPerRound : 0, resetReport);
        EXPECT_TRUE(ServeUntil([&] { return Exceptions().size() >= expected.size(); }));
        EXPECT_EQ(Exceptions(), expected);
    }
    EXPECT_TRUE(server.isListening());
}

// The client resets while the server answers it, after the server's read and before its
// send: the send fails, its failure is shown, and the connection is closed all the same.
TEST_F(StatusServerTest, FailingSendStillClosesTheConnection)
{
    auto client = std::make_unique<TestClient>(port);
    duringAnswer = [&client] { client->Reset(); };
    client->Send(PageRequest);
    ASSERT_TRUE(ServeUntil([this] { return !Exceptions().empty(); }));
    EXPECT_EQ(Exceptions().front(), SocketErrorText(ConnectionReset, "send"));
    EXPECT_TRUE(ServeUntil([this] { return server.connectionCount() == 0; }));
}

}  // namespace
