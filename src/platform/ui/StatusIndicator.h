// A status indicator beside a setting: OK (shown, ticked, green "Tested OK") or Not OK (hidden, unticked, red
// "Not OK"). Only a check sets it: it takes no focus, so Tab passes it by, and neither a key, a click nor a
// screen reader's press changes its tick; a screen reader still reads it as a ticked check box.
#pragma once

#include <QCheckBox>

class StatusIndicator : public QCheckBox
{
    Q_OBJECT

public:
    enum class State { NotOk, Ok };

    explicit StatusIndicator(QWidget *parent = nullptr);

    // Sets all four properties of the state: shown, ticked, caption and caption colour.
    void setState(State state);
    void setOk(bool ok) { setState(ok ? State::Ok : State::NotOk); }
    State state() const { return state_; }

protected:
    bool hitButton(const QPoint &pos) const override;

private:
    State state_ = State::NotOk;
};
