// SPDX-License-Identifier: MIT
#include "port_name_box.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

QString fromLocal8Bit(const std::string& text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); }

}  // namespace

PortNameBox::PortNameBox(const std::vector<std::string>& fixedItems, PortLister listPorts, QWidget* parent)
    : QComboBox(parent), fixedItems_(static_cast<int>(fixedItems.size())), listPorts_(std::move(listPorts))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    for (const auto& item : fixedItems)
        addItem(fromLocal8Bit(item));
    setEditText(itemText(0));
    // Any text may be typed, and the list holds names that begin other names (ttyUSB1,
    // ttyUSB10): a completion would turn the name typed into another device's. The list
    // is still chosen from by mouse and by the arrow keys.
    setCompleter(nullptr);
    // The box is narrower than most names: its tooltip shows the whole of the current one.
    setToolTip(currentText());
    connect(this, &QComboBox::editTextChanged, this, &QWidget::setToolTip);
    connect(this, &QComboBox::editTextChanged, this, &PortNameBox::makeShownItemCurrent);
}

void PortNameBox::showPopup()
{
    listPortsPresent();
    fitListToItems();
    QComboBox::showPopup();
}

// Replaces the items after the fixed ones with the ports present now. The text being edited
// stays as it is: changing it would count as a change of the port name, and disconnect.
void PortNameBox::listPortsPresent()
{
    const QString text = currentText();
    const QSignalBlocker quiet(this);
    while (count() > fixedItems_)
        removeItem(fixedItems_);
    for (const auto& port : listPorts_()) {
        // The box holds text: a name whose bytes are no text in the system's encoding would
        // come back from it as another path. udev's names always are.
        const QString name = fromLocal8Bit(port);
        if (name.toLocal8Bit().toStdString() != port)
            continue;
        addItem(name);
        setItemData(count() - 1, name, Qt::ToolTipRole);
    }
    setEditText(text);
    makeShownItemCurrent();
}

// The current item is the one that shows the text, when one does. Otherwise, once the field
// loses the focus, QComboBox makes that item current and reports it as chosen from the list,
// which counts as a change of the port name.
void PortNameBox::makeShownItemCurrent()
{
    const int shown = findText(currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (shown < 0 || shown == currentIndex())
        return;
    const QSignalBlocker quiet(this);
    setCurrentIndex(shown);
}

// The list that drops down is as wide as its longest item, within the screen; the box
// itself keeps its size.
void PortNameBox::fitListToItems()
{
    QAbstractItemView* list = view();
    int widest = 0;
    for (int row = 0; row < count(); ++row)
        widest = std::max(widest, list->sizeHintForIndex(model()->index(row, modelColumn())).width());
    int width = widest + 2 * list->frameWidth();
    if (count() > maxVisibleItems())
        width += list->verticalScrollBar()->sizeHint().width();
    if (const QScreen* shownOn = screen())
        width = std::min(width, shownOn->availableGeometry().width());
    list->setMinimumWidth(width);
}
