// A number field with up and down arrows whose text the user cannot type into.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// Holding an arrow repeats its step after this delay, then at this interval.
constexpr int kSpinRepeatDelayMs = 400;
constexpr int kSpinRepeatIntervalMs = 100;

class SpinEdit : public QWidget
{
    Q_OBJECT

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    int increment() const { return increment_; }
    void setMinValue(int value);
    void setMaxValue(int value);
    void setIncrement(int value) { increment_ = value; }

    // The text read as an integer; a text that is not one counts as the lowest value.
    int value() const;
    // Clamped into the bounds and shown in decimal; showing the same text again raises nothing.
    void setValue(int value);
    QString text() const;

    // One step per count, stopping at the bounds (no wrap), as the arrows and Up/Down keys do.
    void stepBy(int steps);

    QLineEdit *editor() const { return editor_; }
    QToolButton *upButton() const { return up_; }
    QToolButton *downButton() const { return down_; }

signals:
    void changed(); // every change of the text, before the setter returns
    void refused(); // a character, a paste or a cut was refused, with a beep

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refuse();

    QLineEdit *editor_;
    QToolButton *up_;
    QToolButton *down_;
    int min_ = 0;
    int max_ = 100;
    int increment_ = 1;
};
