// SPDX-License-Identifier: MIT
#include "message_boxes.h"

#include "app/box_texts.h"
#include "app/exception_box_text.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

#include <vector>

namespace {

QString fromProgramText(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Shows the box without modality and waits in a local event loop until it is dismissed,
// while the windows go on: QMessageBox::exec() would make it application-modal.
void showAndWait(QMessageBox* shown)
{
    QPointer<QMessageBox> box = shown;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    box->raise();
    box->activateWindow();
    loop.exec();
}

// The program's windows that exist when it is made (the main window, the About box, an open
// error box) are disabled for as long as it lives, and enabled again after. Windows that
// open later stay usable.
class WindowsDisabled {
public:
    WindowsDisabled()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if ((type == Qt::Window || type == Qt::Dialog) && window->isEnabled()) {
                window->setEnabled(false);
                disabled_.emplace_back(window);
            }
        }
    }
    ~WindowsDisabled()
    {
        for (const auto& window : disabled_)
            if (window)
                window->setEnabled(true);
    }
    WindowsDisabled(const WindowsDisabled&) = delete;
    WindowsDisabled& operator=(const WindowsDisabled&) = delete;

private:
    std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace

void showErrorBox(const std::string& message)
{
    showAndWait(new QMessageBox(QMessageBox::NoIcon, fromProgramText(ErrorBoxCaption), fromProgramText(message),
                                QMessageBox::Ok));
}

// Application modality would also block the error boxes that open while this box is shown
// (the gateway failing meanwhile): they would open behind it and could not be dismissed.
// The windows that exist now are disabled instead.
void showExceptionBox(const std::string& message)
{
    const WindowsDisabled disabled;
    const std::string title = applicationTitleFor(QCoreApplication::applicationFilePath().toStdString());
    showAndWait(new QMessageBox(QMessageBox::Critical, fromProgramText(title), fromProgramText(withFullStop(message)),
                                QMessageBox::Ok));
}
