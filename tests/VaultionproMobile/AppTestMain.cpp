// The test program's entry: the Qt application object the dialogs need,
// offscreen unless the caller chose a platform (test discovery runs the
// program without the test environment). A test that must see the program
// make its own Qt application runs in a copy started without one.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QApplication> application;
    if (std::getenv("VM_TEST_WITHOUT_QT_APPLICATION") == nullptr)
        application = std::make_unique<QApplication>(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
