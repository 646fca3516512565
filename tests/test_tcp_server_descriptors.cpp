// SPDX-License-Identifier: MIT
// The platform's TCP server when the process has no descriptor left (Linux): at its budget
// it still takes a new client in place of one it holds.
#include "platform/tcp_server.h"
#include "support/descriptors_used_up.h"
#include "support/serving.h"
#include "support/tcp_server_fixture.h"
#include "support/test_client.h"

#include <gtest/gtest.h>

namespace {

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
