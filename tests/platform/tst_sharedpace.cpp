// The pace that the tools of one account share through a file: a second holder waits for the first's
// booking, a file of nonsense books nothing, and a path that is no plain file leaves the pace unshared.
#include "platform/SharedPace.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSharedPace : public QObject
{
    Q_OBJECT

private slots:
    void turnsAreShared();
    void contents_data();
    void contents();
    void unusablePlaces();
};

// Two openings of one file stand for two tools: the second waits for the turn the first booked.
void TestSharedPace::turnsAreShared()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("account-1.pace"));
    SharedPace summary(path);
    SharedPace buyer(path);
    QVERIFY(summary.usable() && buyer.usable());
    qint64 slept = 0;
    const auto count = [&slept](qint64 ms) { slept += ms; };
    QCOMPARE(summary.takeTurn(1000, count), qint64(0));
    const qint64 waited = buyer.takeTurn(1000, count);
    QVERIFY2(waited > 900 && waited <= 1000, qPrintable(QString::number(waited)));
    QCOMPARE(slept, waited);
}

void TestSharedPace::contents_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("too short") << QByteArray("abc");
    QTest::addRow("a time far ahead") << QByteArray("\xff\xff\xff\xff\xff\xff\xff\x7f", 8);
    QTest::addRow("text") << QByteArray("next request at noon\n");
}

// Whatever the file holds, the first turn comes at once and the file is of use afterwards.
void TestSharedPace::contents()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("account-1.pace"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    SharedPace pace(path);
    QVERIFY(pace.usable());
    const auto noSleep = [](qint64) {};
    QCOMPARE(pace.takeTurn(500, noSleep), qint64(0));
    QVERIFY(pace.takeTurn(500, noSleep) > 400);
}

void TestSharedPace::unusablePlaces()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("link"))));
    for (const QString &name : {QStringLiteral("folder"), QStringLiteral("link"), QStringLiteral("none/x")}) {
        SharedPace pace(dir.filePath(name));
        QVERIFY2(!pace.usable(), qPrintable(name));
        QCOMPARE(pace.takeTurn(1000, [](qint64) { QFAIL("an unusable pace waited"); }), qint64(0));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
}

QTEST_GUILESS_MAIN(TestSharedPace)
#include "tst_sharedpace.moc"
