// Texts on disk are single-byte; the logic keeps them as bytes and converts only at the widget edge.
#pragma once

#include <QByteArray>
#include <QString>

// Latin-1 maps every byte to one character and back, so a text survives a trip through a widget
// byte for byte, as files written with a single-byte code page expect.
inline QString toUi(const QByteArray &bytes) { return QString::fromLatin1(bytes); }
inline QByteArray fromUi(const QString &text) { return text.toLatin1(); }

// A short string holds at most 255 characters; a longer text is cut.
constexpr int kShortStringMax = 255;
inline QByteArray shortString(const QByteArray &text) { return text.left(kShortStringMax); }
inline QString shortString(const QString &text) { return text.left(kShortStringMax); }
