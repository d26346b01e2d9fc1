// What every companion tool does around its own work: settings, the service, the result file, the exit code.
#pragma once

#include "ServiceClient.h"
#include "account/CompanionTools.h"
#include "platform/Directories.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <functional>

inline const QString kCompanionSettingsFile = QStringLiteral("Companion.cfg");
inline const QUrl kDefaultServiceBase = QUrl(QStringLiteral("https://api.lendingclub.com"));

// The six lines of config.txt, checked as far as every tool needs them.
struct ToolSettings
{
    QByteArray apiKey;
    QByteArray investorId;
    QByteArray version;
    QByteArray portfolio;
    QByteArray amountPerNote;
    QByteArray maxPerSession;
};

// Reads config.txt from the working directory; a missing file, an empty or unusable key, an account
// number that is not a number or a version that cannot be part of an address throw an AppError.
ToolSettings loadToolSettings(const Directories &dirs);

constexpr qint64 kCompanionSettingsLimit = qint64(1) << 20; // a few lines; anything bigger is not it

// The service root from the first "base=<address>" line of Companion.cfg's bytes. The address must be
// https, or plain http to a loopback host only (the key travels in every request). Anything else
// throws an AppError with one line.
QUrl parseCompanionSettings(const QByteArray &fileBytes);

// The service root: the real service when there is no Companion.cfg beside the tools, else what the
// file names. A Companion.cfg that is there but cannot be read or holds no usable base throws, so that
// a broken test setting never turns into talking to the real service.
QUrl serviceBase(const Directories &dirs);

// A failure's result text made safe for the checks that read it: the summary's field name never
// appears in it, and a portfolio list that failed holds no digit a portfolio number could match.
QByteArray checkSafeFailureText(const CompanionTool &tool, const QByteArray &text);

struct ToolContext
{
    Directories dirs;
    ToolSettings settings;
    ServiceClient &client;
    QList<QByteArray> lines;                         // the result file, as far as the work got
    QString accountPath(const char *endpoint) const; // accounts/<investorId>/<endpoint>
};

// The lines of a result file: CR LF line ends, control characters inside a line made blanks, and the
// API key, wherever a text might have carried it, replaced.
QByteArray resultFileText(const QList<QByteArray> &lines, const QByteArray &apiKey);

// How a buyer meets another buyer of the same program directory or account (see BuyerLock.h).
enum class BuyerLocking {
    None,      // not a buyer
    EndIfBusy, // the real buyer: another buyer's run is never overlapped nor its result overwritten
    WaitIfBusy // the test buyer: waits up to kTestBuyerLockWaitMs, then says why it made no test
};
constexpr int kTestBuyerLockWaitMs = 40000; // the program waits longer than this for its result

enum ToolExitCode {
    kToolDone = 0,
    kToolFailed = 1,
    kToolNoResultFile = 2,
    kToolBuyerBusy = 3, // another buyer held the lock: nothing was asked and no file was touched
};

// Runs one tool: its work appends the result lines; a failure puts "Error: <why>" first, above what the
// work had done. The result file is written afresh in one step either way. Returns a ToolExitCode.
int runCompanionTool(int argc, char **argv, const CompanionTool &tool,
                     const std::function<void(ToolContext &)> &work,
                     BuyerLocking locking = BuyerLocking::None);
