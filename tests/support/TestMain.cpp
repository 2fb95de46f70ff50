#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// Test programs that need widgets make their QApplication through this hook (see TestMainGui.h);
// the rest run with a QCoreApplication.
QCoreApplication *(*pagelarkMakeTestApplication)(int &, char **) = nullptr;

namespace {

// The programs the tests start (zip, unzip, bsdtar, python3, xmllint...) get a UTF-8 character set
// where the environment names none or only C, as on a system without LANG: bsdtar refuses UTF-8
// names in the C locale. Called once the application has taken its locale, which this leaves as
// it was (C.UTF-8 reads as C); a locale of the user's own is kept.
void giveStartedProgramsUtf8()
{
    for (const char *name : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char *value = ::getenv(name);
        if (!value || !*value)
            continue;
        if (std::strcmp(value, "C") == 0 || std::strcmp(value, "POSIX") == 0)
            ::setenv(name, "C.UTF-8", 1);
        return;
    }
    ::setenv("LANG", "C.UTF-8", 1);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Widget tests never need a real display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication *app =
        pagelarkMakeTestApplication ? pagelarkMakeTestApplication(argc, argv) : new QCoreApplication(argc, argv);
    giveStartedProgramsUtf8();
    const int result = RUN_ALL_TESTS();
    delete app;
    return result;
}
