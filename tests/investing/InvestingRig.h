// The investing rules with fake controls and seams in a temporary program directory, recording the
// order in which controls, files and starts are touched.
#pragma once

#include "Fakes.h"
#include "account/ToolRunner.h"
#include "investing/InvestingScheduler.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The local date of the reports, where a test has no other.
inline const QDate kDay = QDate(2026, 12, 16);

// Stands in for the window's controls: each control's state sits in a public field that tests set
// and read, and only the changes whose order matters (fields, readouts, trigger lines, bought
// loans, investing off) go to the shared log; the other setters just store their value.
class FakeControls : public InvestingControls
{
public:
    // The log is held by reference, so it must outlive these controls; every field starts at
    // kFieldInitialValue.
    explicit FakeControls(QStringList &log) : log_(log) { fields.fill(kFieldInitialValue); }

    std::array<int, kTimeFieldCount> fields{};
    // Indexed by int(Readout), in the order of the names in setReadout: hour, minute, second.
    QString readouts[3] = {QStringLiteral("Edit3"), QStringLiteral("Edit2"), QStringLiteral("Edit1")};
    QList<QByteArray> triggerLog{"Memo2"};
    QList<QByteArray> scratch{"Memo1"};
    QByteArray boughtLoans;
    QString buyerStatus; // not logged: it says how things went, not what was done in which order
    bool checked = false;
    bool visible = false;
    QString caption = QStringLiteral("Investing");
    QString filterLabel = QStringLiteral("Label2");
    QString mainCaptionText = QStringLiteral("/home/u/good.flt");
    QByteArray heading = "addrState <>";
    QList<QByteArray> filterText{"{", "\"addrState\":", "\"CA\"", "}"};

    // Writes the three fields of a trigger directly, without clamping or logging; fields are
    // numbered from 1 and stored at field - 1.
    void setTrigger(int trigger, int h, int m, int s)
    {
        fields[hourField(trigger) - 1] = h;
        fields[minuteField(trigger) - 1] = m;
        fields[secondField(trigger) - 1] = s;
    }

    int fieldValue(int field) const override { return fields.at(field - 1); }
    bool setFieldValue(int field, int value) override
    {
        // Clamped before the comparison, so a value that clamps to the current one changes
        // nothing, logs nothing and returns false.
        value = clampField(field, value);
        if (fields.at(field - 1) == value)
            return false;
        fields[field - 1] = value;
        log_ << QStringLiteral("field %1=%2").arg(field).arg(value);
        return true;
    }
    bool setReadout(Readout which, const QString &text) override
    {
        QString &shown = readouts[int(which)];
        if (shown == text)
            return false;
        shown = text;
        static const char *names[] = {"hour", "minute", "second"};
        log_ << QStringLiteral("%1 %2").arg(QLatin1String(names[int(which)]), text);
        return true;
    }
    void appendTriggerLog(const QByteArray &line) override
    {
        triggerLog.append(line);
        log_ << QStringLiteral("trigger ") + QString::fromLatin1(line);
    }
    void clearTriggerLog() override { triggerLog.clear(); }
    void setScratchList(const QList<QByteArray> &lines) override { scratch = lines; }
    void setBoughtLoans(const QByteArray &text) override
    {
        boughtLoans = text;
        log_ << QStringLiteral("loans '%1'").arg(QString::fromLatin1(text));
    }
    void setBuyerStatus(const QString &text) override { buyerStatus = text; }
    bool investingChecked() const override { return checked; }
    // Logs only when the box was checked, so repeated unchecks log once.
    void uncheckInvesting() override
    {
        if (checked)
            log_ << QStringLiteral("investing off");
        checked = false;
    }
    bool windowVisible() const override { return visible; }
    void setWindowCaption(const QString &text) override { caption = text; }
    void setFilterLabel(bool filterOk) override
    {
        filterLabel = filterOk ? QStringLiteral("Filter OK") : QStringLiteral("Filter Not OK");
    }
    QString mainCaption() const override { return mainCaptionText; }
    QByteArray mainFirstHeading() const override { return heading; }
    QList<QByteArray> buyingFilterText() const override { return filterText; }

private:
    QStringList &log_;
};

// The buy step marks Filter.txt hidden right after writing it: a log entry that shows the write's place.
class LoggingAttributes : public FileAttributes
{
public:
    explicit LoggingAttributes(QStringList &log) : log_(log) {}
    void set(const QString &path, FileAttribute attribute) override
    {
        if (attribute == FileAttribute::Hidden)
            log_ << QStringLiteral("hidden ") + QFileInfo(path).fileName();
    }

private:
    QStringList &log_;
};

// Members are built in declaration order, and that order is needed: dir before dirs, whose paths
// come from it; log before attributes and controls, which keep references to it; scheduler last,
// since it takes dirs, attributes, tools, dialogs and controls.
struct InvestingRig
{
    QTemporaryDir dir;
    // Both directories are the temporary folder with a trailing slash, so a file's path is the
    // folder joined to its name.
    Directories dirs{dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/')};
    QStringList log;
    LoggingAttributes attributes{log};
    RecordingLauncher launcher;
    FakeProcessList processes;
    RecordingSleeper sleeper;
    FakeDialogs dialogs;
    ToolRunner tools{dirs, launcher, processes, sleeper, dialogs};
    FakeControls controls{log};
    InvestingScheduler scheduler{dirs, attributes, tools, dialogs, controls};

    // Hooks the launcher and the dialogs into the same log, so program starts and messages appear
    // interleaved with the control changes in the order they happened.
    InvestingRig()
    {
        launcher.onStart = [this](const RecordingLauncher::Start &start) {
            log << QStringLiteral("start ") + QFileInfo(start.program).fileName();
        };
        dialogs.onInformation = [this](const QString &text) { log << QStringLiteral("message ") + text; };
    }

    QString programFile(const QString &name) const { return dirs.programFile(name); }
    void put(const QString &name, const QByteArray &bytes)
    {
        writeFileAtomic(programFile(name), bytes, FileErrors::Stream);
    }
    QByteArray read(const QString &name) const
    {
        return readWholeFile(programFile(name), FileErrors::Stream);
    }
    // A socket: it exists as a file but cannot be opened for reading, which a file's mode cannot do
    // for a test that runs as root.
    bool putUnreadable(const QString &name)
    {
        const QByteArray path = QFile::encodeName(programFile(name));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zero-initialised address keeps a terminating zero only when the path is shorter than
        // sun_path, so a path of that length or longer is refused.
        if (size_t(path.size()) >= sizeof address.sun_path)
            return false;
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // False when the socket or bind fails; the socket stays open until the destructor closes
        // it.
        return socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~InvestingRig()
    {
        if (socket_ >= 0)
            ::close(socket_);
    }
    // -1 until putUnreadable opens a socket, so the destructor closes only a real one.
    int socket_ = -1;

    // The buyer program file holds only a shell header.
    void putBuyer() { put(QString::fromLatin1(kRealBuyerName), "#!/bin/sh\n"); }

    // Shows the window and lets it settle, as six visible second changes do.
    void settle(int hour = 10, int minute = 0)
    {
        controls.visible = true;
        // Reports seconds 0 to kSettleChanges, one report more than the number of changes, since
        // the first report sets the starting second; the log is cleared afterwards so a test sees
        // only what follows the settling.
        for (int s = 0; s <= kSettleChanges; ++s)
            scheduler.report(hour, minute, s, kDay);
        log.clear();
    }
};
