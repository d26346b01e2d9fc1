// Whether a control shows that it has the focus: the share of its edge, two pixels deep, drawn otherwise
// once the focus comes to it from another control.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

inline double edgeChangedByFocus(QWidget *control, QWidget *elsewhere)
{
    constexpr int kDepth = 2;
    elsewhere->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage without = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage with = control->grab().toImage();
    if (without.size() != with.size() || without.isNull())
        return 0;
    int edge = 0, changed = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const bool onEdge =
                x < kDepth || y < kDepth || x >= with.width() - kDepth || y >= with.height() - kDepth;
            if (!onEdge)
                continue;
            ++edge;
            changed += with.pixel(x, y) != without.pixel(x, y);
        }
    }
    return edge ? double(changed) / edge : 0;
}
