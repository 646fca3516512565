#include "port_name_box.h"

#include <QCompleter>
#include <QSignalBlocker>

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
    // Completing a typed "c" to "cOM1" would put a name on the screen that nobody typed.
    completer()->setCaseSensitivity(Qt::CaseSensitive);
}

void PortNameBox::showPopup()
{
    listPortsPresent();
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
    for (const auto& port : listPorts_())
        addItem(fromLocal8Bit(port));
    setEditText(text);
}
