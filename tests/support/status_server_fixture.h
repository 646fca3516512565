// SPDX-License-Identifier: MIT
#pragma once
// The status server listening on a port of the system's choice on the test's event loop;
// clients run on threads of their own while the loop serves, as the program's message
// loop does.
#include "http_exchanges.h"
#include "platform/failure.h"
#include "serving.h"
#include "server/status_server.h"
#include "test_client.h"
#include "test_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The exception box's text for a socket step that failed with the system's error code.
inline std::string SocketErrorText(int code, const char* call)
{
    return "Windows socket error: " + platform::systemErrorText(code) + " (" + std::to_string(code) + "), on API '" +
           call + "'";
}

class StatusServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.start(0);
        port = server.localPort();
    }

    StatusServer AnotherServer() { return StatusServer{TestLoop(), CurrentReading(), failures.report()}; }

    // The reading text as it stands when a server asks for it; duringAnswer runs then.
    StatusServer::ReadingSource CurrentReading()
    {
        return [this] {
            if (duringAnswer)
                duringAnswer();
            return readingText;
        };
    }

    const std::vector<std::string>& Exceptions() const { return failures.messages; }

    TestClient::Reply Request(const std::string& request, std::uint16_t to = 0)
    {
        return ServeWhile([request, at = to ? to : port] { return Exchange(at, request); });
    }

    // Connects, sends a request and resets the connection before the server gets to it.
    void ResetAfterRequest()
    {
        TestClient client(port);
        client.Send(PageRequest);
        client.Reset();
    }

    FailureRecorder failures;
    std::string readingText = "No Data";
    // Runs while the server handles a request, between its read and its send.
    std::function<void()> duringAnswer;
    StatusServer server{TestLoop(), CurrentReading(), failures.report()};
    std::uint16_t port = 0;
};
