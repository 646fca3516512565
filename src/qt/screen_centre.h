// SPDX-License-Identifier: MIT
#pragma once
// Where both windows appear when they are first shown.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

inline void moveToScreenCentre(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}
