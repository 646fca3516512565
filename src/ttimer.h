#pragma once
#include <QTimer>

// A periodic timer that is either on or off. Switching it on while it is off starts
// a full new interval; switching on a running timer changes nothing (QTimer::start
// would restart the interval under way).
class TTimer : public QTimer {
public:
    explicit TTimer(QObject* parent = nullptr) : QTimer(parent)
    {
        // A coarse timer may fire up to 5 % early; a tick must never come before its interval.
        setTimerType(Qt::PreciseTimer);
    }

    void SetEnabled(bool on)
    {
        if (!on)
            stop();
        else if (!isActive())
            start();
    }
    bool Enabled() const { return isActive(); }
};
