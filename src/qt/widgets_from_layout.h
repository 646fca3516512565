// SPDX-License-Identifier: MIT
#pragma once
// A window's controls made from its layout table (app/window_layout.h): each control the
// widget of its kind, with its name, text, place and size, on the widget it lies on.
#include "app/window_layout.h"

#include <QWidget>

#include <map>

// The widget of the control's kind, named, with its text, placed on `parent`. A label takes
// the size of its text, in the font it has from its parent.
QWidget* widgetFromLayout(ControlKind kind, const char* name, const char* text, Place place, Alignment alignment,
                          QWidget* parent);

template <class Part>
class WidgetsFromLayout {
public:
    // Makes every control of the layout on the client area, which already has its font.
    template <std::size_t Count>
    WidgetsFromLayout(const ControlLayout<Part> (&layout)[Count], QWidget* clientArea)
    {
        made_[Part::ClientArea] = clientArea;
        for (const auto& control : layout)
            made_[control.part] = widgetFromLayout(control.kind, control.name, control.text, control.place,
                                                   control.alignment, made_.at(control.liesOn));
    }

    // The control made for the part, as the widget class its kind makes.
    template <class Widget>
    Widget* get(Part part) const
    {
        auto* widget = qobject_cast<Widget*>(made_.at(part));
        Q_ASSERT(widget != nullptr);
        return widget;
    }

private:
    std::map<Part, QWidget*> made_;
};
