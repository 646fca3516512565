#pragma once
// The port-name box: an editable drop-down list. Its first items are COM1 to COM10; after
// them it lists the serial ports this machine has, found afresh each time the list drops
// down, so that an adapter plugged in while the program runs appears without a restart.
#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

class PortNameBox : public QComboBox {
    Q_OBJECT

public:
    // The serial ports present, by the names that open them.
    using PortLister = std::function<std::vector<std::string>()>;

    explicit PortNameBox(QWidget* parent);

    // By default the machine's own ports (/dev and /sys/class/tty); tests give fake ones.
    void setPortLister(PortLister listPorts) { listPorts_ = std::move(listPorts); }

    void showPopup() override;

private:
    void listPortsPresent();

    PortLister listPorts_;
};
