// Async-signal-safe: no allocation, no stdio, no locale; only open, write, close, clock_gettime and
// arithmetic once a handler runs.
#include "CrashRecord.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr size_t kPathBytes = 4096;
constexpr size_t kLineBytes = 512;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::array<char, kPathBytes> logPathBuffer{};
std::atomic<int> timeOffset{0};
std::atomic<bool> recorded{false};
alignas(16) std::array<char, 64 * 1024> alternateStack;
// What each fault signal did before us (a sanitizer's report, a debugger's hook), restored once the
// line is written.
std::array<struct sigaction, std::size(kFaultSignals)> previousActions{};

// A line built in a fixed buffer; what does not fit is cut.
struct LineBuffer
{
    std::array<char, kLineBytes> bytes{};
    size_t size = 0;

    void add(const char *text)
    {
        while (*text != '\0' && size < bytes.size() - 1)
            bytes[size++] = *text++;
    }
    void addNumber(long long value, int width)
    {
        std::array<char, 24> digits{};
        int count = 0;
        do {
            digits[size_t(count++)] = char('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < int(digits.size()));
        for (int pad = count; pad < width; ++pad)
            add("0");
        while (count > 0 && size < bytes.size() - 1)
            bytes[size++] = digits[size_t(--count)];
    }
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), H. Hinnant's algorithm.
void civilFromDays(long long days, long long &year, int &month, int &day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void addTime(LineBuffer &line, long long epochSeconds, int offset)
{
    const long long local = epochSeconds + offset;
    long long days = local / 86400;
    long long second = local % 86400;
    if (second < 0) {
        second += 86400;
        --days;
    }
    long long year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    line.addNumber(year, 4);
    line.add("-");
    line.addNumber(month, 2);
    line.add("-");
    line.addNumber(day, 2);
    line.add("T");
    line.addNumber(second / 3600, 2);
    line.add(":");
    line.addNumber(second / 60 % 60, 2);
    line.add(":");
    line.addNumber(second % 60, 2);
    line.add(offset < 0 ? "-" : "+");
    const int magnitude = offset < 0 ? -offset : offset;
    line.addNumber(magnitude / 3600, 2);
    line.add(":");
    line.addNumber(magnitude / 60 % 60, 2);
}

const char *signalReason(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (aborted)";
    default:
        return "a fatal signal";
    }
}

LineBuffer buildLine(const char *reason, long long epochSeconds, int offset)
{
    LineBuffer line;
    addTime(line, epochSeconds, offset);
    line.add(" crash ");
    line.add(reason);
    line.bytes[line.size++] = '\n';
    return line;
}

long long nowSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// One line at most per process: an uncaught exception ends in abort, whose SIGABRT says nothing more.
void record(const char *reason)
{
    if (recorded.exchange(true) || logPathBuffer[0] == '\0')
        return;
    const LineBuffer line = buildLine(reason, nowSeconds(), timeOffset.load());
    const int fd = ::open(logPathBuffer.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.bytes.data(), line.size);
    ::close(fd);
}

void onFault(int signalNumber, siginfo_t *info, void *)
{
    record(signalReason(signalNumber));
    // The signal goes back to whoever had it before us, or to the default, which ends the program as
    // it would have without us. A fault of the program's own comes back by itself when this handler
    // returns, with its own address for a sanitizer to report; a sent one is raised again.
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
        if (kFaultSignals[i] == signalNumber)
            ::sigaction(signalNumber, &previousActions[i], nullptr);
    }
    const bool sent = info == nullptr || info->si_code <= 0;
    if (sent || signalNumber == SIGABRT)
        ::raise(signalNumber);
}

void onTerminate()
{
    // Not a signal handler: the exception's text may be asked for.
    static std::array<char, kLineBytes> reason{};
    const char *prefix = "uncaught exception";
    std::strncpy(reason.data(), prefix, reason.size() - 1);
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            std::strncat(reason.data(), ": ", reason.size() - std::strlen(reason.data()) - 1);
            std::strncat(reason.data(), error.what(), reason.size() - std::strlen(reason.data()) - 1);
        } catch (...) {
        }
    }
    // A line break inside the reason would break the log's one line per event.
    for (char &c : reason)
        if (c == '\n' || c == '\r')
            c = ' ';
    record(reason.data());
    std::abort();
}

} // namespace

void setCrashTimeOffset(int utcOffsetSeconds)
{
    timeOffset.store(utcOffsetSeconds);
}

void installCrashRecord(const QByteArray &logPath, int utcOffsetSeconds)
{
    std::strncpy(logPathBuffer.data(), logPath.constData(), logPathBuffer.size() - 1);
    setCrashTimeOffset(utcOffsetSeconds);

    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);

    // Once: a second install would take our own handler for the one before us.
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    for (size_t i = 0; i < std::size(kFaultSignals); ++i)
        ::sigaction(kFaultSignals[i], &action, &previousActions[i]);
    std::set_terminate(onTerminate);
}

QByteArray crashLine(int signalNumber, long long epochSeconds, int utcOffsetSeconds)
{
    const LineBuffer line = buildLine(signalReason(signalNumber), epochSeconds, utcOffsetSeconds);
    return QByteArray(line.bytes.data(), qsizetype(line.size));
}
