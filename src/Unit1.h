#pragma once
// The main window: the controls of the serial link and of the HTTP server, the
// label with the current reading, the menu, the measurement timer and the server.
#include "server_socket.h"
#include "ttimer.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <string>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    QFrame* Panel1;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QMenu* Help1;
    QAction* Exit1;
    QAction* About1;
    QPushButton* Button1;
    QPushButton* Button2;
    QFrame* Panel2;
    TTimer* Timer1;
    QGroupBox* GroupBox1;
    QFrame* Panel3;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QGroupBox* GroupBox2;
    QLineEdit* Edit1;
    QPushButton* Button3;
    QPushButton* Button4;
    TServerSocket* ServerSocket1;

    void Exit1Click(QObject* Sender);
    void About1Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void ComboBox1Change(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void ServerSocket1ClientRead(QObject* Sender, TCustomWinSocket& Socket);

    // Label1 keeps its left edge while its width follows the text.
    void SetLabel1Caption(const std::string& text);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void BuildLayout();
    void BuildMenu();
    void BindEvents();
    bool centred_ = false;
    std::array<QWidget*, 6> tabOrder_{};
    QPointer<QWidget> focusLeftFrom_;
    QMetaObject::Connection focusWatch_;
};

extern TForm1* Form1;

// What closing the main window does: ends the program at once with exit code 0.
// Tests replace it.
void SetProgramEnd(void (*end)());
