// Desktop palettes the windows are measured on, and the ink a drawn control shows on its background.
#pragma once

#include "platform/ui/Contrast.h"

#include <QImage>
#include <QPalette>
#include <QtTest>

// Qt's own light palette with its default highlight.
inline QPalette lightPalette()
{
    QPalette light(QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    light.setColor(QPalette::HighlightedText, Qt::white);
    return light;
}

// A dark desktop's palette, as dark themes set it: light text on dark grey.
inline QPalette darkPalette()
{
    QPalette dark;
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xf0, 0xf0, 0xf0);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Light, window.lighter(150));
    dark.setColor(QPalette::Midlight, window.lighter(125));
    dark.setColor(QPalette::Mid, window.darker(120));
    dark.setColor(QPalette::Dark, window.darker(150));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, text.darker(160));
    return dark;
}

// The rows of a palette table: light and dark.
inline void addPaletteRows()
{
    QTest::addRow("light") << lightPalette();
    QTest::addRow("dark") << darkPalette();
}

// The drawn colour that stands out most from `background`: the strokes of the text.
inline QColor strongestInk(const QImage &drawn, const QColor &background)
{
    QColor strongest = background;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (contrastRatio(drawn.pixelColor(x, y), background) > contrastRatio(strongest, background))
                strongest = drawn.pixelColor(x, y);
    return strongest;
}

// Whether `ink` is still of the hue of `signal` (red or green): its strongest channel is the signal's.
inline bool keepsItsHue(const QColor &ink, const QColor &signal)
{
    const auto strongest = [](const QColor &c) {
        return c.red() >= c.green() && c.red() >= c.blue() ? 0 : c.green() >= c.blue() ? 1 : 2;
    };
    const int a = strongest(ink);
    const QColor i = ink.toRgb();
    // Not grey: the signal's channel stands clear of the others.
    const int others = a == 0   ? std::max(i.green(), i.blue())
                       : a == 1 ? std::max(i.red(), i.blue())
                                : std::max(i.red(), i.green());
    const int own = a == 0 ? i.red() : a == 1 ? i.green() : i.blue();
    return a == strongest(signal) && own - others >= 40;
}
