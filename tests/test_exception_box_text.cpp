// What the exception box shows: the message with its full-stop rule, and the caption the
// program takes from its file name.
#include "app/exception_box_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(ExceptionBoxText, AppendsAFullStopAfterLettersAndDigitsOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"Asynchronous socket error 104", "Asynchronous socket error 104."},
        {"Windows socket error: Address in use (98), on API 'bind'",
         "Windows socket error: Address in use (98), on API 'bind'"},
        {"ends with a full stop.", "ends with a full stop."},
        {"ends in a parenthesis)", "ends in a parenthesis)"},
        {"ends in a space ", "ends in a space "},
        {"ends in a slash/", "ends in a slash/."},
        {"", ""},
    };
    for (auto [message, shown] : cases)
        EXPECT_EQ(withFullStop(message), shown);
}

TEST(ApplicationTitle, IsTheFileNameWithoutExtensionCapitalised)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/kelvomat", "Kelvomat"},
        {"THERMO.EXE", "Thermo"},
        {"./build/kelvomat.tests.bin", "Kelvomat"},
        {"kelVOMAT", "Kelvomat"},
        {"C:\\Program Files\\Kelvomat\\KELVOMAT.EXE", "Kelvomat"},
    };
    for (auto [path, title] : cases)
        EXPECT_EQ(applicationTitleFor(path), title);
}

}  // namespace
