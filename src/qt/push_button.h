// SPDX-License-Identifier: MIT
#pragma once
#include <QPushButton>

// A push button as the desktop's forms have it. Enter presses it like the space bar.
// Disabled while it has the focus (Connect, Start and the others disable themselves
// when pressed), it leaves the focus with the window instead of handing it to the next
// control, which would then take the user's next keys.
class PushButton : public QPushButton {
public:
    PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        // Outside a dialog only an auto-default button takes Enter; there is no default
        // button to draw in a main window, so nothing else changes.
        setAutoDefault(true);
    }

protected:
    bool focusNextPrevChild(bool next) override
    {
        // Asked while being disabled: refusing makes Qt clear the focus instead.
        if (!isEnabled())
            return false;
        return QPushButton::focusNextPrevChild(next);
    }
};
