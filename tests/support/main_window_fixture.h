// SPDX-License-Identifier: MIT
#pragma once
// A main window on the offscreen platform over a fake serial backend (or another one that
// a test puts in its place), with the error boxes answered at once and recorded. Its
// controls are found by name, as a user finds them by their place.
#include "fake_serial_port.h"
#include "qt/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The control of that name in a window; a failure of the test when there is none.
template <class Control>
Control* FindControl(const QObject& window, const char* name)
{
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr)
        ADD_FAILURE() << "no control named " << name;
    return control;
}

class MainWindowFixture : public ::testing::Test {
protected:
    FakeSerialPort port;
    std::unique_ptr<MainWindow> window;
    std::vector<std::string> boxes;
    // Runs while an error box is open, as a user clicking in the main window meanwhile.
    std::function<void()> whileBoxOpen;

    // The backend the window talks through: the fake unless a test brings the system's.
    virtual platform::SerialPort& SerialPort() { return port; }

    void SetUp() override
    {
        window = std::make_unique<MainWindow>(SerialPort(), [this](const std::string& message) {
            boxes.push_back(message);
            if (auto act = std::exchange(whileBoxOpen, nullptr))
                act();
        });
    }

    void TearDown() override { window.reset(); }

    template <class Control>
    Control* Find(const char* name) const
    {
        return FindControl<Control>(*window, name);
    }

    QPushButton* connectButton() const { return Find<QPushButton>("connectButton"); }
    QPushButton* disconnectButton() const { return Find<QPushButton>("disconnectButton"); }
    QComboBox* portNameBox() const { return Find<QComboBox>("portNameBox"); }
    QLineEdit* serverPortEdit() const { return Find<QLineEdit>("serverPortEdit"); }
    QPushButton* startButton() const { return Find<QPushButton>("startButton"); }
    QPushButton* stopButton() const { return Find<QPushButton>("stopButton"); }
    QLabel* readingLabel() const { return Find<QLabel>("readingLabel"); }
    MainWindowPresenter& presenter() const { return window->presenter(); }
    bool IsMeasuring() const { return presenter().isMeasuring(); }

    bool Connected() const
    {
        return presenter().isPortOpen() && !connectButton()->isEnabled() && disconnectButton()->isEnabled();
    }

    bool Disconnected() const
    {
        return !presenter().isPortOpen() && connectButton()->isEnabled() && !disconnectButton()->isEnabled() &&
               !IsMeasuring();
    }

    void Connect(const char* portName = "COM3")
    {
        portNameBox()->setEditText(QString::fromLatin1(portName));
        presenter().connectClicked();
    }

    // A successful cycle that reads lsb and msb, the gateway answering the first poll.
    void MeasureReading(std::uint8_t lsb, std::uint8_t msb)
    {
        port.pollAnswers.push_back({0x8F});
        port.readAnswers.push_back({lsb});
        port.readAnswers.push_back({msb});
        presenter().measureTick();
    }
};
