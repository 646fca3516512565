// SPDX-License-Identifier: MIT
#pragma once
// A window's controls made from its layout table (app/window_layout.h): each control the
// widget of its kind, with its name, text, place and size, on the widget it lies on.
#include "app/window_layout.h"

#include <QWidget>

#include <cstddef>

// The widget of the control's kind, named, with its text, placed on `parent`. A label takes
// the size of its text, in the font it has from its parent.
QWidget* widgetFromLayout(ControlKind kind, const char* name, const char* text, Place place, Alignment alignment,
                          QWidget* parent);

template <class Part, std::size_t Count>
class WidgetsFromLayout {
public:
    // Makes every control of the layout on the client area, which already has its font.
    WidgetsFromLayout(const ControlLayout<Part> (&layout)[Count], QWidget* clientArea)
        : layout_(layout), clientArea_(clientArea)
    {
        for (const auto& control : layout)
            widgetFromLayout(control.kind, control.name, control.text, control.place, control.alignment,
                             get<QWidget>(control.liesOn));
    }

    // The control made for the part, as the widget class its kind makes; the client area for
    // Part::ClientArea.
    template <class Widget>
    Widget* get(Part part) const
    {
        if (part == Part::ClientArea)
            return qobject_cast<Widget*>(clientArea_);
        auto* widget = clientArea_->findChild<Widget*>(QString::fromLatin1(layoutOf(layout_, part).name));
        Q_ASSERT(widget != nullptr);
        return widget;
    }

private:
    const ControlLayout<Part> (&layout_)[Count];
    QWidget* clientArea_;
};
