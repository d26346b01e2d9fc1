// How the checks judge the summary, the portfolios and the two amounts.
#include "account/AccountChecks.h"

#include <QtTest>

class TestAccountChecks : public QObject
{
    Q_OBJECT

private slots:
    void summary()
    {
        QVERIFY(summaryPasses("investorId: 1\navailableCash: 25.00\n"));
        QVERIFY(!summaryPasses("AvailableCash: 25.00\n"));
        QVERIFY(!summaryPasses(""));
    }

    void portfolio_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addRow("listed") << QByteArray("6789123") << QByteArray("6789123 Main\n") << true;
        QTest::addRow("inside a longer number") << QByteArray("123") << QByteArray("91234 Other\n") << true;
        QTest::addRow("absent") << QByteArray("555") << QByteArray("91234 Other\n") << false;
        QTest::addRow("empty field never matches") << QByteArray() << QByteArray("91234 Other\n") << false;
    }
    void portfolio()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QCOMPARE(portfolioPasses(field, text), ok);
    }

    void amounts_data()
    {
        QTest::addColumn<QByteArray>("perNote");
        QTest::addColumn<QByteArray>("maximum");
        QTest::addColumn<bool>("perNoteOk");
        QTest::addColumn<bool>("maximumOk");
        QTest::addColumn<bool>("hideAccount");
        QTest::addRow("both fine") << QByteArray("25") << QByteArray("100") << true << true << false;
        QTest::addRow("leading blank") << QByteArray(" 25") << QByteArray("100") << true << true << false;
        QTest::addRow("trailing blank") << QByteArray("25 ") << QByteArray("100") << false << true << true;
        QTest::addRow("zero, negative, hex")
            << QByteArray("$19") << QByteArray("-50") << true << true << false;
        QTest::addRow("per note 30") << QByteArray("30") << QByteArray("0") << false << true << true;
        QTest::addRow("maximum abc leaves account alone")
            << QByteArray("25") << QByteArray("abc") << true << false << false;
        QTest::addRow("maximum 110 hides account")
            << QByteArray("25") << QByteArray("110") << true << false << true;
    }
    void amounts()
    {
        QFETCH(QByteArray, perNote);
        QFETCH(QByteArray, maximum);
        QFETCH(bool, perNoteOk);
        QFETCH(bool, maximumOk);
        QFETCH(bool, hideAccount);
        const PortfoliosOutcome outcome = judgePortfolios("1", "1", perNote, maximum);
        QCOMPARE(outcome.amountPerNoteOk, perNoteOk);
        QCOMPARE(outcome.maximumOk, maximumOk);
        QCOMPARE(outcome.hideAccountIndicator, hideAccount);
    }
};

QTEST_GUILESS_MAIN(TestAccountChecks)
#include "tst_accountchecks.moc"
