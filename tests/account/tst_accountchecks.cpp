// How the checks judge the summary, the portfolios and the two amounts.
#include "account/AccountChecks.h"
#include "account/MoneyAmount.h"

#include <QtTest>

// Each slot feeds plain byte texts, as the buyers' results and settings would read, into the
// judging functions and compares their verdicts.
class TestAccountChecks : public QObject
{
    Q_OBJECT

private slots:
    void summary()
    {
        // A summary passes when it holds an availableCash line; the key's letter case matters, as
        // the next row shows.
        QVERIFY(summaryPasses("investorId: 1\navailableCash: 25.00\n"));
        QVERIFY(!summaryPasses("AvailableCash: 25.00\n"));
        // An empty summary fails.
        QVERIFY(!summaryPasses(""));
        QVERIFY(judgeSummary("availableCash: 25.00\n", true));
        // A summary that is not from this run fails whatever it holds.
        QVERIFY(!judgeSummary("availableCash: 25.00\n", false)); // an earlier run's result
    }

    // With Prosper the key is not used: its indicator never says OK, the account indicator is the
    // sign-in's, and there is no portfolio to find.
    void byService_data()
    {
        QTest::addColumn<ServiceKind>("service");
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<bool>("resultIsNew");
        QTest::addColumn<bool>("keyOk");
        QTest::addColumn<bool>("accountOk");
        QTest::addColumn<bool>("portfolioOk");
        // CR LF line ends, which the judging must accept.
        const QByteArray cash = "availableCash: 25.00\r\n";
        // A fresh summary sets all three indicators for this service; an earlier result clears
        // them all.
        QTest::addRow("Lending Club") << ServiceKind::LendingClub << cash << true << true << true << true;
        QTest::addRow("Lending Club, earlier result")
            << ServiceKind::LendingClub << cash << false << false << false << false;
        // Signed in, this service still never reports its key as OK, and no portfolio is found
        // even though the list holds the field.
        QTest::addRow("Prosper signed in") << ServiceKind::Prosper << cash << true << false << true << false;
        // An error line in place of the cash line fails the account indicator too.
        QTest::addRow("Prosper, sign-in refused")
            << ServiceKind::Prosper << QByteArray("Error: Prosper refused the sign-in\r\n") << true << false
            << false << false;
        QTest::addRow("Prosper, earlier result")
            << ServiceKind::Prosper << cash << false << false << false << false;
    }
    void byService()
    {
        QFETCH(ServiceKind, service);
        QFETCH(QByteArray, summary);
        QFETCH(bool, resultIsNew);
        QFETCH(bool, keyOk);
        QFETCH(bool, accountOk);
        QFETCH(bool, portfolioOk);
        const SummaryOutcome outcome = judgeSummary(service, summary, resultIsNew);
        QCOMPARE(outcome.keyOk, keyOk);
        QCOMPARE(outcome.accountOk, accountOk);
        const PortfoliosOutcome portfolios =
            judgePortfolios(service, "6789123", "6789123 Main\r\n", resultIsNew, "25", "30");
        QCOMPARE(portfolios.portfolioOk, portfolioOk);
        // The amounts are judged alike for both.
        QVERIFY(portfolios.amountPerNoteOk);
        // A maximum of 30 is refused, and that refusal hides the account indicator, as in the
        // amounts rows below.
        QVERIFY(!portfolios.maximumOk);
        QVERIFY(portfolios.hideAccountIndicator);
    }

    void portfolio_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        // Two entries with different line shapes, the second holding a number inside its name.
        const QByteArray list = "6789123 Main\r\n44 Savings 2024\r\n";
        // The field must be the whole first token of a line; any later line may match.
        QTest::addRow("listed") << QByteArray("6789123") << list << true;
        QTest::addRow("listed on a later line") << QByteArray("44") << list << true;
        QTest::addRow("listed, LF and CR line ends")
            << QByteArray("44") << QByteArray("6789123 Main\n1 A\r44 B") << true;
        QTest::addRow("listed without a name")
            << QByteArray("6789123") << QByteArray("1 A\r\n6789123\r\n") << true;
        // Neither a prefix nor a suffix of a listed number counts.
        QTest::addRow("start of a longer number") << QByteArray("678") << list << false;
        QTest::addRow("end of a longer number") << QByteArray("123") << list << false;
        // Digits inside a name never match, and neither does a name equal to the field.
        QTest::addRow("digits in a name") << QByteArray("2024") << list << false;
        QTest::addRow("a name that is the number")
            << QByteArray("6789123") << QByteArray("55 6789123\r\n") << false;
        // A failure line is never read as a listing.
        QTest::addRow("in a failure text")
            << QByteArray("6789123") << QByteArray("Error: 6789123 Not Found\r\n") << false;
        QTest::addRow("absent") << QByteArray("555") << list << false;
        // An empty field fails even against a line of only blanks.
        QTest::addRow("empty field never matches") << QByteArray() << list << false;
        QTest::addRow("empty field, empty line") << QByteArray() << QByteArray("\r\n \r\n") << false;
        // Read as the buyer reads config.txt's line: what it would order into passes, and only that.
        QTest::addRow("leading blank in the field") << QByteArray(" 6789123") << list << true;
        QTest::addRow("trailing blank in the field") << QByteArray("6789123 ") << list << true;
        QTest::addRow("tab before the number") << QByteArray("\t44") << list << true;
        // Leading zeros on either side are ignored, so the comparison is by value, not by text.
        QTest::addRow("leading zero") << QByteArray("044") << list << true;
        // A blank inside the number, a name after it or a sign makes the field fail.
        QTest::addRow("blank inside the number") << QByteArray("67 89123") << list << false;
        // Nineteen characters fail even though the value they spell is listed.
        QTest::addRow("19 digits") << QByteArray("0000000000006789123") << list << false;
        QTest::addRow("leading zero in the list only")
            << QByteArray("44") << QByteArray("044 Savings\r\n") << true;
        QTest::addRow("field with the name") << QByteArray("6789123 Main") << list << false;
        QTest::addRow("sign in the field") << QByteArray("+44") << QByteArray("+44 Odd\r\n") << false;
    }
    void portfolio()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QCOMPARE(portfolioPasses(field, text), ok);
        // Any field fails on a list that is not from this run.
        QVERIFY(!judgePortfolios(field, text, false, "25", "100").portfolioOk); // an earlier run's list
    }

    // The money reading: the settings files' decimal form, without their hexadecimal one.
    void moneyReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<MoneyReading>("reading");
        QTest::addColumn<int>("value");
        QTest::addRow("plain") << QByteArray("25") << MoneyReading::Read << 25;
        // Leading blanks and one plus sign are taken; a tab before or a blank after is not.
        QTest::addRow("leading blanks and a plus") << QByteArray("  +25") << MoneyReading::Read << 25;
        QTest::addRow("negative") << QByteArray("-50") << MoneyReading::Read << -50;
        // The int limits themselves read; one beyond either gives OutOfRange with value 0.
        QTest::addRow("largest") << QByteArray("2147483647") << MoneyReading::Read << 2147483647;
        QTest::addRow("smallest") << QByteArray("-2147483648") << MoneyReading::Read << int(-2147483648LL);
        QTest::addRow("leading zeros") << QByteArray("0025") << MoneyReading::Read << 25;
        QTest::addRow("one past the largest") << QByteArray("2147483648") << MoneyReading::OutOfRange << 0;
        QTest::addRow("one past the smallest") << QByteArray("-2147483649") << MoneyReading::OutOfRange << 0;
        QTest::addRow("far too long") << QByteArray(40, '9') << MoneyReading::OutOfRange << 0;
        // A letter after the digits turns OutOfRange into NotDecimal, so the form is judged before
        // the size.
        QTest::addRow("too long, then a letter")
            << QByteArray(40, '9') + "a" << MoneyReading::NotDecimal << 0;
        QTest::addRow("empty") << QByteArray() << MoneyReading::Empty << 0;
        // Blanks alone count as empty, not as malformed.
        QTest::addRow("blanks only") << QByteArray("   ") << MoneyReading::Empty << 0;
        QTest::addRow("sign alone") << QByteArray("-") << MoneyReading::NotDecimal << 0;
        QTest::addRow("blank after the sign") << QByteArray("- 25") << MoneyReading::NotDecimal << 0;
        QTest::addRow("tab before") << QByteArray("\t25") << MoneyReading::NotDecimal << 0;
        QTest::addRow("blank after") << QByteArray("25 ") << MoneyReading::NotDecimal << 0;
        QTest::addRow("dollar sign") << QByteArray("$19") << MoneyReading::NotDecimal << 0;
        // Every hexadecimal form is refused, with or without a leading 0.
        QTest::addRow("0x") << QByteArray("0x19") << MoneyReading::NotDecimal << 0;
        QTest::addRow("0X") << QByteArray("0X19") << MoneyReading::NotDecimal << 0;
        QTest::addRow("x") << QByteArray("x19") << MoneyReading::NotDecimal << 0;
        QTest::addRow("X") << QByteArray("X19") << MoneyReading::NotDecimal << 0;
        QTest::addRow("exponent") << QByteArray("1e3") << MoneyReading::NotDecimal << 0;
        QTest::addRow("cents") << QByteArray("25.0") << MoneyReading::NotDecimal << 0;
        QTest::addRow("thousands separator") << QByteArray("3,200") << MoneyReading::NotDecimal << 0;
        // A byte above 127 is no digit, even one that shows as a superscript.
        QTest::addRow("Latin-1 superscript two") << QByteArray("2\xb2") << MoneyReading::NotDecimal << 0;
    }
    void moneyReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(MoneyReading, reading);
        QFETCH(int, value);
        const MoneyAmount amount = readMoneyAmount(text);
        QCOMPARE(amount.reading, reading);
        // The value stays 0 in every row whose reading is not Read.
        QCOMPARE(amount.value, value);
    }

    // The buyers' own reason, after the setting's name.
    void refusalNamesTheSettingAndWhy_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("refusal");
        // The trailing blank is part of the expected text: each refusal starts with the setting
        // name and one blank.
        const QString setting = QStringLiteral("Amount per note ");
        // The refusal quotes the text and names the first character that is not allowed.
        QTest::addRow("hexadecimal") << QByteArray("$19")
                                     << setting + "must be whole dollars in the digits 0 to 9, not \"$19\" "
                                                  "(it holds \"$\")";
        QTest::addRow("empty") << QByteArray()
                               << setting + "is empty; it must be whole dollars in the digits 0 to 9, a "
                                            "positive multiple of 25";
        // Digits too many for an int get a size complaint naming the limit, not a complaint about
        // digits.
        QTest::addRow("too large, not \"not digits\"")
            << QByteArray("2147483650")
            << setting + "is too large: \"2147483650\" is more than 2147483647 dollars";
        // A negative beyond int range is written out in full in the multiple-of-25 complaint.
        QTest::addRow("huge negative")
            << QByteArray("-2147483650") << setting + "must be a positive multiple of 25, not -2147483650";
        // A tab is written as a backslash and t inside the quotes so that it can be seen.
        QTest::addRow("a tab shown as a tab")
            << QByteArray("25\t")
            << setting + "must be whole dollars in the digits 0 to 9, not \"25\\t\" "
                         "(it holds a tab)";
        QTest::addRow("trailing blank")
            << QByteArray("25 ")
            << setting + "must be whole dollars in the digits 0 to 9, not \"25 \" "
                         "(it holds a blank)";
        // The literal is split because a hex escape takes every hex digit after it: written as one
        // piece, the escape would take the 5 too and become one byte.
        QTest::addRow("other control character")
            << QByteArray("2\x01"
                          "5")
            << setting + "must be whole dollars in the digits 0 to 9, not "
                         "\"2\\x015\" (it holds the control character \\x01)";
        QTest::addRow("sign alone") << QByteArray("-")
                                    << setting + "must be whole dollars in the digits 0 to 9, not \"-\" (no "
                                                 "digit follows the sign)";
        // Texts that read as numbers but are not positive multiples of 25 are refused with the
        // number as read.
        QTest::addRow("no multiple of 25")
            << QByteArray("30") << setting + "must be a positive multiple of 25, not 30";
        QTest::addRow("zero") << QByteArray("0") << setting + "must be a positive multiple of 25, not 0";
        QTest::addRow("negative multiple")
            << QByteArray("-50") << setting + "must be a positive multiple of 25, not -50";
        // A null text means no refusal, even with leading blanks and a plus.
        QTest::addRow("a number") << QByteArray("25") << QString();
        QTest::addRow("leading blanks and a plus") << QByteArray("  +75") << QString();
    }
    void refusalNamesTheSettingAndWhy()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, refusal);
        // Passed without the trailing blank; the refusal adds it.
        QCOMPARE(amountRefusal(QStringLiteral("Amount per note"), text), refusal);
    }

    void amounts_data()
    {
        QTest::addColumn<QByteArray>("perNote");
        QTest::addColumn<QByteArray>("maximum");
        QTest::addColumn<bool>("perNoteOk");
        QTest::addColumn<bool>("maximumOk");
        QTest::addColumn<bool>("hideAccount");
        QTest::addColumn<QStringList>("refused"); // the settings a line below the result names
        const QString perNote = QStringLiteral("Amount per note");
        const QString maximum = QStringLiteral("Maximum amount per session");
        QTest::addRow("both fine") << QByteArray("25") << QByteArray("100") << true << true << false
                                   << QStringList();
        QTest::addRow("leading blank")
            << QByteArray(" 25") << QByteArray("100") << true << true << false << QStringList();
        // A per-note refusal hides the account indicator in every row.
        QTest::addRow("trailing blank")
            << QByteArray("25 ") << QByteArray("100") << false << true << true << QStringList{perNote};
        // The buyers refuse 0 and negative amounts on every run: so does the check.
        QTest::addRow("zero and negative") << QByteArray("0") << QByteArray("-50") << false << false << true
                                           << QStringList{perNote, maximum};
        QTest::addRow("hexadecimal refused") << QByteArray("$19") << QByteArray("0x64") << false << false
                                             << true << QStringList{perNote, maximum};
        QTest::addRow("per note 30") << QByteArray("30") << QByteArray("0") << false << false << true
                                     << QStringList{perNote, maximum};
        // A maximum that does not read as a number, or is too large, leaves the account indicator
        // alone; one that reads but is refused hides it.
        QTest::addRow("maximum abc leaves account alone")
            << QByteArray("25") << QByteArray("abc") << true << false << false << QStringList{maximum};
        QTest::addRow("maximum too large leaves account alone")
            << QByteArray("25") << QByteArray("2147483650") << true << false << false << QStringList{maximum};
        QTest::addRow("maximum 110 hides account")
            << QByteArray("25") << QByteArray("110") << true << false << true << QStringList{maximum};
        QTest::addRow("maximum -25 hides account")
            << QByteArray("25") << QByteArray("-25") << true << false << true << QStringList{maximum};
    }
    void amounts()
    {
        QFETCH(QByteArray, perNote);
        QFETCH(QByteArray, maximum);
        QFETCH(bool, perNoteOk);
        QFETCH(bool, maximumOk);
        QFETCH(bool, hideAccount);
        QFETCH(QStringList, refused);
        // The same portfolio as field and list, on a fresh result, so only the amounts can fail.
        const PortfoliosOutcome outcome = judgePortfolios("1", "1", true, perNote, maximum);
        QCOMPARE(outcome.amountPerNoteOk, perNoteOk);
        QCOMPARE(outcome.maximumOk, maximumOk);
        QCOMPARE(outcome.hideAccountIndicator, hideAccount);
        // The refusals match in count and order, each starting with its setting's name.
        QCOMPARE(outcome.refusals.size(), refused.size());
        for (qsizetype i = 0; i < refused.size(); ++i)
            QVERIFY2(outcome.refusals.at(i).startsWith(refused.at(i) + ' '),
                     qPrintable(outcome.refusals.at(i)));
    }
};

// Runs without a GUI application.
QTEST_GUILESS_MAIN(TestAccountChecks)
#include "tst_accountchecks.moc"
