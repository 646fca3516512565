#include "port_name_box.h"

#include "gateway/serial_ports_present.h"

#include <QCompleter>
#include <QSignalBlocker>

namespace {

constexpr int ComPortItems = 10;

}  // namespace

PortNameBox::PortNameBox(QWidget* parent)
    : QComboBox(parent), listPorts_([] { return SerialPortsPresent("/dev", "/sys/class/tty"); })
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= ComPortItems; ++i)
        addItem(QStringLiteral("COM%1").arg(i));
    setEditText(QStringLiteral("COM1"));
    // Completing a typed "c" to "cOM1" would put a name on the screen that nobody typed.
    completer()->setCaseSensitivity(Qt::CaseSensitive);
}

void PortNameBox::showPopup()
{
    listPortsPresent();
    QComboBox::showPopup();
}

// Replaces the items after COM10 with the ports present now. The text being edited stays
// as it is: changing it would count as a change of the port name, and disconnect.
void PortNameBox::listPortsPresent()
{
    const QString text = currentText();
    const QSignalBlocker quiet(this);
    while (count() > ComPortItems)
        removeItem(ComPortItems);
    for (const auto& port : listPorts_())
        addItem(QString::fromLocal8Bit(port.data(), qsizetype(port.size())));
    setEditText(text);
}
