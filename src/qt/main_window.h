// SPDX-License-Identifier: MIT
#pragma once
// The main window: the port name with Connect and Disconnect, the server port with Start
// and Stop, the label with the current reading, the File and Help menus. It is the view
// of MainWindowPresenter, which carries out what the user does and tells it which controls
// are enabled and what the label shows. The window builds its controls from the layout
// both front ends share (app/window_layout.h) and keeps its fonts, the keyboard focus, the
// locale's decimal separator and its boxes.
#include "app/main_window_presenter.h"
#include "message_boxes.h"
#include "qt_event_loop.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class PortNameBox;
class QLabel;
class QLineEdit;
class QPushButton;

class MainWindow : public QMainWindow, private MainWindowView {
    Q_OBJECT

public:
    // Error boxes are shown through showError; the caller waits in it until it is dismissed.
    explicit MainWindow(platform::SerialPort& serialPort, ShowMessage showError = ::showErrorBox,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowPresenter& presenter() { return presenter_; }
    const MainWindowPresenter& presenter() const { return presenter_; }

    // What closing the window by its frame does: by default the program ends at once.
    void setProgramEnd(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }

signals:
    void aboutRequested();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void connectSignals();
    void watchFocus();
    void focusMoved(QWidget* old, QWidget* now);

    // MainWindowView
    std::string portName() const override;
    std::string serverPortText() const override;
    char decimalSeparator() const override { return decimalSeparator_; }
    void showControlStates(const ControlStates& states) override;
    void showReading(const std::string& text) override;
    void showErrorBox(const std::string& message) override { showError_(message); }
    void showExceptionBox(const std::string& message) override;
    void closeWindow() override { close(); }

    ShowMessage showError_;
    char decimalSeparator_ = '.';
    std::function<void()> endProgram_;
    bool centred_ = false;
    QtEventLoop eventLoop_;
    MainWindowPresenter presenter_;

    QPushButton* connectButton_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    PortNameBox* portNameBox_ = nullptr;
    QLineEdit* serverPortEdit_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QLabel* readingLabel_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* aboutAction_ = nullptr;

    // Keyboard: the controls in tab order, and the one a button that disabled itself
    // left the focus from.
    std::vector<QWidget*> tabOrder_;
    QPointer<QWidget> focusLeftFrom_;
    QMetaObject::Connection focusWatch_;
    // The control that has the focus, or had it when the window lost it to another window
    // or was disabled by the exception box; none once the focus went to no control. A window
    // activated again gives the focus back to it, or to no control.
    QPointer<QWidget> focusToRestore_;
    bool deactivatedOnce_ = false;
};
