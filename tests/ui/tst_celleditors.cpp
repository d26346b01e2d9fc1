// The cell editors' guard against line breaks, on its own: what is left and where the caret stays.
#include "platform/ui/CellEditors.h"

#include <QtTest>

// Each row gives a text and a caret, then the text and caret expected once the line breaks are
// gone; the byte function is checked on the same row as well.
class TestCellEditors : public QObject
{
    Q_OBJECT

private slots:
    void lineBreaksAreRemoved_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("caretAfter");

        QTest::addRow("none") << "50000" << 5 << "50000" << 5;
        QTest::addRow("CR LF at the end") << "50000\r\n" << 7 << "50000" << 5;
        // Breaks sit at indexes 1 and 3, both before caret 4, so the caret moves back by two to 2.
        QTest::addRow("before the caret") << "5\n0\r000" << 4 << "50000" << 2;
        // Both breaks sit at or after caret 2, so the caret does not move.
        QTest::addRow("after the caret") << "50\n\r000" << 2 << "50000" << 2;
        QTest::addRow("only breaks") << "\r\n\r" << 3 << "" << 0;
        // Latin-1 letters outside ASCII must come through both the QString and the byte form
        // unchanged.
        QTest::addRow("single-byte text kept")
            << QString::fromLatin1("\xe9t\xe9\n") << 4 << QString::fromLatin1("\xe9t\xe9") << 3;
    }
    void lineBreaksAreRemoved()
    {
        QFETCH(QString, input);
        QFETCH(int, caret);
        QFETCH(QString, output);
        QFETCH(int, caretAfter);
        LineBreakRemover remover;
        // The text is never refused: breaks are taken out of `input` and `caret` is moved, both in
        // place.
        QCOMPARE(remover.validate(input, caret), QValidator::Acceptable);
        QCOMPARE(input, output);
        QCOMPARE(caret, caretAfter);
        QCOMPARE(withoutLineBreaks(input.toLatin1()), output.toLatin1());
    }

    // The edit field holds 32767 characters; a longer cell left unchanged comes back whole.
    void longCellComesBackWholeUnlessChanged()
    {
        QByteArray cell(100000, 'a');
        cell.append("\r\nend");
        ComboCellEditor combo({"blank", "1"}, nullptr);
        combo.startEdit(cell);
        // The CR LF is gone even though the user never touched the text.
        QCOMPARE(combo.editText(), QByteArray(100000, 'a') + "end");
        // Once the text is edited, the field's own text is what comes back.
        combo.setEditText(QStringLiteral("1"));
        QCOMPARE(combo.editText(), QByteArray("1"));
    }
};

QTEST_MAIN(TestCellEditors)
#include "tst_celleditors.moc"
