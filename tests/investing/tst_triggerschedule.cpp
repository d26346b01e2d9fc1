// LC_Config.cfg: its bytes, the integer and clamping rules, and how an activation takes it over.
#include "InvestingRig.h"
#include "SpecialFiles.h"
#include "platform/AppError.h"

#include <QtTest>

namespace {

// Twelve fields as four hour, minute, second triples, the same values as the test data file, so
// writing them must reproduce it byte for byte.
const TriggerValues kExample{9, 30, 0, 13, 5, 59, 1, 1, 1, 23, 59, 59};

QByteArray exampleBytes()
{
    return readWholeFile(QFINDTESTDATA("data/LC_Config_example.cfg"), FileErrors::Stream);
}

// Starts from zeroed values and copies the fake controls' twelve fields in order.
TriggerValues valuesOf(const FakeControls &controls)
{
    TriggerValues values{};
    std::copy(controls.fields.begin(), controls.fields.end(), values.begin());
    return values;
}

} // namespace

class TestTriggerSchedule : public QObject
{
    Q_OBJECT

private slots:
    // Both the text and the line ends written must equal the reference file exactly.
    void writesTheExampleByteForByte()
    {
        InvestingRig rig;
        writeTriggerFile(rig.dirs, triggerFileLines(kExample));
        QCOMPARE(rig.read("LC_Config.cfg"), exampleBytes());
    }

    // Field numbers start at 1. The rows show field 1 clamped up from 0 to 1, field 10 down from
    // 24 to 23, minutes capped at 59 and seconds floored at 0. A "$" prefix reads hexadecimal, so
    // "$1E" is 30, and leading blanks and a "+" sign are accepted.
    void fieldValue_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("value");
        QTest::addRow("hour 0 is clamped to 1") << 1 << QByteArray("0") << 1;
        QTest::addRow("minute 60 is clamped to 59") << 2 << QByteArray("60") << 59;
        QTest::addRow("second -5 is clamped to 0") << 3 << QByteArray("-5") << 0;
        QTest::addRow("hour 24 is clamped to 23") << 10 << QByteArray("24") << 23;
        QTest::addRow("leading blanks and a sign") << 5 << QByteArray("  +7") << 7;
        QTest::addRow("hexadecimal") << 6 << QByteArray("$1E") << 30;
    }
    void fieldValue()
    {
        QFETCH(int, field);
        QFETCH(QByteArray, line);
        QFETCH(int, value);
        QCOMPARE(triggerFieldValue(field, line), value);
    }

    void activationReadsTheFile()
    {
        InvestingRig rig;
        rig.put("LC_Config.cfg", exampleBytes());
        rig.scheduler.activate();
        QCOMPARE(valuesOf(rig.controls), kExample);
        QCOMPARE(rig.controls.filterLabel, QStringLiteral("Filter OK"));
        QCOMPARE(rig.controls.caption, rig.controls.mainCaptionText);
        QVERIFY(rig.dialogs.errors.isEmpty());
    }

    // Mixed "\n", "\r" and "\r\n" line ends and a missing final line end all read to the same
    // twelve values.
    void activationWithAnyLineEnds()
    {
        InvestingRig rig;
        rig.put("LC_Config.cfg", "9\n30\r0\r\n13\n5\n59\n1\n1\n1\n23\n59\n59");
        rig.scheduler.activate();
        QCOMPARE(valuesOf(rig.controls), kExample);
    }

    // `fieldsTaken` counts the fields already set from the file before the bad line stopped the
    // activation.
    void badLineStopsTheActivation_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("fieldsTaken");
        QTest::addRow("trailing blank on line 4")
            << QByteArray("9\r\n30\r\n0\r\n13 \r\n5\r\n59\r\n1\r\n1\r\n1\r\n23\r\n59\r\n59\r\n")
            << QString("'13 ' is not a valid integer value.") << 3;
        // The missing twelfth line reads as empty and is refused after eleven fields.
        QTest::addRow("eleven lines")
            << QByteArray("9\r\n30\r\n0\r\n13\r\n5\r\n59\r\n1\r\n1\r\n1\r\n23\r\n59\r\n")
            << QString("'' is not a valid integer value.") << 11;
        // An empty file fails on its first line, so no field is taken.
        QTest::addRow("empty file") << QByteArray() << QString("'' is not a valid integer value.") << 0;
        // The message shows a short string of the line, not the megabyte.
        QTest::addRow("a megabyte on line 2")
            << QByteArray("9\r\n") + QByteArray(1 << 20, '7') + "x\r\n"
            << QString("'%1...' is not a valid integer value.").arg(QString(255, '7')) << 1;
    }
    // Every field is pre-filled with 2 so that untouched fields are visible. The filter label
    // keeps "Label2", showing that the activation stopped before the filter was checked.
    void badLineStopsTheActivation()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QFETCH(int, fieldsTaken);
        InvestingRig rig;
        rig.put("LC_Config.cfg", file);
        rig.controls.fields.fill(2);

        rig.scheduler.activate();

        QCOMPARE(rig.dialogs.errors, QStringList(error));
        // kExample is 0-based while fields are 1-based.
        for (int field = 1; field <= kTimeFieldCount; ++field)
            QCOMPARE(rig.controls.fieldValue(field), field <= fieldsTaken ? kExample[field - 1] : 2);
        QCOMPARE(rig.controls.filterLabel, QStringLiteral("Label2"));
    }

    // The error names the full path. The fields stay as a fresh FakeControls has them.
    void unreadableFileStopsTheActivation()
    {
        InvestingRig rig;
        QVERIFY(rig.putUnreadable("LC_Config.cfg"));
        rig.scheduler.activate();
        QCOMPARE(rig.dialogs.errors,
                 QStringList(QStringLiteral("Cannot open file %1.").arg(rig.programFile("LC_Config.cfg"))));
        QCOMPARE(rig.controls.fields, FakeControls(rig.log).fields);
        QCOMPARE(rig.controls.filterLabel, QStringLiteral("Label2"));
    }

    // A FIFO waits for a writer and a device never ends: refused at once, like an unreadable file; a
    // file far too large for twelve numbers is refused before it is read.
    void hostileFileStopsTheActivation_data()
    {
        // Values other than -1 are SpecialFile kinds.
        QTest::addColumn<int>("kind");      // -1: a 2 GB file
        QTest::addColumn<QString>("error"); // %1 stands for the path
        QTest::addRow("FIFO") << int(SpecialFile::Fifo) << QStringLiteral("Cannot open file %1.");
        QTest::addRow("device") << int(SpecialFile::Device) << QStringLiteral("Cannot open file %1.");
        QTest::addRow("2 GB") << -1
                              << QStringLiteral("File %1 is too large: more than ") +
                                     QString::number(kSmallFileMaxBytes) + " bytes.";
    }
    void hostileFileStopsTheActivation()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        InvestingRig rig;
        const QString path = rig.programFile("LC_Config.cfg");
        // qint64(2) << 30 is 2 GiB. A sparse file gives that size without writing the bytes.
        QVERIFY(kind < 0 ? makeSparseFile(path, qint64(2) << 30) : makeSpecialFile(SpecialFile(kind), path));
        rig.scheduler.activate();
        QCOMPARE(rig.dialogs.errors, QStringList(error.arg(path)));
        QCOMPARE(rig.controls.fields, FakeControls(rig.log).fields);
        QCOMPARE(rig.controls.filterLabel, QStringLiteral("Label2"));
    }

    // The parse always returns kTimeFieldCount lines. Extra lines are dropped, missing lines come
    // back empty, and the content is kept without stripping.
    void parseTriggerFile_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("lines");
        const QList<QByteArray> empty(kTimeFieldCount);
        QList<QByteArray> twelve;
        for (int i = 1; i <= kTimeFieldCount; ++i)
            twelve << QByteArray::number(i);
        QTest::addRow("twelve lines and more")
            << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n") << twelve;
        QTest::addRow("empty") << QByteArray() << empty;
        QList<QByteArray> two = empty;
        two[0] = " 1";
        two[1] = "x";
        // " 1" keeps its leading blank and "x" stays as it is. The ten lines that follow are
        // empty.
        QTest::addRow("missing lines are empty") << QByteArray(" 1\r\nx") << two;
    }
    void parseTriggerFile()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(::parseTriggerFile(data), lines);
    }

    // A heading found in the text gives "Filter OK". A heading that is not found, or is empty
    // after stripping, gives "Filter Not OK".
    void filterLabel_data()
    {
        QTest::addColumn<QByteArray>("heading");
        QTest::addColumn<QString>("label");
        QTest::addRow("heading in the text") << QByteArray("addrState <>") << QString("Filter OK");
        QTest::addRow("heading not in the text") << QByteArray("Grade") << QString("Filter Not OK");
        QTest::addRow("heading empty after stripping") << QByteArray(" <> ") << QString("Filter Not OK");
    }
    void filterLabel()
    {
        QFETCH(QByteArray, heading);
        QFETCH(QString, label);
        InvestingRig rig;
        rig.controls.heading = heading;
        rig.scheduler.activate();
        QCOMPARE(rig.controls.filterLabel, label);
    }

    // Before the rig has settled, out-of-range lines are clamped into the fields (0 to 1, 60 to
    // 59, -5 to 0), yet the file keeps its original bytes.
    void unsettledActivationDoesNotRewrite()
    {
        InvestingRig rig;
        const QByteArray odd = "0\n60\n-5\n1\n1\n1\n1\n1\n1\n1\n1\n1\n";
        rig.put("LC_Config.cfg", odd);
        rig.scheduler.activate();
        QCOMPARE(rig.controls.fields[0], 1);
        QCOMPARE(rig.controls.fields[1], 59);
        QCOMPARE(rig.controls.fields[2], 0);
        QCOMPARE(rig.read("LC_Config.cfg"), odd);
    }

    // After settle(), with investing checked, activation applies the file field by field.
    void changedFileTakenOverOnceSettled()
    {
        InvestingRig rig;
        rig.settle();
        rig.put("LC_Config.cfg", exampleBytes());
        rig.controls.checked = true;

        rig.scheduler.activate();

        QCOMPARE(valuesOf(rig.controls), kExample);
        // Each differing field rewrote the file from the fields shown; the values still to be set
        // came from the lines read first, so the file ends as it was read.
        QCOMPARE(rig.read("LC_Config.cfg"), exampleBytes());
        QCOMPARE(rig.log.count(), 9 + 1); // nine differing fields; the first switched investing off
        // Field 1 is set to 9 first, and investing is switched off only after that.
        QCOMPARE(rig.log.mid(0, 2), QStringList({"field 1=9", "investing off"}));
        QVERIFY(!rig.controls.checked);
    }

    // Lines after the twelfth, even non-numeric ones, raise no error. The rewrite from the fields
    // drops them, leaving the example bytes.
    void furtherLinesAreIgnoredAndGoneAtTheNextWrite()
    {
        InvestingRig rig;
        rig.settle();
        rig.put("LC_Config.cfg", exampleBytes() + "7\r\nnot a number\r\n");
        rig.scheduler.activate();
        QVERIFY(rig.dialogs.errors.isEmpty());
        QCOMPARE(valuesOf(rig.controls), kExample);
        QCOMPARE(rig.read("LC_Config.cfg"), exampleBytes());
    }
};

QTEST_GUILESS_MAIN(TestTriggerSchedule)
#include "tst_triggerschedule.moc"
