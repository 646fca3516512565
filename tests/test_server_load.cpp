// SPDX-License-Identifier: MIT
// The status server under load and under hostile clients, on real sockets on 127.0.0.1:
// a hundred thousand requests fifty at a time, clients that reset at every stage of a
// request, thousands of idle clients among slow, huge and garbage ones, and requests
// that arrive while a measurement cycle holds the program's one thread. The server runs
// on the test's event loop, the clients on threads of their own; every client loop is
// bounded in count and time. Speed is printed, never asserted; the heap is.
#include "app/box_texts.h"
#include "gateway/gateway_protocol.h"
#include "gateway/reading_text.h"
#include "main_window_fixture.h"
#include "platform/descriptor_budget.h"
#include "server/http_answer.h"
#include "server/status_server.h"
#include "support/lock_files.h"
#include "support/recording_serial_port.h"
#include "support/exception_recorder.h"
#include "support/serving.h"
#include "support/sim_process.h"
#include "support/test_client.h"
#include "qt/application.h"
#include "qt/qt_event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <numeric>
#include <poll.h>
#include <random>
#include <set>
#include <sys/resource.h>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_COUNTED_BY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_COUNTED_BY_ASAN 1
#endif
#endif
#ifdef HEAP_COUNTED_BY_ASAN
// Of the sanitizers' allocator interface, for which GCC installs no header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

const std::string Reading = "23.5000";
const std::string ReadingAnswer = "HTTP/1.0 200 OK\r\n\r\n" + Reading;
const std::string PageRequest = "GET / HTTP/1.0\r\n\r\n";
const std::string ReadingRequest = "GET /?Themperature HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string OtherTargetRequest = "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string OtherMethodRequest = "HEAD / HTTP/1.0\r\n\r\n";

// How long the clients of one test may take before they are told to stop.
constexpr std::chrono::seconds ClientsTimeLimit{120};

// Heap bytes allocated and not yet freed by the whole process. Under AddressSanitizer
// the sanitizer's allocator replaces malloc, so its own count is the one to ask.
long HeapInUse()
{
#ifdef HEAP_COUNTED_BY_ASAN
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

// Bounds of the heap, each with what runs measured (normal build / ASan build). The
// server keeps the place of every connection it has held at once for reuse, about 190
// bytes each.
// Left after 100 000 requests 50 at a time, once their connections are gone: 0.04 /
// 0.004 MB; a leak of 10 bytes a request would exceed it.
constexpr long RetainedAfterLoadBudget = 1 << 20;
// Per idle client held, server and client objects together: 192 / 156 bytes.
constexpr long IdleClientHeapBudget = 1024;
// Growth above that while slow, 1 MB and garbage requests come and go: 0.08 / 0.07 MB.
constexpr long HostilePhaseHeapBudget = 1 << 20;
// Left when all the clients are gone, the places of 2000 connections: 0.34 / 0.32 MB.
constexpr long RetainedHeapBudget = 2 << 20;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string AnswerTo(std::string_view request) { return answerRequest(request, Reading).value_or(""); }

const char* EndName(TestClient::End end)
{
    switch (end) {
    case TestClient::End::Closed:
        return "closed";
    case TestClient::End::Reset:
        return "reset";
    case TestClient::End::TimedOut:
        return "timed out";
    }
    return "?";
}

// What the clients of one thread saw: replies that were right, and the first that was not.
struct Tally {
    long right = 0;
    long wrong = 0;
    std::string firstWrong;

    // Right: exactly one of the expected answers, and the server ended the stream.
    void Check(std::string_view what, const TestClient::Reply& reply, const std::set<std::string>& expected)
    {
        if (expected.contains(reply.bytes) && reply.end == TestClient::End::Closed) {
            ++right;
            return;
        }
        if (++wrong == 1)
            firstWrong = std::string(what) + ": " + std::to_string(reply.bytes.size()) + " bytes \"" +
                         reply.bytes.substr(0, 60) + "\", then " + EndName(reply.end);
    }

    void Check(std::string_view what, const TestClient::Reply& reply, const std::string& expected)
    {
        Check(what, reply, std::set<std::string>{expected});
    }

    void Add(const Tally& other)
    {
        right += other.right;
        wrong += other.wrong;
        if (firstWrong.empty())
            firstWrong = other.firstWrong;
    }
};

// Runs client(index, stop) on count threads while the event loop serves. After the time
// limit the clients are told to stop; each then ends after the request under way.
template <class Client>
Tally ServeClients(int count, Client client, const std::function<void()>& eachTurn = {})
{
    std::atomic<bool> stop{false};
    std::vector<std::future<Tally>> clients;
    for (int i = 0; i < count; ++i)
        clients.push_back(std::async(std::launch::async, client, i, std::cref(stop)));
    const auto allDone = [&] {
        if (eachTurn)
            eachTurn();
        return std::all_of(clients.begin(), clients.end(), [](const std::future<Tally>& c) {
            return c.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    };
    if (!ServeUntil(allDone, ClientsTimeLimit)) {
        ADD_FAILURE() << "the clients did not finish within " << ClientsTimeLimit.count() << " s";
        stop = true;
        ServeUntil(allDone);
    }
    Tally total;
    for (auto& c : clients)
        total.Add(c.get());
    return total;
}

Application& TheApplication() { return *qobject_cast<Application*>(QCoreApplication::instance()); }

// Stands in for the application-modal exception box. While it is open, whileOpen runs a
// nested event loop, as QMessageBox::exec does, so the server goes on behind the box.
// It counts how deep boxes stack: a box that opens while another is open counts 2.
class ModalExceptionBox {
public:
    ModalExceptionBox()
    {
        TheApplication().setExceptionBox([this](const std::string& message) { Show(message); });
    }
    ~ModalExceptionBox() { TheApplication().setExceptionBox(nullptr); }
    ModalExceptionBox(const ModalExceptionBox&) = delete;
    ModalExceptionBox& operator=(const ModalExceptionBox&) = delete;

    bool IsOpen() const { return depth_ > 0; }

    std::function<void()> whileOpen;
    std::vector<std::string> messages;
    int deepest = 0;

private:
    void Show(const std::string& message)
    {
        messages.push_back(message);
        ++depth_;
        deepest = std::max(deepest, depth_);
        if (depth_ == 1 && whileOpen)  // a stacked box only counts, or it would recurse
            whileOpen();
        --depth_;
    }

    int depth_ = 0;
};

QtEventLoop programLoop;

// A server on the program's event loop that reports its failures as the program does, in
// the application's exception box.
class ShowingServer : public StatusServer {
public:
    ShowingServer()
        : StatusServer(
              programLoop, [] { return Reading; },
              [](const ServerFailure& failure) { Application::showExceptionBox(exceptionBoxText(failure)); })
    {
    }
};

class ServerLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setRequestHandled([this] {
            ++handled;
            if (exceptionBox.IsOpen())
                ++handledBehindBox;
        });
        server.start(0);
        port = server.localPort();
    }

    TestClient::Reply Request(const std::string& request)
    {
        return ServeWhile([request, at = port] { return Exchange(at, request); });
    }

    ModalExceptionBox exceptionBox;
    ShowingServer server;
    std::uint16_t port = 0;
    long handled = 0;           // connections whose first data the server has handled
    long handledBehindBox = 0;  // ...while an exception box was open
};

TEST_F(ServerLoadTest, AHundredThousandRequestsFiftyAtATimeAreAllAnsweredExactly)
{
    constexpr int Parallel = 50;
    constexpr int RequestsEach = 2000;
    constexpr long Requests = long{Parallel} * RequestsEach;
    const std::string* const requests[] = {&PageRequest, &ReadingRequest, &OtherTargetRequest, &OtherMethodRequest};
    const long baseline = HeapInUse();
    const auto started = Clock::now();
    const Tally tally = ServeClients(Parallel, [&](int client, const std::atomic<bool>& stop) {
        Tally own;
        for (int i = 0; i < RequestsEach && !stop; ++i) {
            const std::string& request = *requests[static_cast<std::size_t>(client + i) % std::size(requests)];
            own.Check(request, Exchange(port, request), AnswerTo(request));
        }
        return own;
    });
    const double seconds = SecondsSince(started);
    std::printf("%ld requests, %d at a time, in %.1f s: %.0f per second\n", Requests, Parallel, seconds,
                double(Requests) / seconds);

    EXPECT_EQ(tally.right, Requests) << tally.firstWrong;
    EXPECT_EQ(tally.wrong, 0) << tally.firstWrong;
    EXPECT_EQ(handled, Requests);
    EXPECT_TRUE(exceptionBox.messages.empty()) << exceptionBox.messages.front();
    ASSERT_TRUE(ServeUntil([this] { return server.connectionCount() == 0; }));
    const long retained = HeapInUse() - baseline;
    std::printf("heap above the start once all are gone: %.3f MB\n", static_cast<double>(retained) / 1e6);
    EXPECT_LT(retained, RetainedAfterLoadBudget);
}

// Resets a connection that the server has accepted, then serves until the server has dealt
// with it: its report has been raised, and dropped or shown.
void ResetAnAcceptedConnection(StatusServer& server)
{
    TestClient client(server.localPort());
    if (!ServeUntil([&] { return server.connectionCount() == 1; })) {
        ADD_FAILURE() << "the connection to reset was not accepted";
        return;
    }
    client.Reset();
    EXPECT_TRUE(ServeUntil([&] { return server.connectionCount() == 0; }));
}

bool IsSocketErrorReport(const std::string& message)
{
    return message.starts_with("Asynchronous socket error ") || message.starts_with("Windows socket error: ");
}

// Each client asks normally after each reset: its answer comes once the server has
// dealt with the reset connections queued before it.
TEST_F(ServerLoadTest, ClientsResettingAtEveryStageNeverStackTheExceptionBox)
{
    constexpr int Clients = 2;
    constexpr int ResetsEach = 1500;
    // What a resetting client sends first: nothing, part of a request, a whole request.
    const std::string sentBeforeReset[] = {"", ReadingRequest.substr(0, 12), ReadingRequest};

    // Behind every box, one more report surely comes up: from a second server, whose
    // only client resets once it has been accepted.
    ShowingServer second;
    second.start(0);
    exceptionBox.whileOpen = [&second] { ResetAnAcceptedConnection(second); };

    const auto started = Clock::now();
    const Tally normal = ServeClients(Clients, [&](int client, const std::atomic<bool>& stop) {
        Tally own;
        for (int i = 0; i < ResetsEach && !stop; ++i) {
            TestClient resetter(port);
            resetter.Send(sentBeforeReset[static_cast<std::size_t>(client + i) % std::size(sentBeforeReset)]);
            resetter.Reset();
            own.Check("normal request", Exchange(port, ReadingRequest), ReadingAnswer);
        }
        return own;
    });
    EXPECT_TRUE(ServeUntil([this] { return server.connectionCount() == 0; }));
    std::map<std::string, int> reports;
    for (const auto& message : exceptionBox.messages)
        ++reports[message];
    std::printf("%d resets in %.1f s; %ld normal requests answered, %ld of them behind a box; %zu boxes:\n",
                Clients * ResetsEach, SecondsSince(started), normal.right, handledBehindBox,
                exceptionBox.messages.size());
    for (const auto& [message, count] : reports)
        std::printf("  %5d x %s\n", count, message.c_str());

    EXPECT_EQ(exceptionBox.deepest, 1);
    EXPECT_TRUE(std::all_of(exceptionBox.messages.begin(), exceptionBox.messages.end(), IsSocketErrorReport));
    EXPECT_EQ(normal.right, Clients * ResetsEach);
    EXPECT_EQ(normal.wrong, 0) << normal.firstWrong;
    EXPECT_GT(handledBehindBox, 0) << "the server never served while a box was open";
    exceptionBox.whileOpen = nullptr;
    EXPECT_TRUE(server.isListening());
    const auto reply = Request(PageRequest);
    EXPECT_EQ(reply.bytes, StatusPage);
    EXPECT_EQ(reply.end, TestClient::End::Closed);
}

// The answers a server may give to a request that arrives in pieces: the one to whatever
// part it has read first.
std::set<std::string> AnswersToPrefixes(std::string_view request)
{
    std::set<std::string> answers;
    for (std::size_t length = 1; length <= request.size(); ++length)
        answers.insert(AnswerTo(request.substr(0, length)));
    return answers;
}

// Sends one byte per send, a millisecond apart, then reads the answer.
TestClient::Reply ExchangeByteByByte(std::uint16_t port, std::string_view request)
{
    TestClient client(port);
    for (char byte : request) {
        client.Send(std::string_view(&byte, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return client.ReadToEnd();
}

std::string RandomGarbage(std::mt19937& random)
{
    constexpr int MaxSize = 65536;
    std::string bytes(std::uniform_int_distribution<std::size_t>(1, MaxSize)(random), '\0');
    std::uniform_int_distribution<int> byte(0, 255);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(byte(random)); });
    // A quarter start as a GET, so that the rules for the target see garbage too.
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
        bytes.replace(0, 4, "GET ");
    return bytes;
}

// A megabyte in each place a request has room for it.
std::vector<std::string> HugeRequests()
{
    constexpr std::size_t Megabyte = 1 << 20;
    std::string headers = "GET /?Themperature HTTP/1.0\r\n";
    while (headers.size() < Megabyte)
        headers += "X-Padding: " + std::string(1000, 'p') + "\r\n";
    return {headers + "\r\n", "GET /" + std::string(Megabyte, 'a') + " HTTP/1.0\r\n\r\n",
            "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(Megabyte) + "\r\n\r\n" + std::string(Megabyte, 'b')};
}

// A client thread of the hostile phase: what it sends, and how many times.
struct HostileClient {
    enum Kind { Normal, ByteByByte, Huge, Garbage } kind;
    int requests;
};

TEST_F(ServerLoadTest, AmongThousandsOfIdleClientsSlowHugeAndGarbageClientsLeaveTheHeapBounded)
{
    constexpr int IdleClients = 2000;
    const HostileClient hostile[] = {{HostileClient::Normal, 1000},
                                     {HostileClient::ByteByByte, 20},
                                     {HostileClient::Huge, 12},
                                     {HostileClient::Garbage, 500}};
    platform::raiseDescriptorLimit();
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_GE(limit.rlim_cur, rlim_t{2 * IdleClients + 200}) << "the clients' and the server's descriptors";

    const std::string* const normal[] = {&PageRequest, &ReadingRequest, &OtherTargetRequest};
    const std::set<std::string> byteByByteAnswers = AnswersToPrefixes(ReadingRequest);
    const std::vector<std::string> huge = HugeRequests();
    // One request of each size before the count begins, so that what is made once is made.
    for (const std::string* request : {&PageRequest, &huge[0]})
        ASSERT_EQ(Request(*request).bytes, AnswerTo(*request));
    ASSERT_TRUE(ServeUntil([this] { return server.connectionCount() == 0; }));
    const long baseline = HeapInUse();

    auto idle = HoldIdleClients(server, IdleClients);
    ASSERT_EQ(server.connectionCount(), IdleClients);
    const long withIdle = HeapInUse() - baseline;
    long peak = withIdle;

    long requests = 0;
    for (const HostileClient& client : hostile)
        requests += client.requests;
    const auto started = Clock::now();
    const Tally tally = ServeClients(
        static_cast<int>(std::size(hostile)),
        [&](int thread, const std::atomic<bool>& stop) {
            const HostileClient& client = hostile[thread];
            std::mt19937 random(static_cast<std::mt19937::result_type>(thread));
            Tally own;
            for (int i = 0; i < client.requests && !stop; ++i) {
                const auto turn = static_cast<std::size_t>(i);
                switch (client.kind) {
                case HostileClient::Normal:
                    own.Check("normal request", Exchange(port, *normal[turn % std::size(normal)]),
                              AnswerTo(*normal[turn % std::size(normal)]));
                    break;
                case HostileClient::ByteByByte:
                    own.Check("request byte by byte", ExchangeByteByByte(port, ReadingRequest), byteByByteAnswers);
                    break;
                case HostileClient::Huge:
                    own.Check("1 MB request", Exchange(port, huge[turn % huge.size()]),
                              AnswerTo(huge[turn % huge.size()]));
                    break;
                case HostileClient::Garbage: {
                    const std::string garbage = RandomGarbage(random);
                    own.Check("garbage", Exchange(port, garbage), AnswerTo(garbage));
                    break;
                }
                }
            }
            return own;
        },
        [&] { peak = std::max(peak, HeapInUse() - baseline); });
    const double seconds = SecondsSince(started);
    EXPECT_TRUE(ServeUntil([this] { return server.connectionCount() == IdleClients; }))
        << server.connectionCount() << " connections held";

    idle.clear();
    ASSERT_TRUE(ServeUntil([this] { return server.connectionCount() == 0; }));
    const long retained = HeapInUse() - baseline;
    std::printf("%ld hostile requests among %d idle clients in %.1f s; heap above the start: %.3f MB with the "
                "idle clients (%ld bytes each), %.3f MB at the peak, %.3f MB when all are gone\n",
                requests, IdleClients, seconds, static_cast<double>(withIdle) / 1e6, withIdle / IdleClients,
                static_cast<double>(peak) / 1e6, static_cast<double>(retained) / 1e6);

    EXPECT_EQ(tally.wrong, 0) << tally.firstWrong;
    EXPECT_EQ(tally.right, requests);
    EXPECT_TRUE(exceptionBox.messages.empty()) << exceptionBox.messages.front();
    EXPECT_LT(withIdle, IdleClients * IdleClientHeapBudget);
    EXPECT_LT(peak - withIdle, HostilePhaseHeapBudget);
    EXPECT_LT(retained, RetainedHeapBudget);
    EXPECT_EQ(Request(ReadingRequest).bytes, ReadingAnswer);
}

// Of the clients not answered yet, the one whose answer arrives first; -1 when none
// does in time or several do at once.
int FirstAnswered(const std::vector<std::unique_ptr<TestClient>>& clients, const std::set<int>& answered)
{
    std::vector<pollfd> waiting;
    std::vector<int> indexes;
    for (int i = 0; i < static_cast<int>(clients.size()); ++i) {
        if (!answered.contains(i)) {
            waiting.push_back({clients[static_cast<std::size_t>(i)]->Descriptor(), POLLIN, 0});
            indexes.push_back(i);
        }
    }
    if (poll(waiting.data(), waiting.size(), 10000) != 1)
        return -1;
    for (std::size_t i = 0; i < waiting.size(); ++i)
        if (waiting[i].revents != 0)
            return indexes[i];
    return -1;
}

// The main window over the system's serial backend, recording the commands it sends.
class CycleWhileServingTest : public MainWindowFixture {
protected:
    platform::SerialPort& SerialPort() override { return serial; }

    LockDirectory locks;
    RecordingSerialPort serial{locks.Path()};
    SimProcess sim{{"--conversion-ms", "50", "--temp", "23.5"}};
    ExceptionRecorder exceptions;
};

// The cycle holds the one thread, so requests that arrive meanwhile wait: on connections
// the server holds already, and on new ones, which the listener queues in the order
// they came. Each request is sent once the one before has arrived at the server's socket,
// so that none overtakes another on the way. Once the cycle has shown its reading, the
// server takes the requests in the order they arrived: the poller reports connections
// in the order their data came, and the new ones join behind those that were ready when
// they were accepted. Which one the server handled is seen from the client side: right
// after each request has been handled, exactly one waiting client receives an answer.
TEST_F(CycleWhileServingTest, RequestsArrivingDuringACycleAreAnsweredAfterItInOrder)
{
    constexpr int HeldConnections = 20;  // more than the server handles per batch
    constexpr int NewConnections = 5;
    const std::string request = "GET /?Themperature HTTP/1.0\r\n\r\n";
    serverPortEdit()->setText("0");
    presenter().startClicked();
    StatusServer& server = presenter().statusServer();
    const std::uint16_t serverPort = server.localPort();
    ASSERT_NE(serverPort, 0);

    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < HeldConnections + NewConnections; ++i)
        clients.push_back(std::make_unique<TestClient>());
    for (int i = 0; i < HeldConnections; ++i) {
        ASSERT_TRUE(clients[static_cast<std::size_t>(i)]->Connect(serverPort));
        ASSERT_TRUE(ServeUntil([&] { return server.connectionCount() == i + 1; }));
    }

    std::set<int> answeredClients;
    std::vector<int> handledOrder;
    std::vector<TestClient::Reply> replies;
    server.setRequestHandled([&] {
        const int client = FirstAnswered(clients, answeredClients);
        handledOrder.push_back(client);
        if (client >= 0) {
            answeredClients.insert(client);
            replies.push_back(clients[static_cast<std::size_t>(client)]->ReadToEnd());
        }
    });
    std::string readingWhileSending = "(the cycle did not poll)";
    bool allSent = true;
    serial.AfterFirst(Bytes{GatewayCommand::PollStatus}, [&] {
        readingWhileSending = presenter().readingText();
        for (int i = 0; i < HeldConnections + NewConnections; ++i) {
            auto& client = *clients[static_cast<std::size_t>(i)];
            allSent = allSent && (i < HeldConnections || client.Connect(serverPort));
            client.Send(request);
            allSent = allSent && client.WaitUntilAcknowledged(std::chrono::seconds(10));
        }
    });
    Connect(sim.SlavePath().c_str());
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(ServeUntil([&] { return handledOrder.size() == clients.size(); }))
        << handledOrder.size() << " of " << clients.size() << " requests handled";

    EXPECT_EQ(readingWhileSending, NoDataText);
    EXPECT_TRUE(allSent);
    std::vector<int> sentOrder(clients.size());
    std::iota(sentOrder.begin(), sentOrder.end(), 0);
    EXPECT_EQ(handledOrder, sentOrder);
    for (const auto& reply : replies) {
        EXPECT_EQ(reply.bytes, ReadingAnswer);
        EXPECT_EQ(reply.end, TestClient::End::Closed);
    }
    EXPECT_EQ(readingLabel()->text().toStdString(), Reading);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(exceptions.messages.empty());
    server.setRequestHandled(nullptr);  // its locals end here
}

}  // namespace
