// How long the history window takes from opening a large order journal to its first painted table.
//
// Run: bench_history [orders]   (default 100000; needs no display: offscreen unless told)
// Writes a journal of that many one-note orders over three years (an intent and an outcome each; the
// first half from before the service was kept, one order in ten of another account at a local market),
// then times reading and parsing it, building the rows, picking the saved account's, and the window
// from construction to the table's first paint (the journal is read in the background, so the window
// paints before the rows are in), and on to the table painted with all its rows. Goal: under 300 ms to
// the first painted table.
#include "account/AccountSettings.h"
#include "account/OrderJournal.h"
#include "app/HistoryWindow.h"
#include "investing/PurchaseHistory.h"
#include "platform/DesktopPageOpener.h"
#include "platform/Processes.h"
#include "platform/SystemSeams.h"
#include "platform/ui/QtDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray journalOf(int orders)
{
    static const char *const kGrades[] = {"A", "B", "C", "D", "E"};
    QByteArray bytes;
    const QDateTime first(QDate(2024, 1, 1), QTime(6, 0, 2));
    for (int i = 0; i < orders; ++i) {
        const QDateTime at = first.addSecs(qint64(i) * 900);
        const QString key =
            QStringLiteral("%1-%2").arg(at.toString(QStringLiteral("yyyyMMddThhmmss.zzz"))).arg(i);
        const qint64 loan = 100000000 + i;
        const bool other = i % 10 == 9;
        const QString service = other            ? QStringLiteral("http://127.0.0.1:8080")
                                : i < orders / 2 ? QString()
                                                 : QStringLiteral("https://api.lendingclub.com");
        bytes += journalIntentLine(key, at, other ? QStringLiteral("7654321") : QStringLiteral("1234678"),
                                   std::nullopt,
                                   {JournalOrder{loan,
                                                 Decimal::whole(25),
                                                 kGrades[i % 5],
                                                 {},
                                                 QStringLiteral("credit_card"),
                                                 6.0 + (i % 20),
                                                 36}},
                                   service);
        bytes += journalOutcomeLine(
            key, at.addMSecs(350), JournalStatus::answered, i,
            {JournalConfirmation{loan, Decimal::whole(25), Decimal::whole(i % 7 ? 25 : 0), {}}});
    }
    return bytes;
}

class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int orders = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    const Directories dirs{dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/')};
    const QByteArray bytes = journalOf(orders);
    QFile file(dirs.programFile(kOrderJournalFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    file.close();
    writeAccountSettings(dirs, {"key", "1234678", "v1", "6789123", "25", "100"});
    std::printf("journal: %d orders, %.1f MB\n", orders, bytes.size() / 1048576.0);

    QElapsedTimer timer;
    timer.start();
    const QList<JournalEntry> entries = readOrderJournalFile(file.fileName());
    const qint64 readMs = timer.restart();
    const QList<HistoryRow> rows = historyRows(entries);
    const qint64 rowsMs = timer.restart();
    const CurrentOwner current = currentOrderOwner(dirs);
    const QList<OrderOwner> owners = orderOwners(rows, current);
    const QList<HistoryRow> own = rowsOf(rows, current.owner(), current.service);
    const qint64 ownersMs = timer.restart();
    const HistoryTotals totals = historyTotals(own);
    investedByGrade(own);
    investedByMonth(own);
    const qint64 totalsMs = timer.elapsed();
    std::printf("read and parse: %lld ms, rows: %lld ms, the saved account's of %lld owners: %lld ms, totals "
                "and series: %lld ms (%d notes, %s)\n",
                readMs, rowsMs, qlonglong(owners.size()), ownersMs, totalsMs, totals.notes,
                qPrintable(centsText(totals.invested)));

    SystemClock clock;
    ThreadSleeper sleeper;
    PosixFileAttributes attributes;
    SpawnLauncher launcher;
    ProcProcessList processes;
    QtDialogs dialogs;
    DesktopPageOpener pages;
    Services services{dirs, clock, sleeper, attributes, launcher, processes, dialogs, pages};

    timer.restart();
    HistoryWindow window(services);
    const qint64 builtMs = timer.elapsed();
    auto *table = window.findChild<QTableView *>(QStringLiteral("HistoryTable"));
    PaintWatch watch;
    table->viewport()->installEventFilter(&watch);
    window.show();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 paintedMs = timer.elapsed();
    // The newest orders come first, read beside the whole journal.
    while (table->model()->rowCount() == 0 && window.reading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int firstRows = table->model()->rowCount();
    watch.painted = false;
    table->viewport()->update();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 firstRowsMs = timer.elapsed();
    while (window.reading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 readMsInWindow = timer.elapsed();
    watch.painted = false;
    table->viewport()->update();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 rowsPaintedMs = timer.elapsed();
    std::printf("window built: %lld ms\n", builtMs);
    std::printf("opening to the first painted window: %lld ms\n", paintedMs);
    std::printf("opening to the first painted table with rows (%d newest orders' notes): %lld ms "
                "(goal under 300 ms)\n",
                firstRows, firstRowsMs);
    std::printf(
        "opening to the journal read in the background: %lld ms; to the table painted with its %d rows, "
        "sorted, totals and charts: %lld ms\n",
        readMsInWindow, table->model()->rowCount(), rowsPaintedMs);
    return 0;
}
