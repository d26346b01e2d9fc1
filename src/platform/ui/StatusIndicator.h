// A status indicator beside a setting: OK (shown, ticked, green "Tested OK") or Not OK (hidden, unticked, red
// "Not OK").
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

private:
    State state_ = State::NotOk;
};
