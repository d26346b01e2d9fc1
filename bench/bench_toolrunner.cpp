// Prints how long a companion tool takes to start and what one running-program test of /proc costs.
#include "account/CompanionTools.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Environment handed to each `sleep` child spawned by `posix_spawnp`.
extern char **environ;

namespace {

// `kStarts` is the number of starts per method, `kSleepers` the number of extra processes that
// fill /proc, and `kScans` the number of `isRunning` calls.
constexpr int kStarts = 50;
constexpr int kSleepers = 300;
constexpr int kScans = 50;
constexpr int kStampTimeoutMs = 5000;
const char *const kStampFile = "stamp";

// `CLOCK_MONOTONIC` is shared by every process, so a stamp written by the probe can be subtracted
// from one taken here.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The probe tool: the first thing it does is read the clock, then it leaves the time in its working
// directory, renamed into place so that the bench never reads half a number.
const char kProbeSource[] = R"(#include <stdio.h>
#include <time.h>
int main(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    FILE *f = fopen("stamp.tmp", "w");
    if (!f) return 1;
    fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    fclose(f);
    return rename("stamp.tmp", "stamp") != 0;
}
)";

// The bench itself serves as the probe where no C compiler is at hand: a tool is started with
// exactly these two arguments.
bool runAsProbe(int argc, char **argv)
{
    // Checked before any `QCoreApplication` exists, so the re-executed bench stamps at once;
    // returning true makes `main` exit 0.
    if (argc != 3 || std::strcmp(argv[1], kToolParameter1) != 0 || std::strcmp(argv[2], kToolParameter2) != 0)
        return false;
    const qint64 now = monotonicNs();
    if (FILE *f = std::fopen("stamp.tmp", "w")) {
        std::fprintf(f, "%lld\n", static_cast<long long>(now));
        std::fclose(f);
        // The rename gives the stamp its final name only once it is fully written, since the bench
        // waits for that name.
        std::rename("stamp.tmp", kStampFile);
    }
    return true;
}

// Builds the probe as a static C program, so that the figure is the start itself and not the
// loading of shared libraries.
QString buildProbe(const QString &dir, QString &kind)
{
    // Looks up `cc` on `PATH`. A static build is tried first, then a dynamic one, and `kind`
    // reports which was made.
    const QString compiler = QStandardPaths::findExecutable(QStringLiteral("cc"));
    const QString source = dir + QStringLiteral("/probe.c");
    const QString probe = dir + QStringLiteral("/Mysummary.exe");
    QFile file(source);
    if (!compiler.isEmpty() && file.open(QIODevice::WriteOnly)) {
        file.write(kProbeSource);
        file.close();
        for (const QStringList &flags : {QStringList{QStringLiteral("-static")}, QStringList{}}) {
            if (QProcess::execute(compiler, flags + QStringList{QStringLiteral("-O2"), QStringLiteral("-o"),
                                                                probe, source}) == 0) {
                kind = flags.isEmpty() ? QStringLiteral("dynamic C program")
                                       : QStringLiteral("static C program");
                return probe;
            }
        }
    }
    // With no compiler or no successful build, the bench itself is the probe, recognised by
    // `runAsProbe`.
    kind = QStringLiteral("this bench, re-executed (Qt libraries loaded before main)");
    return QCoreApplication::applicationFilePath();
}

struct Figures
{
    double medianMs = 0;
    double maxMs = 0;
};

// Upper median and maximum of a sorted copy; with 50 values the median is index 25.
// `measureStarts` always passes `kStarts` values.
Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// From the call to the probe's first instruction; also how long the call itself blocks.
bool measureStarts(const std::function<void()> &start, const QString &workDir, Figures &latency,
                   Figures &blocking)
{
    const QString stamp = workDir + QLatin1Char('/') + QLatin1String(kStampFile);
    std::vector<double> latencies;
    std::vector<double> calls;
    for (int i = 0; i < kStarts; ++i) {
        // The old stamp is removed first, so the wait below only ends on this start's stamp.
        QFile::remove(stamp);
        const qint64 before = monotonicNs();
        start();
        const qint64 after = monotonicNs();
        QDeadlineTimer deadline(kStampTimeoutMs);
        // Polls every 100 µs for up to 5 s. If no stamp appears, the open fails and the whole
        // method reports no figures.
        while (!QFile::exists(stamp) && !deadline.hasExpired())
            QThread::usleep(100);
        QFile file(stamp);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Latency runs from just before the call to the probe's own first clock read.
        latencies.push_back(double(file.readAll().trimmed().toLongLong() - before) / 1e6);
        calls.push_back(double(after - before) / 1e6);
    }
    latency = figures(latencies);
    blocking = figures(calls);
    return true;
}

int countProcesses()
{
    // Counts the numeric entries of /proc, one per process id.
    return int(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size());
}

} // namespace

int main(int argc, char **argv)
{
    if (runAsProbe(argc, argv))
        return 0;
    QCoreApplication app(argc, argv);

    QTemporaryDir programDir;
    QTemporaryDir workDir;
    if (!programDir.isValid() || !workDir.isValid())
        return 1;
    QString probeKind;
    const QString probe = buildProbe(programDir.path(), probeKind);
    std::printf("Tool start, from the call to the tool's first instruction, %d starts; the tool is %s\n",
                kStarts, qPrintable(probeKind));

    SpawnLauncher launcher;
    const QList<std::pair<const char *, std::function<void()>>> methods{
        {"SpawnLauncher (clone + posix_spawn, orphaned)",
         [&] { launcher.startDetached(probe, toolArguments(), workDir.path()); }},
        {"QProcess::startDetached (fork, fork, exec)",
         [&] { QProcess::startDetached(probe, toolArguments(), workDir.path()); }},
    };
    for (const auto &[name, start] : methods) {
        Figures latency;
        Figures blocking;
        if (!measureStarts(start, workDir.path(), latency, blocking)) {
            std::printf("  %-48s the tool left no time stamp\n", name);
            continue;
        }
        std::printf("  %-48s median %6.3f ms  max %6.3f ms  (the call blocks: median %6.3f ms)\n", name,
                    latency.medianMs, latency.maxMs, blocking.medianMs);
    }

    std::vector<pid_t> sleepers;
    char sleepName[] = "sleep";
    char sleepTime[] = "30";
    char *sleepArgv[] = {sleepName, sleepTime, nullptr};
    // Spawns processes that stay alive for 30 s; a spawn that fails is simply not recorded or
    // killed.
    for (int i = 0; i < kSleepers; ++i) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sleep", nullptr, nullptr, sleepArgv, environ) == 0)
            sleepers.push_back(pid);
    }
    const ProcProcessList processes;
    std::vector<double> scans;
    bool found = false;
    for (int i = 0; i < kScans; ++i) {
        const qint64 before = monotonicNs();
        // `|| found` keeps a match once seen, so the printout can flag that the figure was not a
        // no-match scan.
        found = processes.isRunning(kSummaryTool.toolName()) || found;
        scans.push_back(double(monotonicNs() - before) / 1e6);
    }
    const Figures scan = figures(scans);
    std::printf(
        "One isRunning(\"%s\") over %d processes (%zu sleep children), %d scans, no match: median %6.3f ms  "
        "max %6.3f ms%s\n",
        kSummaryTool.name, countProcesses(), sleepers.size(), kScans, scan.medianMs, scan.maxMs,
        found ? "  (a process of that name was running!)" : "");
    // Killing and then reaping every sleeper leaves no children behind.
    for (const pid_t pid : sleepers)
        kill(pid, SIGKILL);
    for (const pid_t pid : sleepers)
        waitpid(pid, nullptr, 0);
    return 0;
}
