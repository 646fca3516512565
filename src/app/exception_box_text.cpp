// SPDX-License-Identifier: MIT
#include "exception_box_text.h"

#include "app/box_texts.h"
#include "base/cause_line.h"
#include "base/exception.h"
#include "server/server_failure.h"

#include <algorithm>

// Prepares the exception box's title and message, and logs the cause of the exception being
// handled.
std::string withFullStop(const std::string& message)
{
    // Where char is signed, a UTF-8 byte above 127 would be negative and miss its full stop
    // without the cast.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

std::string applicationTitleFor(const std::string& programPath)
{
    // With no separator, npos + 1 wraps to 0 and the whole path is kept.
    std::string title = programPath.substr(programPath.find_last_of("/\\") + 1);
    // With no full stop, min turns npos into the size, which erases nothing; erase(npos) would
    // throw.
    title.erase(std::min(title.find('.'), title.size()));
    const auto toLower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (!title.empty())
        std::transform(title.begin() + 1, title.end(), title.begin() + 1, toLower);
    return title;
}

std::string exceptionBoxTextOfCurrentException()
{
    try {
        // Rethrowing outside a catch block would end the program through std::terminate.
        throw;
    } catch (const Exception& failure) {
        writeCauseLine(failure.cause());
        return failure.what();
    } catch (const ServerFailure& failure) {
        writeCauseLine(failure.cause());
        return exceptionBoxText(failure);
    } catch (const std::exception& failure) {
        writeCauseLine(failure.what());
    } catch (...) {
        writeCauseLine("an unknown failure");
    }
    return {};
}
