#pragma once
// The About box: what the program is for, its version, and two links, one to the
// gateway's product page and one to the maker's site. It is created hidden at
// start-up, shown without modality by Help, About and hidden again by OK.
#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

// Addresses fixed when the program is built; SiteAddress is also Label7's text.
extern const char GatewayPageAddress[];
extern const char SiteAddress[];

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* owner = nullptr);

    QFrame* Panel1;
    QLabel* Version;
    QPushButton* OKButton;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label5;
    QLabel* Label7;

    void Label5Click(QObject* Sender);
    void Label5MouseMove(QObject* Sender);
    void Label7Click(QObject* Sender);
    void Label7MouseMove(QObject* Sender);
    void OKButtonClick(QObject* Sender);

    // Makes the box visible and brings it to the front; the caller does not wait.
    void ShowBox();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void BindEvents();
    bool placed_ = false;
};

extern TAboutBox* AboutBox;

// How a link's address is opened: in the desktop's default browser, the result
// ignored. Tests replace it (an empty opener brings the browser back).
using UrlOpener = std::function<void(const QUrl& address)>;
void SetUrlOpener(UrlOpener opener);
