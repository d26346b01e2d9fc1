// The time field: no typing, one step per arrow or key within the bounds, a change signal per new text.
#include "platform/ui/SpinEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// Every test works on an hour field from 1 to 23, with keys and clicks sent to the editor and its
// arrow buttons, and QSignalSpy counting `changed` and `refused`.
class TestSpinEdit : public QObject
{
    Q_OBJECT

    static void makeHourField(SpinEdit &edit)
    {
        // The bounds come before the value, so 1 is checked against 1..23.
        edit.setMinValue(1);
        edit.setMaxValue(23);
        edit.setValue(1);
    }

private slots:
    void editingKeysAreRefused_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addRow("a digit") << int(Qt::Key_5) << int(Qt::NoModifier);
        QTest::addRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier);
        QTest::addRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier);
        QTest::addRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
        QTest::addRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::addRow("cut") << int(Qt::Key_X) << int(Qt::ControlModifier);
    }
    void editingKeysAreRefused()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // The clipboard holds a digit that would fit the field, so a refused paste is the field's
        // doing and not an empty clipboard's.
        QGuiApplication::clipboard()->setText(QStringLiteral("7"));
        SpinEdit edit;
        makeHourField(edit);
        edit.setValue(12);
        // With the whole text selected, a digit, Backspace, Delete, paste or cut that got through
        // would replace or remove "12".
        edit.editor()->selectAll();
        QSignalSpy changed(&edit, &SpinEdit::changed);
        QSignalSpy refused(&edit, &SpinEdit::refused);

        // Each key must leave "12", send no change and exactly one refusal.
        QTest::keyClick(edit.editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(edit.text(), QStringLiteral("12"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(refused.count(), 1);
    }

    void stepsStopAtTheBounds_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("changes");
        QTest::addRow("up by one") << 5 << int(Qt::Key_Up) << 1 << 6 << 1;
        QTest::addRow("down by one") << 5 << int(Qt::Key_Down) << 1 << 4 << 1;
        // From 22, the first press gives 23 and the next two stay at 23, so only one change is
        // raised.
        QTest::addRow("up stops at 23, no wrap") << 22 << int(Qt::Key_Up) << 3 << 23 << 1;
        // From 2, the first press gives 1 and the next two stay at 1.
        QTest::addRow("down stops at 1, no wrap") << 2 << int(Qt::Key_Down) << 3 << 1 << 1;
    }
    void stepsStopAtTheBounds()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(int, value);
        QFETCH(int, changes);
        SpinEdit edit;
        makeHourField(edit);
        edit.setValue(start);
        QSignalSpy changed(&edit, &SpinEdit::changed);
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(edit.editor(), Qt::Key(key));
        QCOMPARE(edit.value(), value);
        QCOMPARE(changed.count(), changes);
    }

    void arrowButtonsStep()
    {
        SpinEdit edit;
        makeHourField(edit);
        edit.resize(49, 26);
        QTest::mouseClick(edit.upButton(), Qt::LeftButton);
        QTest::mouseClick(edit.upButton(), Qt::LeftButton);
        QTest::mouseClick(edit.downButton(), Qt::LeftButton);
        // From 1, up twice gives 3, then down once gives 2.
        QCOMPARE(edit.value(), 2);
        QVERIFY(edit.upButton()->autoRepeat());
        // Holding a button repeats after 400 ms, then every 100 ms.
        QCOMPARE(edit.upButton()->autoRepeatDelay(), 400);
        QCOMPARE(edit.upButton()->autoRepeatInterval(), 100);
    }

    void programValues_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("changes");
        QTest::addRow("same value raises nothing") << 1 << QString("1") << 0;
        QTest::addRow("new value raises once") << 9 << QString("9") << 1;
        // -5 becomes 1, which the field already holds, so no change is raised.
        QTest::addRow("below the bounds is clamped") << -5 << QString("1") << 0;
        // 60 becomes 23, which differs from 1, so exactly one change is raised.
        QTest::addRow("above the bounds is clamped") << 60 << QString("23") << 1;
    }
    void programValues()
    {
        QFETCH(int, set);
        QFETCH(QString, text);
        QFETCH(int, changes);
        SpinEdit edit;
        makeHourField(edit);
        QSignalSpy changed(&edit, &SpinEdit::changed);
        edit.setValue(set);
        QCOMPARE(changed.count(), changes); // synchronously, before the setter returned
        QCOMPARE(edit.text(), text);
    }

    void textThatIsNoIntegerCountsAsLowest()
    {
        SpinEdit edit;
        makeHourField(edit);
        // Setting the editor's text directly gets past the key refusal, so the field can hold text
        // that is no number.
        edit.editor()->setText(QStringLiteral("x"));
        // Text that does not parse as an integer reads as the minimum, 1.
        QCOMPARE(edit.value(), 1);
    }
};

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
