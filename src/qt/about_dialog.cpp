// SPDX-License-Identifier: MIT
#include "about_dialog.h"

#include "fonts.h"
#include "link_label.h"
#include "screen_centre.h"

#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

constexpr int ClientWidth = 289;
constexpr int ClientHeight = 213;
constexpr int SiteLinkTop = 88;

// The label keeps its place and follows its text, whatever width the font gives it.
template <class Label>
Label* placedLabel(Label* label, const char* name, int left, int top)
{
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel* textLabel(QWidget* parent, const char* name, const char* utf8Text, int left, int top)
{
    return placedLabel(new QLabel(QString::fromUtf8(utf8Text), parent), name, left, top);
}

}  // namespace

AboutDialog::AboutDialog(OpenAddress openAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), openAddress_(std::move(openAddress))
{
    setWindowTitle(QString::fromLatin1(AboutCaption));
    setFont(sansSerifFont(11));
    setFixedSize(ClientWidth, ClientHeight);
    // Hiding the box must never end the program, even when it is the last window shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
}

void AboutDialog::buildControls()
{
    // A one-pixel lowered outer bevel around a one-pixel raised inner one.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setGeometry(8, 8, 273, 161);

    // Three lines of one sentence; the last is the link to the gateway's page.
    textLabel(panel, "descriptionLine1", AboutDescriptionLine1, 8, 8);
    textLabel(panel, "descriptionLine2", AboutDescriptionLine2, 40, 24);
    auto* gatewayLink =
        placedLabel(new LinkLabel(QString::fromUtf8(AboutGatewayLinkText), panel), "gatewayLink", 72, 40);
    // The site's address is a build setting: its link follows the text and stays centred.
    auto* siteLink = placedLabel(new LinkLabel(QString::fromLatin1(SiteAddress), panel), "siteLink", 0, SiteLinkTop);
    siteLink->move((panel->width() - siteLink->width()) / 2, SiteLinkTop);
    textLabel(panel, "versionLabel", AboutVersionText, 104, 112);

    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(105, 180, 75, 25);
    okButton->setDefault(true);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(gatewayLink, &LinkLabel::clicked, this, [this] { openAddress(GatewayPageAddress); });
    connect(siteLink, &LinkLabel::clicked, this, [this] { openAddress(SiteAddress); });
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
