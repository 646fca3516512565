// SPDX-License-Identifier: MIT
#include "server/http_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Compared byte for byte, spelling included, and with nothing after the text, not even a line end.
const std::string Refusal = "HTTP/1.0 403 forbridden";
const std::string Reading = "23.5000";
// A status line, an empty line and the bare text. Reading has to be defined first, since both are
// built at program start in the order of this file.
const std::string ReadingAnswer = "HTTP/1.0 200 OK\r\n\r\n" + Reading;

struct RequestCase {
    const char* what;
    // A std::string, so that a request can hold a NUL. The literals with one need the s suffix, as
    // a plain literal would end at it.
    std::string received;
    // No value means that nothing at all is sent, which is different from the refusal.
    std::optional<std::string> answer;
};

TEST(answerRequest, FollowsTheRequestLine)
{
    const std::string page(StatusPage);
    const std::string longPath(5000, 'a');
    // Requests that do not start with GET and a separator get no answer. For the rest the results
    // fit a path that runs from the fifth byte to one byte before the first HTTP: /xHTTP leaves /
    // and gets the page, while two spaces leave a space in front of / and get the refusal. An HTTP
    // behind a NUL or beyond 4096 bytes does not count.
    const RequestCase cases[] = {
        {"root", "GET / HTTP/1.0\r\n\r\n", page},
        {"reading", "GET /?Themperature HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", ReadingAnswer},
        {"other path", "GET /index.html HTTP/1.1\r\n\r\n", Refusal},
        {"favicon", "GET /favicon.ico HTTP/1.1\r\n\r\n", Refusal},
        {"path in other case", "GET /?themperature HTTP/1.1\r\n\r\n", Refusal},
        {"no protocol", "GET /", Refusal},
        {"two spaces", "GET  / HTTP/1.0\r\n\r\n", Refusal},
        {"HTTP inside the path", "GET /xHTTP HTTP/1.0\r\n\r\n", page},
        {"separators not examined", "GET\t/\tHTTP/1.0\r\n\r\n", page},
        {"HTTP right after the method", "GET HTTP/1.0\r\n\r\n", Refusal},
        {"POST", "POST / HTTP/1.0\r\n\r\n", std::nullopt},
        {"HEAD", "HEAD / HTTP/1.0\r\n\r\n", std::nullopt},
        {"lower-case method", "get / HTTP/1.0\r\n\r\n", std::nullopt},
        {"nothing", "", std::nullopt},
        {"CR LF first", "\r\nGET / HTTP/1.0\r\n\r\n", std::nullopt},
        {"first piece is G", "G", std::nullopt},
        {"first piece without protocol", "GET /?Themp", Refusal},
        {"NUL before HTTP", "GET / \0HTTP/1.0\r\n\r\n"s, Refusal},
        {"NUL after the line", "GET / HTTP/1.0\r\nX: \0\r\n\r\n"s, page},
        {"NUL before CR LF", "GET /?Themperature HTTP/1.0\0\r\n"s, ReadingAnswer},
        {"LF line ends", "GET /?Themperature HTTP/1.1\nHost: a\n\n", ReadingAnswer},
        {"LF line ends, HTTP only later", "GET /\nReferer: HTTP\n\n", Refusal},
        {"lone CR", "GET / HTTP/1.0\rX\r\n\r\n", page},
        {"headers ignored", "GET / HTTP/1.0\r\nGET /?Themperature HTTP/1.0\r\n", page},
        {"HTTP beyond 4096 bytes", "GET /" + longPath + " HTTP/1.0\r\n\r\n", Refusal},
        {"long line after HTTP", "GET / HTTP/1.0" + longPath + "\r\n\r\n", page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answerRequest(c.received, Reading), c.answer);
    }
}

TEST(answerRequest, ReadingAnswerCarriesTheTextAsItIs)
{
    // The text is neither checked nor reformatted. An empty one leaves just the status line and
    // the empty line.
    for (const std::string reading : {"No Data", "-10,1250", ""})
        EXPECT_EQ(answerRequest("GET /?Themperature HTTP/1.1\r\n\r\n", reading), "HTTP/1.0 200 OK\r\n\r\n" + reading);
}

TEST(StatusPage, IsTheExactPage)
{
    const std::string page(StatusPage);
    EXPECT_EQ(page.size(), 1283u);
    EXPECT_TRUE(page.starts_with("HTTP/1.0 200 OK\r\n\r\n<!DOCTYPE html>\r\n"));
    EXPECT_TRUE(page.ends_with("\r\n</body>\r\n</html>\r\n"));

    std::size_t lines = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the comparison,
        // hence the cast.
        const auto byte = static_cast<unsigned char>(page[i]);
        ASSERT_LT(byte, 0x80u) << "non-ASCII byte at " << i;
        if (page[i] == '\n') {
            // The index is checked first, so that a line feed at the very start does not read in
            // front of the page.
            ASSERT_TRUE(i > 0 && page[i - 1] == '\r') << "bare LF at " << i;
            ++lines;
        }
        if (page[i] == '\r') {
            ASSERT_TRUE(i + 1 < page.size() && page[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    // Line feeds and carriage returns are known to come in pairs by now, so this counts whole
    // lines.
    EXPECT_EQ(lines, 55u);

    // Line 4: the html start tag with the XHTML namespace, 43 bytes.
    std::vector<std::string> pageLines;
    // Cuts at each CR LF and steps over its two bytes. Text after the last pair would be dropped,
    // but the page has been checked to end with one.
    for (std::size_t start = 0, end; (end = page.find("\r\n", start)) != std::string::npos; start = end + 2)
        pageLines.push_back(page.substr(start, end - start));
    // Guards the fixed indices up to 5. Entries 0 and 1 are the status line and the empty line, so
    // the page itself starts at 2.
    ASSERT_GE(pageLines.size(), 6u);
    EXPECT_EQ(pageLines[3], "<html xmlns='http://www.w3.org/1999/xhtml'>");
    EXPECT_EQ(pageLines[3].size(), 43u);
    EXPECT_EQ(pageLines[2], "<!DOCTYPE html>");
    EXPECT_EQ(pageLines[5], "<head><title>DS18B20</title>");
    EXPECT_NE(page.find("\r\n<h1>Themperature: <span id='recieved'></span> <sup>o</sup>C</h1>\r\n"), std::string::npos);
    // The script has to use the id of the span above exactly as it is spelled there.
    EXPECT_NE(page.find("\r\n{ if(status==0) document.getElementById('recieved').innerHTML = "
                        "'Not Connected';\r\n"),
              std::string::npos);
}

// After a whole request head with no body announced the client has nothing more to
// send, and the server need not wait for it before releasing the connection.
TEST(requestHeadComplete, OnlyAfterTheEmptyLineOfARequestWithoutBody)
{
    // The head must end with CR LF CR LF as its very last bytes, so more data behind it gives
    // false, and so do bare line feeds. Content-Length and Transfer-Encoding announce a body in
    // upper or lower case, but only as a whole header name: X-Content-Length does not count.
    const std::pair<std::string_view, bool> cases[] = {
        {"GET / HTTP/1.0\r\n\r\n", true},
        {"GET /?Themperature HTTP/1.1\r\nHost: x\r\nCache-Control: no-cache\r\n\r\n", true},
        {"GET / HTTP/1.0\r\n", false},
        {"GET / HTTP/1.0\r\nHost: x\r\n", false},
        {"GET / HTTP/1.0\n\n", false},
        {"GET / HTTP/1.0\r\n\r\nGET / HTTP/1.0\r\n", false},
        {"GET / HTTP/1.0\r\nContent-Length: 5\r\n\r\n", false},
        {"GET / HTTP/1.0\r\ncontent-length: 5\r\n\r\n", false},
        {"POST / HTTP/1.1\r\nTRANSFER-ENCODING: chunked\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nX-Content-Length: 5\r\n\r\n", true},
        {"", false},
    };
    for (const auto& [received, complete] : cases)
        EXPECT_EQ(requestHeadComplete(received), complete) << received;
}

}  // namespace
