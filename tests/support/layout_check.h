// SPDX-License-Identifier: MIT
#pragma once
// Checks a window's controls against its layout table: parent, geometry and text.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Compares widgets with a table of expected values: a test fills an array of these cases, and
// ExpectLayout() walks it, with TextOf() fetching each control's text by its type.
struct ControlCase {
    const char* name;
    QWidget* control;
    QWidget* parent;
    QRect geometry;
    QString text;
};

// A control of another type gives an empty string, so its case must expect an empty text.
inline QString TextOf(QWidget* control)
{
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(control))
        return box->title();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    return {};
}

template <std::size_t N>
void ExpectLayout(const ControlCase (&cases)[N])
{
    for (const auto& c : cases) {
        // Names the control in each failure; EXPECT lets the remaining cases run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.control->parentWidget(), c.parent);
        EXPECT_EQ(c.control->geometry(), c.geometry);
        EXPECT_EQ(TextOf(c.control), c.text);
    }
}
