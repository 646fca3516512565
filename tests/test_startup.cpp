// SPDX-License-Identifier: MIT
// A failure during start-up is shown in the exception box, and the program then ends
// with exit code 0. A failure before any window can say why ends it with one line on
// standard error and exit code 1. The program runs here as it runs for the user: its own
// application object, its windows and the real box, which a timer reads and dismisses.
#include "base/exception.h"
#include "qt/program.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <new>

// Allocation in this test program can be made to fail once, as under an address-space limit:
// the allocation that runs out calls the new handler, or throws when there is none.
namespace {
bool failNextAllocation = false;
}  // namespace

void* operator new(std::size_t size)
{
    for (;;) {
        void* memory = std::exchange(failNextAllocation, false) ? nullptr : std::malloc(size == 0 ? 1 : size);
        if (memory != nullptr)
            return memory;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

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

// Where no box can be shown the program ends with one line saying why, and no core dump.
TEST(StartUp, AWindowSystemThatCannotStartEndsTheProgramWithOneLine)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* line;
    };
    const Case cases[] = {
        {"no display",
         [] {
             setenv("QT_QPA_PLATFORM", "xcb", 1);
             setenv("DISPLAY", ":99", 1);
         },
         "kelvomat: cannot start the window system: could not connect to display :99\n"},
        {"a platform that does not exist", [] { setenv("QT_QPA_PLATFORM", "nosuch", 1); },
         "kelvomat: cannot start the window system: Could not find the Qt platform plugin \"nosuch\" in \"\"\n"},
        {"a descriptor limit of 5",
         [] {
             const rlimit five{5, 5};
             setrlimit(RLIMIT_NOFILE, &five);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = c.line != nullptr
                              ? ::testing::Matcher<const std::string&>(::testing::StrEq(c.line))
                              : ::testing::MatchesRegex("kelvomat: cannot start the window system: [0-9]+ file "
                                                        "descriptors free, it needs [0-9]+\n");
        EXPECT_EXIT(
            {
                c.arrange();
                std::exit(runProgram(argumentCount, arguments));
            },
            ::testing::ExitedWithCode(1), line);
    }
}

// Out of memory halfway through building the main window: when the server's panel joins the
// window, the next allocation fails. Qt's widgets cannot unwind from there; the program ends.
bool RunOutOfMemoryWhenTheSecondPanelJoins(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ChildAdded)
        return false;
    const auto* window = qobject_cast<QMainWindow*>(watched->parent());
    static int panelsJoined = 0;
    if (window != nullptr && window->centralWidget() == watched && ++panelsJoined == 2)
        failNextAllocation = true;
    return false;
}

class AllocationFailure : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return RunOutOfMemoryWhenTheSecondPanelJoins(watched, event);
    }
};

void WatchTheMainWindowBeingBuilt() { qApp->installEventFilter(new AllocationFailure); }

TEST(StartUp, RunningOutOfMemoryWhileTheMainWindowIsBuiltEndsTheProgramWithOneLine)
{
    EXPECT_EXIT(
        {
            qAddPreRoutine(WatchTheMainWindowBeingBuilt);
            std::exit(runProgram(argumentCount, arguments));
        },
        ::testing::ExitedWithCode(1), ::testing::EndsWith("kelvomat: out of memory while starting\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
