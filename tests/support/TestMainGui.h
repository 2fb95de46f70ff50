#pragma once

// Include in exactly one source file of a widget test program: its tests then run with a QApplication.
#include <QApplication>

extern QCoreApplication *(*pagelarkMakeTestApplication)(int &, char **);

namespace {
const bool pagelarkGuiTestApplication = [] {
    pagelarkMakeTestApplication = [](int &argc, char **argv) -> QCoreApplication * {
        return new QApplication(argc, argv);
    };
    return true;
}();
} // namespace
