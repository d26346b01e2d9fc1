// What every companion tool does around its own work: settings, the service, the result file, the exit code.
#pragma once

#include "LoanService.h"
#include "ToolSeams.h"
#include "account/CompanionTools.h"
#include "account/ServiceSettings.h"
#include "platform/Directories.h"
#include "platform/Seams.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>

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
// number that is not a number or a version that cannot be part of an address throw an AppError. Prosper
// uses neither the key nor the version, so with it only the account number is checked.
ToolSettings loadToolSettings(const Directories &dirs, ServiceKind service = ServiceKind::LendingClub);

// The service Companion.cfg names, signed in with what it needs.
// Lending Club keeps the pace the seams give, if any.
std::unique_ptr<LoanService> openLoanService(const CompanionService &companion, const ToolSettings &settings,
                                             const WallClock &clock, const ToolSeams &seams = {});

// A failure's result text made safe for the checks that read it: the summary's field name never
// appears in it, and a portfolio list that failed holds no digit a portfolio number could match.
QByteArray checkSafeFailureText(const CompanionTool &tool, const QByteArray &text);

struct ToolContext
{
    Directories dirs;
    ToolSettings settings;
    LoanService &market;
    const WallClock &clock;
    QString service;         // the service root, as the journal names it
    QString account;         // the account, as the journal names it
    QString accountKey;      // as the account lock and the account journal name it
    QList<QByteArray> lines; // the result file, as far as the work got
    std::function<void(const char *step)> reachedStep = {};

    // Where a test build may stop the buyer, to end it exactly there.
    void step(const char *name) const
    {
        if (reachedStep)
            reachedStep(name);
    }
};

// The lines of a result file: CR LF line ends, control characters inside a line made blanks, and the
// API key, wherever a text might have carried it, replaced: in any letter case, and any long run of it
// (hideSecrets). An empty key hides nothing.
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
                     BuyerLocking locking = BuyerLocking::None, const ToolSeams &seams = {});

// One tool as its main() runs it; each tool's source defines kToolProgram, and the shipped main and the
// tests' main (with its seams) both run it.
struct ToolProgram
{
    const CompanionTool &tool;
    std::function<void(ToolContext &)> work;
    BuyerLocking locking = BuyerLocking::None;
};
extern const ToolProgram kToolProgram;
