// SPDX-License-Identifier: MIT
// Arbitrary first data of a connection: the answer is one of the three answers or none,
// and it follows from the request line alone.
#include "server/http_answer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const std::string Reading = "23.5000";
const std::string ReadingAnswer = "HTTP/1.0 200 OK\r\n\r\n" + Reading;
const std::string Refusal = "HTTP/1.0 403 forbridden";

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// Where the request line ends: at the first NUL or CR LF, whichever comes first.
std::size_t LineEnd(std::string_view received)
{
    const std::size_t nul = received.find('\0');
    const std::size_t crlf = received.find("\r\n");
    return std::min({nul, crlf, received.size()});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    const auto answer = answerRequest(received, Reading);

    if (answer)
        Check(*answer == StatusPage || *answer == ReadingAnswer || *answer == Refusal);

    const std::string_view line = received.substr(0, LineEnd(received));
    Check(answer.has_value() == line.starts_with("GET"));
    // Nothing after the request line matters, whatever follows it.
    Check(answerRequest(line, Reading) == answer);
    Check(answerRequest(std::string(line) + "\r\nGET / HTTP/1.0\r\n", Reading) == answer);
    if (answer && *answer != Refusal)
        Check(line.starts_with("GET") && line.size() >= 10 && line[4] == '/');
    return 0;
}
