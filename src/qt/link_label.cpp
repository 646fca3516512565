// SPDX-License-Identifier: MIT
#include "link_label.h"

#include "fonts.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    QFont font = sansSerifFont(11);
    font.setUnderline(true);
    setFont(font);
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    setPalette(linkPalette);
    setMouseTracking(true);
}

// The pointer becomes a hand only once it has moved over the link, and stays one.
void LinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QLabel::mouseMoveEvent(event);
}

// Qt hands the release to the widget that took the press, so a left release inside the
// label ends a click on it.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
