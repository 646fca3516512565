// SPDX-License-Identifier: MIT
// The words of the program's boxes for what the layers beneath report: the gateway link's
// outcomes, the status server's failures, a server-port text that is no number, a window
// that cannot be made.
#include "app/box_texts.h"
#include "app/exception_box_text.h"
#include "gateway/gateway_link.h"
#include "gateway/measurement.h"
#include "platform/failure.h"
#include "server/server_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using platform::SocketCall;

// Checks the wording of the program's boxes by calling the text functions directly, with no window
// involved. Most tests run a table that pairs an input, such as an outcome, a failure or a typed
// text, with the exact words expected for it. The last test takes the longer path: a failure is
// thrown and caught, its box text is made from the exception in flight, and its cause goes to
// standard error.
TEST(BoxTexts, EachFailureOfTheGatewayLinkHasItsErrorBox)
{
    const std::pair<OpenOutcome, const char*> openCases[] = {
        {OpenOutcome::OpenFailed, "Ошибка открытия порта"},
        {OpenOutcome::GetSettingsFailed, "Ошибка получения параметров порта"},
        {OpenOutcome::SetSettingsFailed, "Ошибка установки параметров порта"},
    };
    for (auto [outcome, text] : openCases)
        EXPECT_STREQ(errorBoxText(outcome), text);
    const std::pair<MeasurementOutcome, const char*> measurementCases[] = {
        {MeasurementOutcome::TransmissionFailed, "Ошибка передачи данных"},
        {MeasurementOutcome::ReceptionFailed, "Ошибка приёма данных"},
    };
    for (auto [outcome, text] : measurementCases)
        EXPECT_STREQ(errorBoxText(outcome), text);
    EXPECT_STREQ(GatewaySetupFailedText, "Ошибка настройки шлюза");
    // Success has no text: a null pointer, not an empty string, so the pointer itself is compared
    // here.
    EXPECT_EQ(errorBoxText(OpenOutcome::Opened), nullptr);
    EXPECT_EQ(errorBoxText(MeasurementOutcome::Completed), nullptr);
    EXPECT_STREQ(ErrorBoxCaption, "Error");
}

TEST(BoxTexts, AServerFailureShowsItsStepAndTheSystemsNumberAndWords)
{
    // The system's wording for an error number differs between platforms, so the expected texts
    // are built from the same lookup instead of being written out.
    const std::string words = platform::systemErrorText(98);
    // A failed Socket call gets a fixed sentence without its number 24, while the other calls show
    // words, number and call name. A failure built without a call shows just its number, 104 or
    // 10054 as given. The cause appears in none of the texts.
    const std::pair<ServerFailure, std::string> cases[] = {
        {ServerFailure(SocketCall::Socket, 24, "port 80: socket: too many"), "Can't create new socket"},
        {ServerFailure(SocketCall::Bind, 98, "port 80: bind"),
         "Windows socket error: " + words + " (98), on API 'bind'"},
        {ServerFailure(SocketCall::Listen, 98, "port 80: listen"),
         "Windows socket error: " + words + " (98), on API 'listen'"},
        {ServerFailure(SocketCall::Receive, 98, "client: recv"),
         "Windows socket error: " + words + " (98), on API 'recv'"},
        {ServerFailure(SocketCall::Send, 98, "client: send"),
         "Windows socket error: " + words + " (98), on API 'send'"},
        {ServerFailure(104, "client 127.0.0.1:5000: reset"), "Asynchronous socket error 104"},
        {ServerFailure(10054, "client 127.0.0.1:5000: reset"), "Asynchronous socket error 10054"},
    };
    for (const auto& [failure, text] : cases)
        EXPECT_EQ(exceptionBoxText(failure), text) << failure.cause();
}

TEST(BoxTexts, APortTextThatIsNoNumberIsQuotedAsItStands)
{
    // The text is neither trimmed nor escaped: "80 " keeps its space, and a lone quote gives three
    // in a row.
    const std::pair<const char*, const char*> cases[] = {
        {"eighty", "'eighty' is not a valid integer value"},
        {"80 ", "'80 ' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"'", "''' is not a valid integer value"},
    };
    for (auto [text, shown] : cases)
        EXPECT_EQ(notAnIntegerText(text), shown);
}

TEST(BoxTexts, AWindowThatCannotBeMadeIsNamedWithTheSystemsWordsWhereThereAreAny)
{
    EXPECT_EQ(windowNotCreatedText("the main window", "Not enough memory resources are available."),
              "Cannot create the main window: Not enough memory resources are available.");
    // Without system words the colon and the space after it go too.
    EXPECT_EQ(windowNotCreatedText("the About box", ""), "Cannot create the About box");
}

// Start's failure to listen escapes to the handler's boundary as a ServerFailure: the box
// gets the server's words, standard error the cause.
TEST(BoxTexts, AServerFailureThatEscapesAHandlerIsShownInTheServersWords)
{
    ::testing::internal::CaptureStderr();
    std::string shown;
    try {
        throw ServerFailure(SocketCall::Socket, 24, "port 80: epoll_create1: too many open files");
    } catch (...) {
        // The exception is current only inside the handler, so the text must be fetched here and
        // kept in a string declared outside the try.
        shown = exceptionBoxTextOfCurrentException();
    }
    EXPECT_EQ(shown, "Can't create new socket");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kelvomat: port 80: epoll_create1: too many open files\n");
}

}  // namespace
