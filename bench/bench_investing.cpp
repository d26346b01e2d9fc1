// How late after a trigger second's start the real buyer starts, with the precisely armed report and
// with a plain 100 ms tick, and how much CPU the investing window's running clock takes.
//
// Run: bench_investing [--triggers N] [--cpu-seconds S] [--dir PARENT] [--self-buyer]
// The buyer is a tiny static program compiled with the system's C compiler, which notes the wall-clock
// time at which it starts; without a compiler (or with --self-buyer) the bench is its own buyer
// through a link named Myrealbuy.exe, and that copy's time includes loading the Qt libraries.
// Each trigger is followed through its stages: the buy step begins, Filter.txt is written, the start
// returns (the buyer's exec is done), the buyer's first instruction.
#include "account/ToolRunner.h"
#include "app/InvestingWindow.h"
#include "platform/Processes.h"
#include "platform/SystemSeams.h"
#include "platform/ui/AnalogClock.h"
#include "platform/ui/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// File each buyer appends its start time to, in the directory it was run from; `measure` removes
// it before every round and reads it back after.
constexpr char kStartsLog[] = "starts.log";
constexpr int kLeadSeconds = 2; // the first trigger of a round lies this far ahead

// Uses the wall clock, not a monotonic one, because the trigger seconds come from `QDateTime` and
// the separate buyer process must stamp on the same clock. The value is seconds times 10^9 plus
// nanoseconds.
qint64 realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// As the buyer: note the start before anything else runs (before Qt is initialised) and end.
__attribute__((constructor)) void buyerStart(int argc, char **argv, char **)
{
    // The constructor relies on being handed `argc` and `argv`; with no `argv[0]` there is no name
    // to test, so the process carries on as the bench.
    if (argc < 1)
        return;
    // The time is read before the name test, so the string work is not counted in the buyer's
    // start.
    const qint64 now = realtimeNs();
    const char *slash = std::strrchr(argv[0], '/');
    // Only a run through the `Myrealbuy.exe` link acts as the buyer; under any other name the
    // constructor returns and `main` runs the bench.
    if (std::strcmp(slash ? slash + 1 : argv[0], "Myrealbuy.exe") != 0)
        return;
    char path[4096];
    // Builds the log path beside `argv[0]`: the part before the last slash, or "." when there is
    // none. For example, "/tmp/d/Myrealbuy.exe" gives "/tmp/d/starts.log".
    std::snprintf(path, sizeof path, "%.*s/%s", int(slash ? slash - argv[0] : 1), slash ? argv[0] : ".",
                  kStartsLog);
    // `O_APPEND` lets every buyer of a round add its own line to the same file.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(now));
        // A write that fails leaves the round one start short, and `measure` then skips that
        // round.
        [[maybe_unused]] const ssize_t put = ::write(fd, line, size_t(n));
        ::close(fd);
    }
    // `_exit` ends the copy before `main` and before Qt is set up, and no static destructors or
    // `atexit` handlers run.
    _exit(0);
}

// Errors and messages go to stderr instead of windows, every question is answered no, and file
// dialogs return nothing, so a run never waits on a user.
class PrintingDialogs : public UserDialogs
{
public:
    void showError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void postError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void showInformation(const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool askYesNo(const QString &) override { return false; }
    std::optional<QString> openFileName(const FileDialogRequest &) override { return std::nullopt; }
    std::optional<QString> saveFileName(const FileDialogRequest &) override { return std::nullopt; }
};

// Opening a page does nothing and never calls `Ended`.
class NoPages : public PageOpener
{
public:
    void open(const QString &, Ended) override {}
};

// The stages of each buy step, as wall-clock nanoseconds.
struct Stages
{
    QList<qint64> begun;   // the buy step reads the buying-filter text first
    QList<qint64> written; // Filter.txt written, marked hidden next
    QList<qint64> started; // the start returned: the buyer's exec is done
    // Called before each round, so index i of each list belongs to the round's i-th trigger.
    void clear() { begun.clear(), written.clear(), started.clear(); }
};

// Gives the investing window a fixed caption, heading and buying-filter text. Its filter-text read
// is stamped as the start of the buy step.
class BenchMainWindow : public MainWindowAccess
{
public:
    explicit BenchMainWindow(Stages &stages) : stages_(stages) {}
    QString caption() const override { return QStringLiteral("bench.flt"); }
    QByteArray firstHeading() const override { return "addrState <>"; }
    QList<QByteArray> buyingFilterText() const override
    {
        // Appending from a `const` method works because `stages_` is a reference.
        stages_.begun.append(realtimeNs());
        return {"{", "\"addrState\":", "\"CA NY\",", "\"Term\":", "\"36\"", "}"};
    }
    void showMainWindow() override {}

private:
    Stages &stages_;
};

// Sets no attribute at all; it only stamps the moment the buy step marks Filter.txt, which comes
// right after writing it.
class TimingAttributes : public FileAttributes
{
public:
    explicit TimingAttributes(Stages &stages) : stages_(stages) {}
    void set(const QString &, FileAttribute) override { stages_.written.append(realtimeNs()); }

private:
    Stages &stages_;
};

class TimingLauncher : public ProcessLauncher
{
public:
    explicit TimingLauncher(Stages &stages) : stages_(stages) {}
    DetachedStart startDetached(const QString &program, const QStringList &arguments,
                                const QString &workingDir) override
    {
        // The real launcher starts the buyer, and the stamp is taken after it returns, so it
        // covers the whole exec.
        DetachedStart start = real_.startDetached(program, arguments, workingDir);
        stages_.started.append(realtimeNs());
        return start;
    }

private:
    Stages &stages_;
    SpawnLauncher real_;
};

// Runs a nested event loop for `ms` milliseconds, so the clock, the timers and the buy steps keep
// running while the bench waits.
void runFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reads one nanosecond stamp per line. The empty piece after the final newline is skipped, and a
// missing file gives an empty list.
QList<qint64> readStarts(const QString &path)
{
    QList<qint64> starts;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                starts.append(line.toLongLong());
    return starts;
}

struct Figures
{
    double median = 0, p95 = 0, max = 0;
};

// Nearest-rank figures over a sorted copy; an empty list gives zeros. With 20 values, the median
// index is int(0.5*19+0.5)=10 and the p95 index is int(0.95*19+0.5)=18.
Figures figuresOf(QList<double> values)
{
    Figures f;
    if (values.isEmpty())
        return f;
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        return values.at(qMin(values.size() - 1, qsizetype(q * (values.size() - 1) + 0.5)));
    };
    f.median = at(0.5);
    f.p95 = at(0.95);
    f.max = values.last();
    return f;
}

// Lateness in ms of each stage after the start of its trigger second.
struct Lateness
{
    // Milliseconds per trigger; the same index in each list is the same trigger.
    QList<double> begun, written, started, buyer;
};

// A buyer that notes its start as its very first act; static, so no loader work comes before it.
constexpr char kTinyBuyer[] = R"(#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char **argv)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    char path[4096], line[32];
    const char *slash = strrchr(argv[0], '/');
    snprintf(path, sizeof path, "%.*s/%s", slash ? (int)(slash - argv[0]) : 1, slash ? argv[0] : ".", "starts.log");
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    int n = snprintf(line, sizeof line, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    if (fd >= 0 && write(fd, line, n) == n)
        close(fd);
    (void)argc;
    return 0;
}
)";

// Writes the C source, then tries `cc`, `gcc` and `clang` in turn with `-static -O2`, allowing
// each 60 s. The first compiler that exits normally with code 0 wins. Returns false if the source
// cannot be written or no compiler succeeds.
bool buildTinyBuyer(const QString &dir, const QString &target)
{
    const QString source = dir + QStringLiteral("/buyer.c");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(kTinyBuyer) < 0)
        return false;
    file.close();
    for (const char *compiler : {"cc", "gcc", "clang"}) {
        QProcess cc;
        cc.start(QString::fromLatin1(compiler),
                 {QStringLiteral("-O2"), QStringLiteral("-static"), source, QStringLiteral("-o"), target});
        if (cc.waitForFinished(60000) && cc.exitStatus() == QProcess::NormalExit && cc.exitCode() == 0)
            return true;
    }
    return false;
}

// Members are built in declaration order, so the directory, `stages` and the seams exist before
// `services`, `tools`, `main` and `form`, which take them by reference. Reordering these fields
// would hand out references to unbuilt objects.
struct Bench
{
    explicit Bench(const QString &parent) : dir(parent + QStringLiteral("/bench_investing-XXXXXX")) {}

    QTemporaryDir dir;
    Stages stages;
    SystemClock clock;
    ThreadSleeper sleeper;
    TimingAttributes attributes{stages};
    TimingLauncher launcher{stages};
    ProcProcessList processes;
    PrintingDialogs dialogs;
    NoPages pages;
    // The temporary directory serves as both directories of `Directories`, so the buyer and
    // `starts.log` sit there.
    Services services{{dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/')},
                      clock,
                      sleeper,
                      attributes,
                      launcher,
                      processes,
                      dialogs,
                      pages};
    ToolRunner tools{services.dirs, launcher, processes, sleeper, dialogs};
    BenchMainWindow main{stages};
    TForm2 form{services, tools, main};

    SpinEdit *spin(int n) const { return form.findChild<SpinEdit *>(QStringLiteral("SpinEdit%1").arg(n)); }
    QCheckBox *investing() const { return form.findChild<QCheckBox *>(QStringLiteral("CheckBox1")); }

    // Four triggers in four seconds after the lead; returns the starts of the seconds set.
    QList<qint64> armRound()
    {
        // The lead keeps the first trigger in the future while the fields are being set.
        const QDateTime first = QDateTime::currentDateTime().addSecs(kLeadSeconds);
        QList<qint64> seconds;
        for (int k = 1; k <= kTriggerCount; ++k) {
            QDateTime at = first.addSecs(k - 1);
            // Drops the milliseconds so the stored value is the exact start of the trigger second.
            // For example, if it is now 10:15:30.700, the first trigger is 10:15:32.000.
            at.setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
            spin(hourField(k))->setValue(at.time().hour());
            spin(minuteField(k))->setValue(at.time().minute());
            spin(secondField(k))->setValue(at.time().second());
            // Milliseconds since the epoch times 10^6, giving nanoseconds comparable with
            // `realtimeNs`.
            seconds.append(at.toMSecsSinceEpoch() * 1000000);
        }
        investing()->setChecked(true); // every field change switched it off
        return seconds;
    }

    // Repeats rounds until at least `triggers` buyer figures are gathered. A round counts only if
    // every stage and the log hold exactly one stamp per trigger; otherwise it adds nothing.
    Lateness measure(bool precise, int triggers)
    {
        form.clock()->setPreciseReport(precise);
        const QString log = services.dirs.programFile(QString::fromLatin1(kStartsLog));
        Lateness late;
        while (late.buyer.size() < triggers) {
            // Removing the old log keeps a previous round's starts out of this one.
            QFile::remove(log);
            stages.clear();
            const QList<qint64> seconds = armRound();
            // Waits the lead, one second per trigger, and half a second more, so the last buyer
            // has time to log its start.
            runFor((kLeadSeconds + kTriggerCount) * 1000 + 500);
            QList<qint64> starts = readStarts(log);
            // Buyers append in the order they run, so the stamps are sorted before the i-th start
            // is paired with the i-th trigger second.
            std::sort(starts.begin(), starts.end());
            const qsizetype n = seconds.size();
            if (starts.size() != n || stages.begun.size() != n || stages.written.size() != n ||
                stages.started.size() != n) {
                std::fprintf(stderr, "round skipped: %lld triggers, %lld buy steps, %lld buyers\n",
                             static_cast<long long>(n), static_cast<long long>(stages.begun.size()),
                             static_cast<long long>(starts.size()));
                continue;
            }
            for (qsizetype i = 0; i < n; ++i) {
                // Lateness is the stamp minus the second's start, converted from nanoseconds to
                // ms. For example, a stamp 1,500,000 ns late gives 1.5.
                late.begun.append((stages.begun.at(i) - seconds.at(i)) / 1e6);
                late.written.append((stages.written.at(i) - seconds.at(i)) / 1e6);
                late.started.append((stages.started.at(i) - seconds.at(i)) / 1e6);
                late.buyer.append((starts.at(i) - seconds.at(i)) / 1e6);
            }
        }
        return late;
    }
};

// User plus system CPU time of this whole process, in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void print(const char *what, const QList<double> &values)
{
    const Figures f = figuresOf(values);
    std::printf("  %-36s median %7.2f ms   p95 %7.2f ms   max %7.2f ms   (n=%lld)\n", what, f.median, f.p95,
                f.max, static_cast<long long>(values.size()));
}

void print(const char *title, const Lateness &late)
{
    std::printf(" %s\n", title);
    print("buy step begins (report)", late.begun);
    print("Filter.txt written", late.written);
    print("start returned (buyer exec done)", late.started);
    print("buyer's first instruction", late.buyer);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int triggers = 20;
    int cpuSecondsToRun = 60;
    QString parent = QDir::tempPath();
    bool selfBuyer = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        // An option that needs a value is taken only when one follows; unknown arguments are
        // ignored.
        const bool hasValue = i + 1 < args.size();
        if (args.at(i) == QLatin1String("--triggers") && hasValue)
            triggers = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--cpu-seconds") && hasValue)
            cpuSecondsToRun = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--dir") && hasValue)
            parent = args.at(++i);
        else if (args.at(i) == QLatin1String("--self-buyer"))
            selfBuyer = true;
    }
    // Refuses to run during hour 0 and from 23:58 on, the span the message names.
    if (QTime::currentTime().hour() == 0 || QTime::currentTime() >= QTime(23, 58, 0)) {
        std::fprintf(stderr, "no trigger can be set between 23:58 and 00:59; run again later\n");
        return 1;
    }

    Bench bench(parent);
    const QString buyer = bench.services.dirs.programFile(QStringLiteral("Myrealbuy.exe"));
    // The tiny static buyer is preferred; otherwise a link to this program under the buyer's name
    // makes the constructor act as the buyer.
    if (!selfBuyer && buildTinyBuyer(bench.dir.path(), buyer)) {
        std::printf("buyer: tiny static program\n");
    } else if (QFile::link(QCoreApplication::applicationFilePath(), buyer)) {
        std::printf("buyer: this program again (its time includes loading the Qt libraries)\n");
    } else {
        std::fprintf(stderr, "cannot make the buyer\n");
        return 1;
    }
    std::printf("program directory: %s\n", qPrintable(bench.dir.path()));

    bench.form.showInvesting();
    std::printf("settling (%d visible seconds)...\n", kSettleChanges + 1);
    // Waits one second beyond the settle count, and measuring starts only if the scheduler reports
    // `Settled()`.
    runFor((kSettleChanges + 2) * 1000);
    if (!bench.form.scheduler().Settled()) {
        std::fprintf(stderr, "the window did not settle\n");
        return 1;
    }

    // Both modes gather the same number of triggers, the precise report first.
    const Lateness precise = bench.measure(true, triggers);
    const Lateness tick = bench.measure(false, triggers);
    std::printf("Lateness after the start of the trigger second:\n");
    print("precise report (armed for each second's start):", precise);
    print("plain 100 ms tick:", tick);

    bench.form.clock()->setPreciseReport(true);
    // Investing is switched off so no buy step runs while only the clock's CPU cost is measured.
    bench.investing()->setChecked(false);
    std::printf("measuring CPU for %d s with the window showing the running clock...\n", cpuSecondsToRun);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(qint64(cpuSecondsToRun) * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    // Share of one core, computed as CPU over wall time. For example, 0.6 s in 60 s is 1 %.
    std::printf("CPU: %.3f s in %.1f s = %.2f %% of one core\n", cpu, wall.elapsed() / 1000.0,
                100.0 * cpu / (wall.elapsed() / 1000.0));
    return 0;
}
