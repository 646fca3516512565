// SPDX-License-Identifier: MIT
#pragma once
// The port-name box: an editable drop-down list. Its first items are always there (COM1 to
// COM10); after them it lists the serial ports this machine has, found afresh each time the
// list drops down, so that an adapter plugged in while the program runs appears without a
// restart. The list drops down as wide as its longest name, and each name shows in full as a
// tooltip, the box's own included. A name is never completed: the text typed is the name.
#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

class PortNameBox : public QComboBox {
    Q_OBJECT

public:
    // The serial ports present, by the names that open them.
    using PortLister = std::function<std::vector<std::string>()>;

    PortNameBox(const std::vector<std::string>& fixedItems, PortLister listPorts, QWidget* parent);

    // Tests give fake ports in place of the machine's own.
    void setPortLister(PortLister listPorts) { listPorts_ = std::move(listPorts); }

    void showPopup() override;

private:
    void listPortsPresent();
    void fitListToItems();
    void makeShownItemCurrent();

    int fixedItems_ = 0;
    PortLister listPorts_;
};
