/*
 * Shows the two message boxes, and each call returns only once its box is dismissed. The error box
 * waits in a local event loop, the exception box in its own modal one.
 */
#include "message_boxes.h"

#include "app/exception_box_text.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

namespace {

QString FromProgramText(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

void showErrorBox(const std::string& message)
{
    // Shown without owner and without modality, then waited for in a local event
    // loop: QMessageBox::exec() would make it application-modal.
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Error"), FromProgramText(message), QMessageBox::Ok);
    // Closing must delete the box, not just hide it: its destroyed signal is what ends the loop
    // below, and without it the call would never return.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    loop.exec();
}

void showExceptionBox(const std::string& message)
{
    const std::string title = applicationTitleFor(QCoreApplication::applicationFilePath().toStdString());
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), FromProgramText(withFullStop(message)),
                    QMessageBox::Ok);
    box.exec();
}
