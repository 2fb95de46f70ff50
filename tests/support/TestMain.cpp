#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Test programs that need widgets make their QApplication through this hook (see TestMainGui.h);
// the rest run with a QCoreApplication.
QCoreApplication *(*pagelarkMakeTestApplication)(int &, char **) = nullptr;

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Widget tests never need a real display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication *app =
        pagelarkMakeTestApplication ? pagelarkMakeTestApplication(argc, argv) : new QCoreApplication(argc, argv);
    const int result = RUN_ALL_TESTS();
    delete app;
    return result;
}
