// The account lock's name: one lock for one account, however config.txt writes its number.
#include "account/BuyerLocks.h"

#include <QTest>

class TestBuyerLocks : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a raw second line of config.txt and the lock file name it must produce.
    void accountLockName_data()
    {
        QTest::addColumn<QByteArray>("line"); // config.txt's second line
        QTest::addColumn<QString>("name");    // empty: no account lock can be named

        QTest::addRow("the number") << QByteArray("1234678") << "account-1234678.lock";
        // Surrounding blanks are trimmed and leading zeros dropped, so every way of writing one
        // number names the same lock.
        QTest::addRow("blanks around it") << QByteArray("  1234678 ") << "account-1234678.lock";
        QTest::addRow("leading zeros name the same account")
            << QByteArray("001234678") << "account-1234678.lock";
        QTest::addRow("zero") << QByteArray("000") << "account-0.lock";
        // Eighteen digits are accepted and nineteen refused, so the limit on the number's length
        // lies between them.
        QTest::addRow("eighteen digits")
            << QByteArray("999999999999999999") << "account-999999999999999999.lock";
        QTest::addRow("nineteen digits") << QByteArray("1234567890123456789") << QString();
        // A sign or path characters make the line unusable, so no lock name comes from it.
        QTest::addRow("a sign") << QByteArray("-1234678") << QString();
        QTest::addRow("a path") << QByteArray("../1234678") << QString();
        QTest::addRow("empty") << QByteArray() << QString();
    }
    void accountLockName()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        const std::optional<QByteArray> account = lockAccountId(line);
        // accountLockFileName is called only when lockAccountId accepted the line; otherwise the
        // empty QString stands for "no lock".
        QCOMPARE(account ? accountLockFileName(*account) : QString(), name);
    }
};

QTEST_GUILESS_MAIN(TestBuyerLocks)
#include "tst_buyerlocks.moc"
