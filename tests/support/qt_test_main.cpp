// Runs the tests inside a Kelvomat application object, on Qt's offscreen platform
// unless another one is asked for.
#include "ui/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Application application(argc, argv);
    return RUN_ALL_TESTS();
}
