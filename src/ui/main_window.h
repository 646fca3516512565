#pragma once
// The main window: the port name with Connect and Disconnect, the server port with Start
// and Stop, the label with the current reading, the File and Help menus. It owns the
// gateway link, the measurement timer and the status server, and carries out the program's
// control states: which of its controls are enabled when.
#include "gateway/gateway_link.h"
#include "message_boxes.h"
#include "server/status_server.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <string>

class PeriodicTimer;
class PortNameBox;
class QLabel;
class QLineEdit;
class QPushButton;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Error boxes are shown through showError; the caller waits in it until it is dismissed.
    explicit MainWindow(platform::SerialPort& serialPort, ShowMessage showError = ShowErrorBox,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The current reading, "No Data" while there is none: the label shows it and the
    // status server serves it.
    const std::string& readingText() const { return readingText_; }
    bool isPortOpen() const { return link_.isOpen(); }
    StatusServer& statusServer() { return statusServer_; }
    const StatusServer& statusServer() const { return statusServer_; }

    // What closing the window by its frame does: by default the program ends at once.
    void setProgramEnd(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }

signals:
    void aboutRequested();

public slots:
    void onConnectClicked();
    void onDisconnectClicked();
    void onPortNameChanged();
    void onMeasureTimer();
    void onStartClicked();
    void onStopClicked();
    void onExitTriggered();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildControls();
    void buildMenu();
    void connectSignals();
    void connectPort();
    void disconnectPort();
    void showReading(const std::string& text);

    ShowMessage showError_;
    GatewayLink link_;
    StatusServer statusServer_;
    std::string readingText_;
    char decimalSeparator_ = '.';
    std::function<void()> endProgram_;
    bool centred_ = false;

    QPushButton* connectButton_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    PortNameBox* portNameBox_ = nullptr;
    QLineEdit* serverPortEdit_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QLabel* readingLabel_ = nullptr;
    PeriodicTimer* measureTimer_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* aboutAction_ = nullptr;

    // Keyboard: the controls in tab order, and the one a button that disabled itself
    // left the focus from.
    std::array<QWidget*, 6> tabOrder_{};
    QPointer<QWidget> focusLeftFrom_;
    QMetaObject::Connection focusWatch_;
};
