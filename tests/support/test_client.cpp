// SPDX-License-Identifier: MIT
// What a test client does the same over every platform's sockets.
#include "test_client.h"

// Builds whole replies and exchanges from single reads. ReadOnce, written for each platform,
// appends data or reports an end, and the loops here repeat it until there is an end or, in
// ReadSoFar, nothing more to take.
TestClient::TestClient(std::uint16_t port) : TestClient() { Connect(port); }

TestClient::Reply TestClient::ReadToEnd()
{
    Reply reply{{}, End::Closed};
    for (;;) {
        if (const auto end = ReadOnce(reply, true)) {
            reply.end = *end;
            return reply;
        }
    }
}

bool TestClient::ReadSoFar(Reply& reply)
{
    for (;;) {
        const std::size_t before = reply.bytes.size();
        if (const auto end = ReadOnce(reply, false)) {
            reply.end = *end;
            return true;
        }
        // No end and no new bytes means that nothing is waiting at the moment.
        if (reply.bytes.size() == before)
            return false;
    }
}

TestClient::Reply Exchange(std::uint16_t port, std::string_view request)
{
    TestClient client(port);
    client.Send(request);
    return client.ReadToEnd();
}
