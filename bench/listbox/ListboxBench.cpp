// Adding N rows and expanding a folder row with N/2 children, at N and at 10 N rows (default N = 10,000,
// so 10,000 and 100,000 rows: large enough that timer noise and warm-up do not decide the ratios).
// Time that grows with the rows gives ratios near 10; a cost that grows with their square, near 100.
// The baseline is the same number of rows appended to a plain vector of string lists. After each
// timed step a sample of the rows is compared with what was added; the program fails otherwise.
//
//   bench_listbox [rows]      (rows defaults to 10000; give a smaller number for a quick run)

#include "bench/support/LoadAverage.h"
#include "controls/MegaListbox.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void expect(bool holds, const char *what, int row)
{
    if (!holds)
        throw std::runtime_error(std::string(what) + ", row " + std::to_string(row));
}

// About a hundred rows spread over `count`, the last one included.
template<typename F> void sample(int count, F check)
{
    const int step = std::max(1, count / 100);
    for (int row = 0; row < count; row += step)
        check(row);
    check(count - 1);
}

double timeAddRows(int rows)
{
    MegaListbox list;
    list.SetColumnCount(2);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i)
        list.AddRow(QStringLiteral("row %1").arg(i), QStringLiteral("value"));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    expect(list.ListCount() == rows, "rows added", rows);
    sample(rows, [&](int row) {
        expect(list.Cell(row, 0) == QStringLiteral("row %1").arg(row) && list.Cell(row, 1) == QStringLiteral("value"),
               "added row", row);
    });
    return ms;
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
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The folder, its children in order under it, then the rest.
    expect(list.ListCount() == rows + children && list.Expanded(0), "rows after expanding", 0);
    sample(children, [&](int child) {
        expect(list.Cell(child + 1, 0) == QStringLiteral("child %1").arg(child) &&
                   list.CellTag(child + 1, 0).toInt() == child,
               "child row", child + 1);
    });
    sample(rows - 1, [&](int row) {
        expect(list.Cell(children + 1 + row, 0) == QStringLiteral("row %1").arg(row + 1), "row after the children",
               children + 1 + row);
    });
    return ms;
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
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    expect(int(plain.size()) == rows && plain.back().first() == QStringLiteral("row %1").arg(rows - 1), "baseline rows",
           rows - 1);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    PrintLoadAverage("before");
    const int small = argc > 1 ? std::max(10, QByteArray(argv[1]).toInt()) : 10000;
    const int large = small * 10;

    try {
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
        std::printf("rows checked: a sample after every add and expand, against the rows asked\n");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_listbox: %s\n", error.what());
        return 1;
    }
    PrintLoadAverage("after");
    return 0;
}
