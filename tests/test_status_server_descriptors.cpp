// SPDX-License-Identifier: MIT
// The status server at the process's descriptor limits (Linux): thousands of idle clients
// under a raised limit, and no descriptor left at all; see support/descriptors_used_up.h
// for what the tests without descriptors may do.
#include "app/box_texts.h"
#include "platform/descriptor_budget.h"
#include "support/descriptors_used_up.h"
#include "support/serving.h"
#include "support/status_server_fixture.h"
#include "support/test_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <sys/resource.h>

namespace {

// Shows that idle connections, however long they stay open, don't keep a later request from being
// answered.
TEST_F(StatusServerTest, ThousandsOfIdleClientsDoNotStopServing)
{
    constexpr int Clients = 2000;
    platform::raiseDescriptorLimit();
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Clients and server share this process, so each connection takes two descriptors: 2 * 2000 +
    // 100 = 4100, the 100 being for everything else that is open. The limit is read back because
    // the hard limit may have kept it lower.
    ASSERT_GE(limit.rlim_cur, rlim_t{2 * Clients + 100}) << "the clients' and the server's descriptors";
    const auto idle = HoldIdleClients(server, Clients);
    ASSERT_EQ(server.connectionCount(), Clients);
    EXPECT_EQ(Request(ReadingRequest).bytes, ReadingHead + "No Data");
}

TEST_F(StatusServerTest, OutOfDescriptorsTheLongestIdleClientMakesRoom)
{
    const auto idle = HoldIdleClients(server, 3);
    ASSERT_EQ(Request(ReadingRequest).bytes, ReadingHead + "No Data");
    TestClient newcomer;  // its descriptor exists before none is left
    TestClient::Reply reply;
    {
        DescriptorsUsedUp usedUp;
        // This runs on the test's own thread before the loop serves: the system completes the
        // connection from the listen queue, and the request waits there until the server accepts.
        newcomer.Connect(port);
        newcomer.Send(ReadingRequest);
        // The result isn't checked here; a timeout shows in the reply below, once descriptors are
        // free again.
        ServeUntil([&] { return newcomer.ReadSoFar(reply); });
    }
    EXPECT_EQ(reply.bytes, ReadingHead + "No Data");
    EXPECT_EQ(reply.end, TestClient::End::Closed);
    // One place is enough for one newcomer, so only the first of the three to connect loses its
    // connection.
    EXPECT_TRUE(idle[0]->ClosedByServer());
    EXPECT_FALSE(idle[1]->ClosedByServer());
    EXPECT_FALSE(idle[2]->ClosedByServer());
    EXPECT_TRUE(server.isListening());
}

TEST_F(StatusServerTest, OutOfDescriptorsWithoutIdleClientsServesOnceDescriptorsAreFree)
{
    ASSERT_EQ(Request(ReadingRequest).bytes, ReadingHead + "No Data");
    TestClient newcomer;
    {
        DescriptorsUsedUp usedUp;
        newcomer.Connect(port);
        newcomer.Send(ReadingRequest);
        // Lets the server meet the limit a few times before descriptors are free again.
        const auto retryFrom = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        ServeUntil([&] { return std::chrono::steady_clock::now() >= retryFrom; });
    }
    TestClient::Reply reply;
    // The newcomer neither reconnects nor resends, so the server itself must come back to the
    // waiting connection.
    ASSERT_TRUE(ServeUntil([&] { return newcomer.ReadSoFar(reply); }));
    EXPECT_EQ(reply.bytes, ReadingHead + "No Data");
    EXPECT_TRUE(server.isListening());
}

TEST_F(StatusServerTest, StartWithoutDescriptorsCannotCreateASocket)
{
    StatusServer another = AnotherServer();
    // Carries the failure out of the block, so that the assertions run with descriptors available.
    std::exception_ptr failure;
    {
        DescriptorsUsedUp usedUp;
        try {
            another.start(0);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    ASSERT_TRUE(failure) << "opened without a free descriptor";
    try {
        // An exception of another type passes the handler below and fails the test.
        std::rethrow_exception(failure);
    } catch (const ServerFailure& error) {
        EXPECT_EQ(exceptionBoxText(error), "Can't create new socket");
    }
    EXPECT_FALSE(another.isListening());
    // The same object is started again: a failed start must leave it usable.
    another.start(0);
    EXPECT_TRUE(another.isListening());
}

}  // namespace
