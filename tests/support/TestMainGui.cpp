#include <QApplication>

// Linked into widget test programs: their tests run with a QApplication.
extern QCoreApplication *(*pagelarkMakeTestApplication)(int &, char **);

namespace {
const bool pagelarkGuiTestApplication = [] {
    pagelarkMakeTestApplication = [](int &argc, char **argv) -> QCoreApplication * {
        return new QApplication(argc, argv);
    };
    return true;
}();
} // namespace
