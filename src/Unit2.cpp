#include "Unit2.h"

#include "ui_fonts.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

const char GatewayPageAddress[] = KELVOMAT_GATEWAY_PAGE_ADDRESS;
const char SiteAddress[] = KELVOMAT_SITE_ADDRESS;

TAboutBox* AboutBox = nullptr;

namespace {

constexpr int ClientWidth = 289;
constexpr int ClientHeight = 213;
constexpr int Label7Top = 88;

UrlOpener& OpenerOverride()
{
    static UrlOpener opener;
    return opener;
}

// The shell's answer cannot change anything: the box stays open either way.
void OpenAddress(const char* address)
{
    const QUrl url(QString::fromLatin1(address));
    if (OpenerOverride())
        OpenerOverride()(url);
    else
        QDesktopServices::openUrl(url);
}

// The label keeps its place and follows its text, whatever width the font gives it.
void PlaceFittingItsText(QLabel* label, int left, int top)
{
    label->move(left, top);
    label->adjustSize();
}

QLabel* Label(QWidget* parent, const char* utf8Text, int left, int top)
{
    auto* label = new QLabel(QString::fromUtf8(utf8Text), parent);
    PlaceFittingItsText(label, left, top);
    return label;
}

// Blue and underlined; the pointer becomes a hand only after it has moved over the link.
QLabel* LinkLabel(QWidget* parent, const char* utf8Text)
{
    auto* label = new QLabel(QString::fromUtf8(utf8Text), parent);
    QFont font = SansSerifFont(11);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setMouseTracking(true);
    return label;
}

// Qt hands the release to the widget that took the press, so a left release
// inside the label ends a click on it.
bool EndsClick(QWidget* widget, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* release = static_cast<QMouseEvent*>(event);
    return release->button() == Qt::LeftButton && widget->rect().contains(release->position().toPoint());
}

} // namespace

void SetUrlOpener(UrlOpener opener) { OpenerOverride() = std::move(opener); }

TAboutBox::TAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("About Kelvomat"));
    setFont(SansSerifFont(11));
    setFixedSize(ClientWidth, ClientHeight);
    // Hiding the box must never end the program, even when it is the last window shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    BuildLayout();
    BindEvents();
}

void TAboutBox::BuildLayout()
{
    // A one-pixel lowered outer bevel around a one-pixel raised inner one.
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);
    Panel1->setGeometry(8, 8, 273, 161);

    Label1 = Label(Panel1, "Бесплатная программа для работы с цифровыми", 8, 8);
    Label2 = Label(Panel1, "термометрами DS18B20 при помощи", 40, 24);
    Label5 = LinkLabel(Panel1, "шлюза Brindax");
    PlaceFittingItsText(Label5, 72, 40);
    // The site's address is a build setting: its label follows the text and stays centred.
    Label7 = LinkLabel(Panel1, SiteAddress);
    Label7->adjustSize();
    Label7->move((Panel1->width() - Label7->width()) / 2, Label7Top);
    Version = Label(Panel1, "Версия: 1.0", 104, 112);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(105, 180, 75, 25);
    OKButton->setDefault(true);
}

void TAboutBox::BindEvents()
{
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(OKButton); });
    Label5->installEventFilter(this);
    Label7->installEventFilter(this);
}

void TAboutBox::ShowBox()
{
    show();
    raise();
    activateWindow();
}

void TAboutBox::Label5Click(QObject*) { OpenAddress(GatewayPageAddress); }

void TAboutBox::Label5MouseMove(QObject*) { Label5->setCursor(Qt::PointingHandCursor); }

void TAboutBox::Label7Click(QObject*) { OpenAddress(SiteAddress); }

void TAboutBox::Label7MouseMove(QObject*) { Label7->setCursor(Qt::PointingHandCursor); }

void TAboutBox::OKButtonClick(QObject*) { accept(); }

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label5) {
        if (event->type() == QEvent::MouseMove)
            Label5MouseMove(Label5);
        else if (EndsClick(Label5, event))
            Label5Click(Label5);
    } else if (watched == Label7) {
        if (event->type() == QEvent::MouseMove)
            Label7MouseMove(Label7);
        else if (EndsClick(Label7, event))
            Label7Click(Label7);
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // No button cancels the box, so Escape does nothing; Enter still reaches OK.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // Centred on the first show only. Once moved, QDialog no longer re-centres it, so
    // every later show finds the box where it was left.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}
