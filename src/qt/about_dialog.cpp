// SPDX-License-Identifier: MIT
#include "about_dialog.h"

#include "fonts.h"
#include "link_label.h"
#include "screen_centre.h"
#include "widgets_from_layout.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>

AboutDialog::AboutDialog(OpenAddress openAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), openAddress_(std::move(openAddress))
{
    setWindowTitle(QString::fromLatin1(AboutCaption));
    setFont(sansSerifFont(WindowFontPixelHeight));
    setFixedSize(AboutBoxClientWidth, AboutBoxClientHeight);
    // Hiding the box must never end the program, even when it is the last window shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
}

void AboutDialog::buildControls()
{
    const WidgetsFromLayout controls(AboutBoxLayout, this);
    connect(controls.get<QPushButton>(AboutBoxPart::OkButton), &QPushButton::clicked, this, &QDialog::accept);
    connect(controls.get<LinkLabel>(AboutBoxPart::GatewayLink), &LinkLabel::clicked, this,
            [this] { openAddress(GatewayPageAddress); });
    connect(controls.get<LinkLabel>(AboutBoxPart::SiteLink), &LinkLabel::clicked, this,
            [this] { openAddress(SiteAddress); });
}

void AboutDialog::showAndRaise()
{
    show();
    raise();
    activateWindow();
}

// The shell's answer cannot change anything: the box stays open either way.
void AboutDialog::openAddress(const char* address)
{
    const QUrl url(QString::fromLatin1(address));
    if (openAddress_)
        openAddress_(url);
    else
        QDesktopServices::openUrl(url);
}

void AboutDialog::keyPressEvent(QKeyEvent* event)
{
    // No button cancels the box, so Escape does nothing; Enter still reaches OK.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

void AboutDialog::showEvent(QShowEvent* event)
{
    // Centred on the first show only. Once moved, QDialog no longer re-centres it, so
    // every later show finds the box where it was left.
    if (!std::exchange(placed_, true))
        moveToScreenCentre(*this);
    QDialog::showEvent(event);
}
