// SPDX-License-Identifier: MIT
#pragma once
// The status server's answers byte for byte: requests and the answer each must get, one
// table for the tests of every build (the server on Linux, kelvomat.exe under Wine).
#include "server/http_answer.h"

#include <string>

inline const std::string Refusal = "HTTP/1.0 403 forbridden";
inline const std::string ReadingHead = "HTTP/1.0 200 OK\r\n\r\n";
inline const std::string PageRequest = "GET / HTTP/1.0\r\n\r\n";
inline const std::string ReadingRequest = "GET /?Themperature HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

enum class HttpAnswer { Page, Reading, Refused, Unanswered };

struct HttpExchange {
    std::string request;
    HttpAnswer answer;
};

inline const HttpExchange HttpExchanges[] = {
    {PageRequest, HttpAnswer::Page},
    {ReadingRequest, HttpAnswer::Reading},
    {"GET /index.html HTTP/1.1\r\n\r\n", HttpAnswer::Refused},
    {"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", HttpAnswer::Unanswered},
    {"get / HTTP/1.0\r\n\r\n", HttpAnswer::Unanswered},
    {"\r\nGET / HTTP/1.0\r\n\r\n", HttpAnswer::Unanswered},
};

// The bytes of the answer while the server's reading is `reading`; empty for no answer.
inline std::string AnswerBytes(HttpAnswer answer, const std::string& reading)
{
    switch (answer) {
    case HttpAnswer::Page:
        return std::string(StatusPage);
    case HttpAnswer::Reading:
        return ReadingHead + reading;
    case HttpAnswer::Refused:
        return Refusal;
    case HttpAnswer::Unanswered:
        break;
    }
    return {};
}
