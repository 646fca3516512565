// SPDX-License-Identifier: MIT
// kelvomat-test-client-crowd: holds many TCP clients of a server on 127.0.0.1 for tests, in
// a process of its own, so that they take none of the descriptors of the process under test.
// It lifts its own descriptor limit to the hard limit. Commands come on standard input, one
// a line; each is answered with one line on standard output ("ok ..." or "error ..."):
//
//   connect PORT COUNT [TEXT]  opens COUNT connections, one after another, each sending
//                              TEXT when given (the rest of the line, without line end;
//                              \r, \n and \\ in it stand for CR, LF and a backslash)
//                              and nothing more; answers "ok N", N the connections opened
//   reset                      resets the newest connection still held (SO_LINGER 0)
//   answered                   "ok N": how many held connections have received data
//
// At the end of its input, or on SIGTERM, it ends and its connections go with it.
#include <arpa/inet.h>
#include <cstdint>
#include <iostream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// A connection that does not complete within this is given up.
constexpr timeval ConnectTimeout{10, 0};

int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &ConnectTimeout, sizeof ConnectTimeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& text)
{
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t count = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// TEXT as the connections send it, its escapes replaced.
std::string Unescaped(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char escaped = text[++i];
        bytes += escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped;
    }
    return bytes;
}

bool HasReceived(int fd)
{
    char byte = 0;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

}  // namespace

int main()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<int> held;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "connect") {
            int port = 0;
            int count = 0;
            if (!(words >> port >> count)) {
                std::cout << "error connect PORT COUNT [TEXT]" << std::endl;
                continue;
            }
            std::string text;
            if (words.get() == ' ')
                std::getline(words, text);
            text = Unescaped(text);
            int opened = 0;
            for (int i = 0; i < count; ++i) {
                const int fd = Connect(port);
                if (fd < 0)
                    break;
                held.push_back(fd);
                ++opened;
                if (!text.empty() && !SendAll(fd, text))
                    break;
            }
            std::cout << "ok " << opened << std::endl;
        } else if (command == "reset") {
            if (held.empty()) {
                std::cout << "error no connection held" << std::endl;
                continue;
            }
            const linger abortive{1, 0};
            setsockopt(held.back(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            close(held.back());
            held.pop_back();
            std::cout << "ok" << std::endl;
        } else if (command == "answered") {
            int answered = 0;
            for (const int fd : held)
                answered += HasReceived(fd) ? 1 : 0;
            std::cout << "ok " << answered << std::endl;
        } else {
            std::cout << "error unknown command: " << line << std::endl;
        }
    }
    return 0;
}
