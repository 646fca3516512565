// SPDX-License-Identifier: MIT
// Runs the tests inside a Kelvomat application object, on Qt's offscreen platform
// unless another one is asked for; the tests' servers are served by Qt's event loop.
#include "serving.h"
#include "qt/application.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>

namespace {

void pumpQt(std::chrono::milliseconds wait)
{
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.start(wait);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Application application(argc, argv);
    UseEventPump(pumpQt);
    return RUN_ALL_TESTS();
}
