#pragma once
// The measurement timer's kind: a periodic timer that is either on or off.
#include <QTimer>

// Switching it on while it is off starts a full new interval; switching on a running
// timer changes nothing (QTimer::start would restart the interval under way).
class PeriodicTimer : public QTimer {
public:
    explicit PeriodicTimer(QObject* parent = nullptr) : QTimer(parent)
    {
        // A coarse timer may fire up to 5 % early; a tick must never come before its interval.
        setTimerType(Qt::PreciseTimer);
    }

    void setOn(bool on)
    {
        if (!on)
            stop();
        else if (!isActive())
            start();
    }
    bool isOn() const { return isActive(); }
};
