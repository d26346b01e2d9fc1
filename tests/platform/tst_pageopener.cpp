// The help page's place and the desktop page opener.
#include "platform/AppError.h"
#include "platform/DesktopPageOpener.h"

#include <QTemporaryDir>
#include <QtTest>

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
        pages.open(page);
        pages.open(page);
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
            pages.open(QStringLiteral("/x/Quorvane.Htm"));
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY(!e.text().isEmpty());
        }
    }

    // The opener's end within the short wait decides: a failure code or signal is an error with a text
    // that says which; an opener that outlives the wait has become the browser and counts as opened.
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
        QTest::addRow("runs the browser itself") << QByteArray("sleep 5; exit 3") << "";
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
        QString shown;
        try {
            pages.open(QStringLiteral("/x/Quorvane.Htm"));
        } catch (const AppError &e) {
            shown = e.text();
        }
        if (error.isEmpty())
            QCOMPARE(shown, QString());
        else
            QVERIFY2(shown.contains(error), qPrintable(shown));
    }
};

QTEST_GUILESS_MAIN(TestPageOpener)
#include "tst_pageopener.moc"
