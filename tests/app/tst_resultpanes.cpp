// The main window's result panes: an error line is wrapped at the pane's width and read whole; a result
// without one keeps its columns on unwrapped lines.
#include "FakeRig.h"
#include "app/MainWindow.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {

// One error line, far wider than any pane, that starts with "Error:".
const QString kLongError = QStringLiteral(
    "Error: Cannot reach the service at https://api.lendingclub.com: the connection was refused "
    "after three tries, the last at 06:00:04");
// A result laid out in columns, as wide as the error but without that start.
const QString kLongResult =
    QStringLiteral("LoanId  Grade  Rate   Amount  Purpose             Term  State  Income  "
                   "Employment  Inquiries  Delinquencies");

// The lines the pane lays its text out on.
int shownLines(QPlainTextEdit *pane)
{
    int lines = 0;
    // Each block's layout counts its wrapped lines. An unwrapped block adds 1; a wrapped one adds
    // more.
    for (QTextBlock block = pane->document()->firstBlock(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

} // namespace

class TestResultPanes : public QObject
{
    Q_OBJECT

private slots:
    void errorLinesWrap_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QStringList>("texts"); // shown one after the other
        QTest::addColumn<bool>("wrapped");      // after the last
        // Three panes times four rows gives twelve rows.
        for (const char *pane : {"Memo1", "Memo2", "Memo5"}) {
            QTest::addRow("%s, an error", pane) << pane << QStringList{kLongError} << true;
            QTest::addRow("%s, an error under a heading", pane)
                << pane << QStringList{QStringLiteral("Summary\n") + kLongError} << true;
            QTest::addRow("%s, a result", pane) << pane << QStringList{kLongResult} << false;
            // Checks that the wrapping an error switched on does not stay for the result that
            // replaces it.
            QTest::addRow("%s, a result after an error", pane)
                << pane << QStringList{kLongError, kLongResult} << false;
        }
    }

    void errorLinesWrap()
    {
        QFETCH(QString, pane);
        QFETCH(QStringList, texts);
        QFETCH(bool, wrapped);
        FakeRig rig;
        TDemoForm form(rig.services, rig.runner);
        // The pane must be shown to have a real width to wrap at.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *memo = form.findChild<QPlainTextEdit *>(pane);
        QVERIFY(memo);
        // setPlainText replaces the pane's text, so only the last text is laid out at the end.
        for (const QString &text : texts)
            memo->setPlainText(text);
        // Lets the layout run before the lines are counted.
        QCoreApplication::processEvents();
        const int lines = shownLines(memo);
        // The written line count is the newlines plus one, so "Summary\n" plus the error gives 2,
        // and a wrapped row must show more than 2.
        const int written = int(texts.last().count(QLatin1Char('\n'))) + 1;
        if (wrapped)
            QVERIFY2(lines > written, qPrintable(QString::number(lines)));
        else
            QCOMPARE(lines, written);
        QCOMPARE(memo->lineWrapMode(), wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
};

QTEST_MAIN(TestResultPanes)
#include "tst_resultpanes.moc"
