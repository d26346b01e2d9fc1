// Window places and sizes are designed at 120 pixels per inch and scale with the screen's resolution.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

constexpr double kDesignDpi = 120.0;

inline double designScale(const QWidget *widget = nullptr)
{
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return dpi / kDesignDpi;
}

inline int scaled(int designPixels, const QWidget *widget = nullptr)
{
    return qRound(designPixels * designScale(widget));
}

// Places a child at its design rectangle (left, top, width, height), scaled.
inline void placeAt(QWidget *child, int left, int top, int width, int height)
{
    const QWidget *ref = child->parentWidget() ? child->parentWidget() : child;
    child->setGeometry(scaled(left, ref), scaled(top, ref), scaled(width, ref), scaled(height, ref));
}

// A font of the given family with a character height in design pixels.
inline QFont designFont(const QString &family, int pixelHeight, const QWidget *widget = nullptr)
{
    QFont font(family);
    font.setPixelSize(qMax(1, scaled(pixelHeight, widget)));
    return font;
}
