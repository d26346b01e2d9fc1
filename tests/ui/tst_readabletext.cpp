// Signal-coloured text (red, green) on light and dark palettes: kept where it reads, else its lighter or
// darker form, measured on the pixels drawn; chosen again when the desktop's palette changes.
#include "Palettes.h"
#include "platform/ui/Contrast.h"
#include "platform/ui/ReadableText.h"
#include "platform/ui/StatusIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

namespace {

const QColor kRed(0xff, 0x00, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);

} // namespace

class TestReadableText : public QObject
{
    Q_OBJECT

private slots:
    void shadeReadsAndKeepsItsHue_data()
    {
        QTest::addColumn<QColor>("wanted");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("hued"); // a mid grey leaves room for next to no colour
        QTest::addRow("red on white") << kRed << QColor(Qt::white) << false << true;
        QTest::addRow("green on white") << kGreen << QColor(Qt::white) << true << true;
        QTest::addRow("red on black") << kRed << QColor(Qt::black) << true << true;
        QTest::addRow("red on a light window") << kRed << QColor(0xef, 0xef, 0xef) << false << true;
        QTest::addRow("green on a light window") << kGreen << QColor(0xef, 0xef, 0xef) << false << true;
        QTest::addRow("red on a dark window") << kRed << QColor(0x35, 0x35, 0x35) << false << true;
        QTest::addRow("green on a dark window") << kGreen << QColor(0x35, 0x35, 0x35) << false << true;
        QTest::addRow("green on a dark base") << kGreen << QColor(0x2a, 0x2a, 0x2a) << false << true;
        QTest::addRow("red on a mid grey, toward black")
            << kRed << QColor(0x77, 0x77, 0x77) << false << false;
        QTest::addRow("green on a mid grey, toward white")
            << kGreen << QColor(0x74, 0x74, 0x74) << false << false;
        QTest::addRow("dark red on a light window")
            << QColor(0x99, 0, 0) << QColor(0xef, 0xef, 0xef) << true << true;
    }

    void shadeReadsAndKeepsItsHue()
    {
        QFETCH(QColor, wanted);
        QFETCH(QColor, background);
        QFETCH(bool, kept);
        QFETCH(bool, hued);
        const QColor shade = readableShadeOf(wanted, background);
        QVERIFY2(
            contrastRatio(shade, background) >= kReadableContrast,
            qPrintable(QStringLiteral("%1: %2").arg(shade.name()).arg(contrastRatio(shade, background))));
        QCOMPARE(shade == wanted, kept);
        QVERIFY2(keepsItsHue(shade, wanted) == hued, qPrintable(shade.name()));
        // Lighter on a dark background, darker on a light one, and no further than reading takes.
        const bool darkBackground =
            contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background);
        if (!kept) {
            QCOMPARE(shade.lightnessF() > wanted.lightnessF(), darkBackground);
            QVERIFY(contrastRatio(shade, background) < kReadableContrast + 1);
        }
    }

    // Both states of an indicator, on each palette, measured on the pixels drawn.
    void indicatorReadsOnEveryPalette_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("ok");
        for (bool ok : {false, true}) {
            QTest::addRow("light, %s", ok ? "Tested OK" : "Not OK") << lightPalette() << ok;
            QTest::addRow("dark, %s", ok ? "Tested OK" : "Not OK") << darkPalette() << ok;
        }
    }

    void indicatorReadsOnEveryPalette()
    {
        QFETCH(QPalette, palette);
        QFETCH(bool, ok);
        QWidget window;
        window.setPalette(palette);
        auto *indicator = new StatusIndicator(&window);
        indicator->setOk(ok);
        indicator->show(); // shown whatever its state, so that it can be drawn
        indicator->resize(indicator->sizeHint());
        window.resize(200, 60);
        const QColor background = palette.color(QPalette::Window);
        const QColor ink = strongestInk(indicator->grab().toImage(), background);
        QVERIFY2(contrastRatio(ink, background) >= kReadableContrast,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(ink.name(), background.name())
                                .arg(contrastRatio(ink, background))));
        QVERIFY2(keepsItsHue(ink, ok ? kGreen : kRed), qPrintable(ink.name()));
    }

    // A desktop that turns dark while the program runs: the text is chosen again, and back again.
    void paletteChangeChoosesAgain()
    {
        QWidget window;
        window.setPalette(lightPalette());
        auto *label = new QLabel(QStringLiteral("Filter Not OK"), &window);
        setReadableTextColour(label, kRed);
        const QColor onLight = label->palette().color(QPalette::WindowText);
        QCOMPARE(onLight, readableShadeOf(kRed, lightPalette().color(QPalette::Window)));

        window.setPalette(darkPalette());
        const QColor onDark = label->palette().color(QPalette::WindowText);
        QCOMPARE(onDark, readableShadeOf(kRed, darkPalette().color(QPalette::Window)));
        QVERIFY(onDark.lightnessF() > onLight.lightnessF());
        // The window's own colours are the desktop's still: only the text colours are the label's.
        QCOMPARE(label->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));

        // Setting another colour later keeps following the palette.
        setReadableTextColour(label, kGreen);
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 readableShadeOf(kGreen, darkPalette().color(QPalette::Window)));
        window.setPalette(lightPalette());
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 readableShadeOf(kGreen, lightPalette().color(QPalette::Window)));
    }

    // The whole application's palette changing reaches the text as well.
    void applicationPaletteChangeChoosesAgain()
    {
        const QPalette before = QApplication::palette();
        QLabel label(QStringLiteral("Start Investing"));
        setReadableTextColour(&label, kRed);
        QApplication::setPalette(darkPalette());
        QCoreApplication::processEvents(); // the change reaches the widgets as posted events
        const QColor ink = label.palette().color(QPalette::WindowText);
        QApplication::setPalette(before);
        QCOMPARE(ink, readableShadeOf(kRed, darkPalette().color(QPalette::Window)));
    }
};

QTEST_MAIN(TestReadableText)
#include "tst_readabletext.moc"
