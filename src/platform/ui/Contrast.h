// Contrast between two colours as WCAG 2 defines it, and the choice of a text colour that reads.
#pragma once

#include <QColor>

// The text contrast a reader needs (WCAG 2, level AA, ordinary text).
constexpr double kReadableContrast = 4.5;

// (L1 + 0.05) / (L2 + 0.05) of the lighter and the darker colour's relative luminance: 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// `wanted` where it reads on `background`, else `fallback` where that does, else black or white,
// whichever reads better.
QColor readableOn(const QColor &background, const QColor &wanted, const QColor &fallback);

// `wanted` where it reads on `background`, else its lighter form on a dark background (darker on a light
// one): mixed toward white (black) only as far as reading takes, with a small margin for smoothed strokes,
// so red stays reddish and green greenish.
QColor readableShadeOf(const QColor &wanted, const QColor &background);
