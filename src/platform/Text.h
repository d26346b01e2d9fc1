// Texts on disk are single-byte; the logic keeps them as bytes and converts only at the widget edge.
#pragma once

#include <QByteArray>
#include <QString>

// Latin-1 maps every byte to one character and back, so a text survives a trip through a widget
// byte for byte, as files written with a single-byte code page expect.
inline QString toUi(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}
inline QByteArray fromUi(const QString &text)
{
    return text.toLatin1();
}

// A short string holds at most 255 characters; a longer text is cut.
constexpr int kShortStringMax = 255;
inline QByteArray shortString(const QByteArray &text)
{
    return text.left(kShortStringMax);
}
inline QString shortString(const QString &text)
{
    return text.left(kShortStringMax);
}

// A cell is one line of a filter file, and that format has no escape for a line break: a CR or LF in a
// cell would split it and shift every later cell, and would split its line of the buying-filter text.
// Cells therefore never hold one, whether typed, pasted or read from a file.
inline QByteArray withoutLineBreaks(QByteArray text)
{
    if (!text.contains('\r') && !text.contains('\n'))
        return text; // shared, not copied: a cell can be very long
    text.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return text;
}
