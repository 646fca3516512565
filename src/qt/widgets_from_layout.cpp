// SPDX-License-Identifier: MIT
#include "widgets_from_layout.h"

#include "app/main_window_presenter.h"
#include "link_label.h"
#include "port_name_box.h"
#include "push_button.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

QFrame* panel(QWidget* parent, int shape, int shadow)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(shape | shadow);
    frame->setLineWidth(1);
    frame->setMidLineWidth(0);
    return frame;
}

// The panels and the port box have no use for the text and drop it. Each kind needs its own case
// here: a value that matches none reaches Q_UNREACHABLE, which is undefined behaviour in a release
// build.
QWidget* widgetOfKind(ControlKind kind, const QString& text, QWidget* parent)
{
    switch (kind) {
    case ControlKind::RaisedPanel:
        return panel(parent, QFrame::Panel, QFrame::Raised);
    case ControlKind::EtchedPanel:
        // A one-pixel lowered outer bevel around a one-pixel raised inner one.
        return panel(parent, QFrame::Box, QFrame::Sunken);
    case ControlKind::GroupBox:
        return new QGroupBox(text, parent);
    case ControlKind::PushButton:
        return new PushButton(text, parent);
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(text, parent);
        // In a dialog the default button takes Enter even while a control that is not a button,
        // such as a line edit, has the focus.
        button->setDefault(true);
        return button;
    }
    case ControlKind::PortNameBox:
        // The item list is fetched once, now, while portsPresent is handed over as a function and
        // not called here.
        return new PortNameBox(MainWindowPresenter::comPortItems(), &MainWindowPresenter::portsPresent, parent);
    case ControlKind::LineEdit:
        return new QLineEdit(text, parent);
    case ControlKind::Label:
        return new QLabel(text, parent);
    case ControlKind::LinkLabel:
        return new LinkLabel(text, parent);
    }
    Q_UNREACHABLE();
}

}  // namespace

// The parent owns the returned widget and must not be null, since centring reads its width.
QWidget* widgetFromLayout(ControlKind kind, const char* name, const char* text, Place place, Alignment alignment,
                          QWidget* parent)
{
    QWidget* widget = widgetOfKind(kind, QString::fromUtf8(text), parent);
    // WidgetsFromLayout::get finds the control again by this object name, so names must be unique
    // within one client area.
    widget->setObjectName(QString::fromLatin1(name));
    if (kind == ControlKind::Label || kind == ControlKind::LinkLabel)
        widget->adjustSize();
    else
        widget->resize(place.width, place.height);
    // Needs the widget's final width, hence after the sizing above, and the parent's as well,
    // because nothing here centres again after a later resize. A 100 pixel label in a 401 pixel
    // parent gets left 150; one wider than its parent gets a negative left and sticks out on both
    // sides.
    const int left = alignment == Alignment::Centred ? (parent->width() - widget->width()) / 2 : place.left;
    widget->move(left, place.top);
    return widget;
}
