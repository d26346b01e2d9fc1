// WCAG 2 relative luminance and contrast ratio.
#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &background, const QColor &wanted, const QColor &fallback)
{
    if (contrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    if (contrastRatio(fallback, background) >= kReadableContrast)
        return fallback;
    const QColor black(Qt::black), white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QColor readableShadeOf(const QColor &wanted, const QColor &background)
{
    const QColor black(Qt::black), white(Qt::white);
    const QColor toward =
        contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
    if (contrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    const QColor from = wanted.toRgb();
    // A little past the bare ratio: the smoothed strokes of small text never reach their full colour.
    constexpr double kShadeMargin = 0.4;
    // Small steps, so the shade chosen is the least change that reads.
    constexpr int kSteps = 64;
    QColor mixed = from;
    for (int step = 0; step <= kSteps; ++step) {
        const double t = double(step) / kSteps;
        mixed = QColor::fromRgbF(float(from.redF() + (toward.redF() - from.redF()) * t),
                                 float(from.greenF() + (toward.greenF() - from.greenF()) * t),
                                 float(from.blueF() + (toward.blueF() - from.blueF()) * t));
        if (contrastRatio(mixed, background) >= kReadableContrast + kShadeMargin)
            return mixed;
    }
    return mixed; // white or black: on a mid grey no colour gets further
}
