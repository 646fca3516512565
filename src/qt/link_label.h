// SPDX-License-Identifier: MIT
#pragma once
// A label that is a link: blue and underlined, pressed like a button.
#include <QLabel>

class LinkLabel : public QLabel {
    Q_OBJECT

public:
    LinkLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
