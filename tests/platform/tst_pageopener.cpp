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
};

QTEST_GUILESS_MAIN(TestPageOpener)
#include "tst_pageopener.moc"
