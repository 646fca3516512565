// SPDX-License-Identifier: MIT
#include "http_answer.h"

#include <algorithm>
#include <array>

namespace {

// The page as the browser receives it, line by line; every line ends with CR LF.
constexpr std::string_view StatusPageLines[] = {
    "HTTP/1.0 200 OK",
    "",
    "<!DOCTYPE html>",
    "<html xmlns='http://www.w3.org/1999/xhtml'>",
    "",
    "<head><title>DS18B20</title>",
    "<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'>",
    "",
    "<script type='text/javascript'>",
    "",
    "function getXmlHttpRequestObject()",
    "{ var x;",
    "  if (window.XMLHttpRequest)",
    "  { // only for IE7+, Firefox,Chrome, Opera, Safari",
    "    x=new XMLHttpRequest();",
    "  }",
    "  else x=false;",
    "  return x;",
    "}",
    "",
    "var top_http;",
    "var status;",
    "",
    "function handleTop()",
    "{ if(top_http.readyState == 4)",
    "  { if(top_http.status == 200)",
    "    { var value = top_http.responseText;",
    "      document.getElementById('recieved').innerHTML = value;",
    "      status=1;",
    "    }",
    "  }",
    "}",
    "",
    "function sendTop()",
    "{ if(status==0) document.getElementById('recieved').innerHTML = 'Not Connected';",
    "  status=0;",
    "  top_http = getXmlHttpRequestObject();",
    "  top_http.onreadystatechange = handleTop;",
    "  var url='?Themperature';",
    "  top_http.open('GET', url, true);",
    "  top_http.setRequestHeader('If-Modified-Since','0');",
    "  top_http.setRequestHeader('Cache-Control','no-cache');",
    "  top_http.send(null);",
    "}",
    "",
    "function getTop()",
    "{ sendTop();",
    "  window.setTimeout('getTop()',1000);",
    "}",
    "</script>",
    "</head>",
    "<body onLoad='getTop();'>",
    "<h1>Themperature: <span id='recieved'></span> <sup>o</sup>C</h1>",
    "</body>",
    "</html>",
};

constexpr std::string_view LineEnd = "\r\n";

constexpr std::size_t statusPageLength()
{
    std::size_t length = 0;
    for (std::string_view line : StatusPageLines)
        length += line.size() + LineEnd.size();
    return length;
}

constexpr auto StatusPageBytes = [] {
    std::array<char, statusPageLength()> bytes{};
    auto out = bytes.begin();
    for (std::string_view line : StatusPageLines) {
        for (char c : line)
            *out++ = c;
        for (char c : LineEnd)
            *out++ = c;
    }
    return bytes;
}();

constexpr std::string_view ReadingHead = "HTTP/1.0 200 OK\r\n\r\n";
constexpr std::string_view Refusal = "HTTP/1.0 403 forbridden";

// Longer request lines are cut; a target that long could not be answered anyway.
constexpr std::size_t RequestLineLimit = 4096;

// The received bytes up to a NUL, up to the first CR LF, at most RequestLineLimit of them.
std::string_view requestLine(std::string_view received)
{
    received = received.substr(0, received.find('\0'));
    return received.substr(0, received.find("\r\n")).substr(0, RequestLineLimit);
}

// The bytes from the fifth up to the two before the first "HTTP": what lies between
// "GET " and " HTTP" in a well-formed line. Empty when "HTTP" is missing or too early.
std::string_view requestTarget(std::string_view line)
{
    constexpr std::size_t TargetStart = 4;
    const std::size_t protocol = line.find("HTTP");
    if (protocol == std::string_view::npos || protocol <= TargetStart + 1)
        return {};
    return line.substr(TargetStart, protocol - TargetStart - 1);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerCasePrefix)
{
    return text.size() >= lowerCasePrefix.size() &&
           std::equal(lowerCasePrefix.begin(), lowerCasePrefix.end(), text.begin(),
                      [](char expected, char actual) { return expected == asciiLower(actual); });
}

// Whether a header field announces a body: Content-Length or Transfer-Encoding.
bool announcesBody(std::string_view head)
{
    for (auto lineEnd = head.find("\r\n"); lineEnd != std::string_view::npos;
         lineEnd = head.find("\r\n", lineEnd + 2)) {
        const auto field = head.substr(lineEnd + 2);
        if (startsWithIgnoringCase(field, "content-length:") || startsWithIgnoringCase(field, "transfer-encoding:"))
            return true;
    }
    return false;
}

}  // namespace

constinit const std::string_view StatusPage{StatusPageBytes.data(), StatusPageBytes.size()};

std::optional<std::string> answerRequest(std::string_view received, const std::string& readingText)
{
    const std::string_view line = requestLine(received);
    if (!line.starts_with("GET"))
        return std::nullopt;
    const std::string_view target = requestTarget(line);
    if (target == "/")
        return std::string(StatusPage);
    if (target == "/?Themperature")
        return std::string(ReadingHead) + readingText;
    return std::string(Refusal);
}

bool requestHeadComplete(std::string_view received)
{
    // A body may follow the head; without one announced, the empty line ends the request.
    return received.ends_with("\r\n\r\n") && !announcesBody(received);
}
