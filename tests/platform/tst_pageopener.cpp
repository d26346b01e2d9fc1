// The help page's place and the desktop page opener.
#include "platform/AppError.h"
#include "platform/DesktopPageOpener.h"

#include <QTemporaryDir>
#include <QtTest>
#include <optional>

namespace {

bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'Z';
}

} // namespace

class TestPageOpener : public QObject
{
    Q_OBJECT

private slots:
    void helpPageBesideTheProgram()
    {
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const QString path = helpPagePath(Directories::ofProcess());
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/Quorvane.Htm"));
    }

    void eachOpenStartsTheOpenerWithThePathAlone()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("log");
        const QString opener = dir.filePath("opener");
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$(dirname \"$0\")/log\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        DesktopPageOpener pages(opener);
        const QString page = dir.filePath("a page; 'quoted' $HOME.Htm"); // a shell would split or expand this
        pages.open(page, {});
        pages.open(page, {});
        const QByteArray line = "1|" + QFile::encodeName(page) + '\n';
        auto logged = [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTRY_COMPARE(logged(), line + line); // detached: the starts finish on their own time
    }

    void openerThatCannotStart()
    {
        QTemporaryDir dir;
        DesktopPageOpener pages(dir.filePath("no-such-opener"));
        try {
            pages.open(QStringLiteral("/x/Quorvane.Htm"), [](const QString &) { QFAIL("an outcome"); });
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY(!e.text().isEmpty());
        }
    }

    // The opener's end decides, however late it comes: a failure code or signal is reported with a text
    // that says which, a clean end with an empty text. open() itself never waits for it; only an
    // opener that cannot start at all is an error at once.
    void openerOutcome_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: none

        QTest::addRow("opened") << QByteArray("exit 0") << "";
        QTest::addRow("no browser found") << QByteArray("exit 3") << "exit code 3 (no browser";
        QTest::addRow("browser failed") << QByteArray("exit 4") << "exit code 4 (the browser failed)";
        QTest::addRow("page missing") << QByteArray("exit 2") << "exit code 2 (the page does not exist)";
        QTest::addRow("other code") << QByteArray("exit 77") << "exit code 77";
        QTest::addRow("killed") << QByteArray("kill -9 $$") << "signal 9";
        QTest::addRow("no browser found after 3 s")
            << QByteArray("sleep 3; exit 3") << "exit code 3 (no browser";
        QTest::addRow("browser closed after 3 s") << QByteArray("sleep 3; exit 0") << "";
        QTest::addRow("not executable") << QByteArray() << "Cannot start";
    }
    void openerOutcome()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString opener = dir.filePath("opener");
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        if (!body.isEmpty())
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        DesktopPageOpener pages(opener);
        std::optional<QString> outcome;
        int outcomes = 0;
        try {
            pages.open(QStringLiteral("/x/Quorvane.Htm"), [&](const QString &failure) {
                outcome = failure;
                ++outcomes;
            });
        } catch (const AppError &e) {
            outcome = e.text();
        }
        if (body.isEmpty()) {
            QVERIFY2(outcome && outcome->contains(error), qPrintable(outcome.value_or(QString())));
            return;
        }
        QVERIFY(!outcome); // heard from the event loop only
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 15000);
        if (error.isEmpty()) {
            QCOMPARE(*outcome, QString());
        } else {
            QVERIFY2(
                outcome->startsWith(QStringLiteral("The help page /x/Quorvane.Htm could not be opened: ")),
                qPrintable(*outcome));
            QVERIFY2(outcome->contains(error), qPrintable(*outcome));
        }
        QCOMPARE(outcomes, 1);
    }

    // An opener that outlives the object watching it is let go of: no outcome, no crash.
    void openerOutlivingItsWatcher()
    {
        QTemporaryDir dir;
        const QString opener = dir.filePath("opener");
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Holds on until the watcher is gone, then tells its id and ends.
        script.write("#!/bin/sh\ncd \"$(dirname \"$0\")\"\nwhile [ -e hold ]; do sleep 0.02; done\n"
                     "echo $$ > ended.tmp && mv ended.tmp ended\nexit 3\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile hold(dir.filePath("hold"));
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        int outcomes = 0;
        {
            DesktopPageOpener pages(opener);
            pages.open(QStringLiteral("/x/Quorvane.Htm"), [&](const QString &) { ++outcomes; });
        }
        QVERIFY(hold.remove());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("ended")), 10000);
        QFile ended(dir.filePath("ended"));
        QVERIFY(ended.open(QIODevice::ReadOnly));
        const qint64 pid = ended.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        // Ended (or a zombie nobody reaps, which ended too), and the event loop has gone round since.
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(outcomes, 0);
    }
};

QTEST_GUILESS_MAIN(TestPageOpener)
#include "tst_pageopener.moc"
