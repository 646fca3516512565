// A failure during start-up is shown in the exception box, and the program then ends
// with exit code 0. The program runs here as it runs for the user: its own application
// object, its windows and the real box, which a timer reads and dismisses.
#include "base/exception.h"
#include "ui/program.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

int argumentCount = 1;
char programName[] = "kelvomat";
char* arguments[] = {programName, nullptr};

// Prints the text of the first message box that opens and presses its OK button.
void AnswerTheBox()
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box == nullptr || !box->isVisible())
                continue;
            std::fprintf(stderr, "box \"%s\" \"%s\"\n", box->windowTitle().toUtf8().constData(),
                         box->text().toUtf8().constData());
            box->accept();
        }
    });
    poll->start(10);
}

TEST(StartUp, AFailureAfterTheMainWindowIsBuiltIsShownInTheExceptionBox)
{
    const auto failing = [] {
        AnswerTheBox();
        throw Exception("the main window could not be set up");
    };
    EXPECT_EXIT(std::exit(runProgram(argumentCount, arguments, failing)), ::testing::ExitedWithCode(0),
                "box \"startup_tests\" \"the main window could not be set up.\"");
}

TEST(StartUp, AFailureOfAnotherKindIsShownWithAnEmptyText)
{
    const auto failing = [] {
        AnswerTheBox();
        throw 42;
    };
    EXPECT_EXIT(std::exit(runProgram(argumentCount, arguments, failing)), ::testing::ExitedWithCode(0),
                "box \"startup_tests\" \"\"");
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
