// Adding N rows and expanding a folder row with N/2 children, at N and at 10 N rows (default N = 10,000,
// so 10,000 and 100,000 rows: large enough that timer noise and warm-up do not decide the ratios).
// Time that grows with the rows gives ratios near 10; a cost that grows with their square, near 100.
// The baseline is the same number of rows appended to a plain vector of string lists.
//
//   bench_listbox [rows]      (rows defaults to 10000; give a smaller number for a quick run)

#include "controls/MegaListbox.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double timeAddRows(int rows)
{
    MegaListbox list;
    list.SetColumnCount(2);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i)
        list.AddRow(QStringLiteral("row %1").arg(i), QStringLiteral("value"));
    return double(timer.nsecsElapsed()) / 1e6;
}

// The folder sits at the top of a list of `rows` rows, so every child lands in front of all of them.
double timeExpand(int rows)
{
    MegaListbox list;
    list.SetHierarchical(true);
    list.AddFolder(QStringLiteral("folder"));
    for (int i = 1; i < rows; ++i)
        list.AddRow(QStringLiteral("row %1").arg(i));
    const int children = rows / 2;
    list.onExpandRow = [&](int) {
        for (int i = 0; i < children; ++i) {
            list.AddRow(QStringLiteral("child %1").arg(i));
            list.SetCellTag(list.LastIndex(), 0, i);
        }
    };
    QElapsedTimer timer;
    timer.start();
    list.SetExpanded(0, true);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The best of a few runs, so that a busy machine disturbs the figures less.
template<typename F> double best(F measure, int rows)
{
    double fastest = measure(rows);
    for (int run = 1; run < 5; ++run)
        fastest = std::min(fastest, measure(rows));
    return fastest;
}

double timeBaseline(int rows)
{
    std::vector<QStringList> plain;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i)
        plain.push_back({ QStringLiteral("row %1").arg(i), QStringLiteral("value") });
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    const int small = argc > 1 ? std::max(10, QByteArray(argv[1]).toInt()) : 10000;
    const int large = small * 10;

    const double addSmall = best(timeAddRows, small);
    const double addLarge = best(timeAddRows, large);
    const double expandSmall = best(timeExpand, small);
    const double expandLarge = best(timeExpand, large);
    const double baseSmall = best(timeBaseline, small);
    const double baseLarge = best(timeBaseline, large);

    std::printf("%-34s %12s %12s %8s\n", "operation", "small (ms)", "large (ms)", "ratio");
    std::printf("%-34s %12.3f %12.3f %8.1f\n", qPrintable(QStringLiteral("add %1 / %2 rows").arg(small).arg(large)),
                addSmall, addLarge, addLarge / addSmall);
    std::printf("%-34s %12.3f %12.3f %8.1f\n",
                qPrintable(QStringLiteral("expand %1 / %2 children").arg(small / 2).arg(large / 2)), expandSmall,
                expandLarge, expandLarge / expandSmall);
    std::printf("%-34s %12.3f %12.3f %8.1f\n", "baseline: vector of string lists", baseSmall, baseLarge,
                baseLarge / baseSmall);
    return 0;
}
