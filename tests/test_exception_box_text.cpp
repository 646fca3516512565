// SPDX-License-Identifier: MIT
// What the exception box shows, free of any toolkit: the message with its full stop, the
// application title taken from the program's file.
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

TEST(ApplicationTitle, IsTheFileNameWithoutExtensionItsFirstLetterAsItStands)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/kelvomat", "kelvomat"},
        {"THERMO.EXE", "Thermo"},
        {"./build/kelvomat.tests.bin", "kelvomat"},
        {"kelVOMAT", "kelvomat"},
        {"/opt/Kelvomat", "Kelvomat"},
        {"C:\\Program Files\\Kelvomat\\KELVOMAT.EXE", "Kelvomat"},
        {"D:\\tools/mixed\\Thermo-2.exe", "Thermo-2"},
        {"/opt/kelvomat.d/Run", "Run"},
        {"/usr/bin/.hidden", ""},
        {"", ""},
        // Bytes outside ASCII are kept: a UTF-8 name stays valid.
        {"/usr/bin/\xc3\x89TUVE.bin", "\xc3\x89tuve"},
    };
    for (auto [path, title] : cases)
        EXPECT_EQ(applicationTitleFor(path), title) << path;
}

}  // namespace
