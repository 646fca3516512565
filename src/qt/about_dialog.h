// SPDX-License-Identifier: MIT
#pragma once
// The About box: what the program is for, its version, and two links, one to the
// gateway's product page and one to the maker's site. It is created hidden at start-up,
// shown without modality by Help, About and hidden again by OK.
#include <QDialog>

#include <functional>

class LinkLabel;
class QUrl;

#include "app/about_box_text.h"

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // How a link's address is opened: in the desktop's default browser unless a test
    // records it instead. Whatever the browser does, the box stays open.
    using OpenAddress = std::function<void(const QUrl& address)>;

    explicit AboutDialog(OpenAddress openAddress = {}, QWidget* parent = nullptr);

public slots:
    // Makes the box visible and brings it to the front; the caller does not wait.
    void showAndRaise();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void openAddress(const char* address);

    OpenAddress openAddress_;
    bool placed_ = false;
};
