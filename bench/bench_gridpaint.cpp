// How long the criteria grid takes to take and paint one very long cell, and the memory it reaches.
//
// Run: bench_gridpaint [MB ...]   (default 1 16 64 256; needs no display: offscreen unless told)
// For each size a value cell and a heading are set to that many bytes of words, the grid is painted
// (grab) twice, an edit of the cell is opened and ended unchanged, the same for the state column's
// check list, and the cell is read back.
// Then the largest filter file's grid, 1000 x 1000 cells of 255 bytes, is set, painted and read.
#include "filter/ui/CriteriaGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>

#include <cstdio>

namespace {

// The process's peak resident memory so far, from /proc.
long peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {1, 16, 64, 256};

    std::printf("%8s %10s %10s %10s %10s %10s %10s %8s\n", "cell MB", "set ms", "paint1 ms", "paint2 ms",
                "edit ms", "list ms", "read ms", "peak MB");
    for (int mb : sizes) {
        CriteriaGrid grid;
        grid.show();
        QByteArray text(qsizetype(mb) * 1024 * 1024, 'x');
        for (qsizetype i = 7; i < text.size(); i += 8)
            text[i] = ' ';

        QElapsedTimer timer;
        timer.start();
        grid.setCell(1, 1, text);
        grid.setCell(2, 0, text);
        const double set = msSince(timer);

        timer.restart();
        grid.grab();
        const double paint1 = msSince(timer);
        timer.restart();
        grid.grab();
        const double paint2 = msSince(timer);

        timer.restart();
        grid.setCurrentCell(1, 1);
        auto *view = grid.findChild<QAbstractItemView *>();
        view->edit(view->currentIndex());
        const bool opened = grid.activeEditor() != nullptr;
        grid.endEdit();
        const double edit = msSince(timer);

        // The state column's check list ticks each of its 52 items found in the cell.
        grid.setCell(0, 1, text);
        timer.restart();
        grid.setCurrentCell(0, 1);
        view->edit(view->currentIndex());
        const bool listOpened = grid.activeEditor() != nullptr;
        grid.endEdit();
        const double listEdit = msSince(timer);

        timer.restart();
        const bool whole = grid.cell(1, 1) == text && grid.cell(2, 0) == text;
        const double read = msSince(timer);

        std::printf("%8d %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f %8ld%s%s\n", mb, set, paint1, paint2, edit,
                    listEdit, read, peakMegabytes(), whole ? "" : "  CELL NOT WHOLE",
                    opened && listOpened ? "" : "  (no editor opened)");
        std::fflush(stdout);
    }

    {
        constexpr int kSide = 1000;
        GridCells cells(kSide, kSide);
        for (int col = 0; col < kSide; ++col) {
            for (int row = 0; row < kSide; ++row)
                cells.setCell(col, row, QByteArray(255, char('a' + (col + row) % 26)));
        }
        CriteriaGrid grid;
        grid.show();
        QElapsedTimer timer;
        timer.start();
        grid.setCells(cells);
        const double set = msSince(timer);
        timer.restart();
        grid.grab();
        const double paint = msSince(timer);
        timer.restart();
        const bool whole = grid.cells() == cells;
        const double read = msSince(timer);
        std::printf(
            "\n1000 x 1000 cells of 255 bytes: set %.0f ms, paint %.1f ms, read %.0f ms, peak %ld MB%s\n",
            set, paint, read, peakMegabytes(), whole ? "" : "  CELLS NOT WHOLE");
    }
    return 0;
}
