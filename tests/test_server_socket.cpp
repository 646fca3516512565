// The server on real sockets on 127.0.0.1: clients run on threads of their own while the
// test's event loop serves, as the program's message loop does.
#include "exception.h"
#include "http.h"
#include "platform/tcp_server.h"
#include "server_socket.h"
#include "support/serving.h"
#include "support/test_client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The whole refusal, without a line end or blank line after the status; the tests compare it byte
// for byte.
const std::string Refusal = "HTTP/1.0 403 forbridden";
const std::string ReadingHead = "HTTP/1.0 200 OK\r\n\r\n";
const std::string PageRequest = "GET / HTTP/1.0\r\n\r\n";
const std::string ReadingRequest = "GET /?Themperature HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Builds the text expected from a failed system call. On Linux, EADDRINUSE with "bind" gives
// "Windows socket error: Address already in use (98), on API 'bind'".
std::string SocketErrorText(int code, const char* call)
{
    return std::string("Windows socket error: ") + std::strerror(code) + " (" + std::to_string(code) +
           "), on API '" + call + "'";
}

// Lowers the soft descriptor limit to the lowest free descriptor number, so that no
// further descriptor can be opened; the limit comes back at the end of the scope.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        // The system hands out the lowest free number, so every number below this one is taken.
        // With 0 to 11 open, this gives 12, and a limit of 12 then allows only 0 to 11.
        // Descriptors already open go on working under the lowered limit.
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(lowestFree);
        rlimit lowered = saved_;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorsUsedUp() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

class ServerSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler looks up readingText at each request, so a test changes the reading by
        // assigning the member, with no need to reopen the server.
        server.OnClientRead = [this](TCustomWinSocket& Socket) { AnswerClient(Socket, readingText); };
        // Port 0 lets the system pick a free port, so the number is known only after Open.
        server.SetPort(0);
        server.Open();
        port = server.LocalPort();
    }

    const std::vector<std::string>& Exceptions() const { return exceptions.messages; }

    TestClient::Reply Request(const std::string& request, std::uint16_t to = 0)
    {
        // A zero "to" means the fixture's own server. The request and the port are copied into the
        // lambda, since the client runs on another thread.
        return ServeWhile([request, at = to ? to : port] { return Exchange(at, request); });
    }

    // Connects, sends a request and resets the connection before the server gets to it.
    void ResetAfterRequest()
    {
        // The system completes the connection in the listener's queue without the server's help,
        // so all three steps finish on this thread before the event loop gets a turn.
        TestClient client(port);
        client.Send(PageRequest);
        client.Reset();
    }

    ExceptionRecorder exceptions;
    std::string readingText = "No Data";
    // Declared after the recorder and the reading, so it is destroyed before them and its handler
    // never outlives the text it refers to.
    TServerSocket server;
    std::uint16_t port = 0;
};

TEST_F(ServerSocketTest, AnswersByteForByteThenCloses)
{
    struct Case {
        std::string request;
        std::string reading;
        std::string answer;
    };
    // An unknown target gets the refusal, while another method, a lower-case "get" or a leading
    // blank line gets no bytes at all, only the close. An HTTP/1.1 request is still answered as
    // HTTP/1.0.
    const Case cases[] = {
        {PageRequest, "No Data", std::string(StatusPage)},
        {ReadingRequest, "No Data", ReadingHead + "No Data"},
        {ReadingRequest, "23.5000", ReadingHead + "23.5000"},
        {"GET /index.html HTTP/1.1\r\n\r\n", "No Data", Refusal},
        {"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", "No Data", ""},
        {"get / HTTP/1.0\r\n\r\n", "No Data", ""},
        {"\r\nGET / HTTP/1.0\r\n\r\n", "No Data", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        readingText = c.reading;
        const auto reply = Request(c.request);
        EXPECT_EQ(reply.bytes, c.answer);
        EXPECT_EQ(reply.end, TestClient::End::Closed);
    }
    EXPECT_TRUE(Exceptions().empty());
}

TEST_F(ServerSocketTest, OnlyTheFirstDataCounts)
{
    struct Case {
        std::string firstPiece;
        std::string answer;
    };
    // "GET /" is refused although the late piece would complete it to a valid page request; "G"
    // gets an empty answer.
    for (const Case& c : {Case{"GET /", Refusal}, Case{"G", ""}}) {
        SCOPED_TRACE(c.firstPiece);
        const auto reply = ServeWhile([this, c] {
            TestClient client(port);
            client.Send(c.firstPiece);
            // Reading to the end before sending the rest keeps the two pieces from reaching the
            // server as one.
            auto answer = client.ReadToEnd();
            client.Send(" HTTP/1.0\r\n\r\n");  // too late: the connection is closed
            return answer;
        });
        EXPECT_EQ(reply.bytes, c.answer);
        EXPECT_EQ(reply.end, TestClient::End::Closed);
    }
}

TEST_F(ServerSocketTest, PortInUseFailsWithBindAndAnotherPortWorks)
{
    TServerSocket second;
    second.SetPort(port);
    try {
        second.Open();
        FAIL() << "opened a port another server listens on";
    } catch (const Exception& error) {
        EXPECT_EQ(std::string(error.what()), SocketErrorText(EADDRINUSE, "bind"));
    }
    // A failed Open leaves the object inactive but usable: the same one opens below once it has
    // another port.
    EXPECT_FALSE(second.Active());

    second.SetPort(0);
    second.Open();
    ASSERT_TRUE(second.Active());
    // Setting the handler after Open is early enough here, because no events are served in
    // between.
    second.OnClientRead = [this](TCustomWinSocket& Socket) { AnswerClient(Socket, readingText); };
    EXPECT_EQ(Request(ReadingRequest, second.LocalPort()).bytes, ReadingHead + "No Data");
}

TEST_F(ServerSocketTest, ListensAtTheLow16BitsOfThePort)
{
    const std::uint16_t chosen = port;
    // Frees the port, so that the servers below can bind the same number.
    server.Close();
    // Multiples of 65536 leave the low 16 bits alone. For port 40000 the values set are 105536,
    // -25536 and 236608, and each means 40000 again. Each server is gone at the end of its turn,
    // which frees the port for the next.
    for (const std::int32_t highBits : {65536, -65536, 3 * 65536}) {
        TServerSocket other;
        other.SetPort(chosen + highBits);
        other.Open();
        EXPECT_EQ(other.LocalPort(), chosen) << other.Port();
    }
}

TEST_F(ServerSocketTest, StopClosesAnIdleClientAndStopsListening)
{
    const auto idle = HoldIdleClients(server, 1);
    server.Close();
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.ActiveConnections(), 0);
    EXPECT_TRUE(idle[0]->ClosedByServer());
    EXPECT_FALSE(TestClient().Connect(port));
    server.Close();  // not listening: nothing happens
    EXPECT_FALSE(server.Active());
}

TEST_F(ServerSocketTest, StopAndStartOnTheSamePortRightAfterServing)
{
    // The server closes these connections first, so the system may keep their ends on this port
    // for a while. Open must be able to bind in spite of them.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Request(PageRequest).bytes, StatusPage);
    server.Close();
    server.SetPort(port);
    server.Open();
    EXPECT_EQ(server.LocalPort(), port);
    EXPECT_EQ(Request(PageRequest).bytes, StatusPage);
}

TEST_F(ServerSocketTest, WholeAnswerArrivesAlthoughTheRequestWasNotReadToTheEnd)
{
    std::string request = "GET / HTTP/1.0\r\n";
    // Closing a socket that still holds unread data makes the system send a reset, which can
    // destroy an answer on its way. Each header adds 1013 bytes to the first 16, so the loop stops
    // after 102 of them, at 103342 bytes.
    while (request.size() < 100 * 1024)
        request += "X-Padding: " + std::string(1000, 'p') + "\r\n";
    request += "\r\n";
    const auto reply = Request(request);
    EXPECT_EQ(reply.bytes, StatusPage);
    EXPECT_EQ(reply.end, TestClient::End::Closed);
}

TEST_F(ServerSocketTest, WholeAnswerArrivesWhenTheSystemTakesOnlyPartOfIt)
{
    // Eight megabytes are meant to exceed what one send can hand over, so the rest has to follow
    // as the client reads.
    readingText.assign(8 * 1024 * 1024, '7');
    const auto reply = Request(ReadingRequest);
    EXPECT_EQ(reply.bytes.size(), ReadingHead.size() + readingText.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes; the size check
    // above gives the readable message.
    EXPECT_TRUE(reply.bytes == ReadingHead + readingText);
    EXPECT_EQ(reply.end, TestClient::End::Closed);
}

TEST_F(ServerSocketTest, ClosedConnectionIsReleasedAlthoughTheClientNeverCloses)
{
    // Lives outside the lambda so that its socket stays open after the exchange. The count must
    // fall to zero while the client still holds its end.
    TestClient client(port);
    const auto reply = ServeWhile([&client] {
        client.Send(PageRequest);
        return client.ReadToEnd();
    });
    ASSERT_EQ(reply.bytes, StatusPage);
    EXPECT_TRUE(ServeUntil([this] { return server.ActiveConnections() == 0; }));
}

TEST_F(ServerSocketTest, ThousandsOfIdleClientsDoNotStopServing)
{
    constexpr int Clients = 2000;
    platform::RaiseDescriptorLimit();
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Both ends of a connection belong to this process, so 2000 clients need 4000 descriptors; the
    // other 100 are for everything else.
    ASSERT_GE(limit.rlim_cur, rlim_t{2 * Clients + 100}) << "the clients' and the server's descriptors";
    const auto idle = HoldIdleClients(server, Clients);
    ASSERT_EQ(server.ActiveConnections(), Clients);
    EXPECT_EQ(Request(ReadingRequest).bytes, ReadingHead + "No Data");
}

// While no descriptor is left, the sanitizers cannot open the ones their own checks
// need; so the tests with too few descriptors use no thread, and what runs in the
// window has run once before it.

TEST_F(ServerSocketTest, OutOfDescriptorsTheLongestIdleClientMakesRoom)
{
    const auto idle = HoldIdleClients(server, 3);
    ASSERT_EQ(Request(ReadingRequest).bytes, ReadingHead + "No Data");
    TestClient newcomer;  // its descriptor exists before none is left
    TestClient::Reply reply;
    {
        DescriptorsUsedUp usedUp;
        // The connection completes in the listener's queue without a new descriptor. Only
        // accepting it needs one, and the server gets that by closing an idle connection.
        newcomer.Connect(port);
        newcomer.Send(ReadingRequest);
        // The result is not checked here: after a time-out the reply is incomplete and the
        // comparisons below fail.
        ServeUntil([&] { return newcomer.ReadSoFar(reply); });
    }
    EXPECT_EQ(reply.bytes, ReadingHead + "No Data");
    EXPECT_EQ(reply.end, TestClient::End::Closed);
    // The clients were taken on in order, so the first has been idle longest. The other two must
    // survive: one descriptor is enough for the newcomer.
    EXPECT_TRUE(idle[0]->ClosedByServer());
    EXPECT_FALSE(idle[1]->ClosedByServer());
    EXPECT_FALSE(idle[2]->ClosedByServer());
    EXPECT_TRUE(server.Active());
}

TEST_F(ServerSocketTest, OutOfDescriptorsWithoutIdleClientsServesOnceDescriptorsAreFree)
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
    // The client does nothing more after its request, so an answer shows that the server returns
    // to the waiting connection by itself.
    ASSERT_TRUE(ServeUntil([&] { return newcomer.ReadSoFar(reply); }));
    EXPECT_EQ(reply.bytes, ReadingHead + "No Data");
    EXPECT_TRUE(server.Active());
}

TEST_F(ServerSocketTest, OpenWithoutDescriptorsCannotCreateASocket)
{
    TServerSocket another;
    another.SetPort(0);
    // Keeps the exception until the limit is restored, so that it is examined and reported with
    // descriptors available again.
    std::exception_ptr failure;
    {
        DescriptorsUsedUp usedUp;
        try {
            another.Open();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    ASSERT_TRUE(failure) << "opened without a free descriptor";
    try {
        // Thrown again only to reach its text by type; an exception of another type leaves the
        // test body and fails the test.
        std::rethrow_exception(failure);
    } catch (const Exception& error) {
        EXPECT_EQ(std::string(error.what()), "Can't create new socket");
    }
    EXPECT_FALSE(another.Active());
    another.Open();
    EXPECT_TRUE(another.Active());
}

TEST_F(ServerSocketTest, ResetBeforeTheRequestWasHandledIsAnAsynchronousError)
{
    ResetAfterRequest();
    ASSERT_TRUE(ServeUntil([this] { return !Exceptions().empty(); }));
    // Comparing the whole list also proves that the reset was reported exactly once. This text
    // carries the error number but no call name, unlike SocketErrorText.
    EXPECT_EQ(Exceptions(), std::vector<std::string>{"Asynchronous socket error " + std::to_string(ECONNRESET)});
    EXPECT_TRUE(ServeUntil([this] { return server.ActiveConnections() == 0; }));
    EXPECT_EQ(Request(PageRequest).bytes, StatusPage);
}

// A client that closes before sending anything is released quietly; one that resets is
// reported as an asynchronous error (when the system still had it queued for accept).
// Neither reaches the handler, and the server goes on.
TEST_F(ServerSocketTest, ClientsThatLeaveWithoutSendingAreNotHandled)
{
    int handled = 0;
    server.OnClientRead = [&](TCustomWinSocket& Socket) {
        ++handled;
        AnswerClient(Socket, readingText);
    };
    const std::string resetReport = "Asynchronous socket error " + std::to_string(ECONNRESET);
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        handled = 0;
        exceptions.messages.clear();
        // A few at a time; the request after them is served after they have been dealt
        // with.
        for (int round = 0; round < 25; ++round) {
            // A client that does not reset is closed by its destructor at the end of each turn.
            // Four clients in each of 25 rounds make 100 departures per pass.
            for (int i = 0; i < 4; ++i) {
                TestClient leaving(port);
                if (reset)
                    leaving.Reset();
            }
            ASSERT_EQ(Request(ReadingRequest).bytes, ReadingHead + "No Data");
        }
        // One for the normal request of each round, so none of the 100 leaving clients reached the
        // handler.
        EXPECT_EQ(handled, 25);
        EXPECT_TRUE(ServeUntil([this] { return server.ActiveConnections() == 0; }));
        const auto& reports = Exceptions();
        // How many resets get reported is not fixed, so this only demands that every report has
        // this text; it holds for an empty list too.
        EXPECT_EQ(std::count(reports.begin(), reports.end(), resetReport), long(reports.size()));
        if (!reset) {
            EXPECT_TRUE(reports.empty());
        }
    }
    EXPECT_TRUE(server.Active());
}

TEST_F(ServerSocketTest, FailingReceiveOrSendStillClosesTheConnection)
{
    struct Case {
        const char* call;
        bool readFirst;  // the handler's own read takes the request, the answer's read fails
    };
    // Bytes received before a reset can still be read, so the answer's read succeeds and its send
    // fails. When the handler has already taken the request, the read itself meets the reset.
    for (const Case c : {Case{"send", false}, Case{"recv", true}}) {
        SCOPED_TRACE(c.call);
        exceptions.messages.clear();
        auto client = std::make_unique<TestClient>(port);
        server.OnClientRead = [&](TCustomWinSocket& Socket) {
            if (c.readFirst)
                Socket.ReceiveText();
            // Resetting inside the handler places the failure in the middle of the answer; an
            // earlier reset would be reported as an asynchronous error instead.
            client->Reset();
            AnswerClient(Socket, readingText);
        };
        client->Send(PageRequest);
        ASSERT_TRUE(ServeUntil([this] { return !Exceptions().empty(); }));
        EXPECT_EQ(Exceptions().front(), SocketErrorText(ECONNRESET, c.call));
        EXPECT_TRUE(ServeUntil([this] { return server.ActiveConnections() == 0; }));
    }
}

} // namespace
