#pragma once
// A main window on the offscreen platform, wired to a fake serial backend, with the
// error boxes answered at once and recorded.
#include "Unit1.h"
#include "fake_serial_port.h"
#include "gateway.h"
#include "message_boxes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <functional>
#include <memory>

class FormFixture : public ::testing::Test {
protected:
    FakeSerialPort port;
    std::unique_ptr<TForm1> form;
    std::vector<std::string> boxes;
    // Runs while an error box is open, as a user clicking in the main window meanwhile.
    std::function<void()> whileBoxOpen;

    void SetUp() override
    {
        PortHandle = platform::InvalidPortHandle;
        SetSerialBackend(&port);
        SetErrorBoxHandler([this](const std::string& message) {
            boxes.push_back(message);
            if (auto act = std::exchange(whileBoxOpen, nullptr))
                act();
        });
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }

    void TearDown() override
    {
        Form1 = nullptr;
        form.reset();
        SetErrorBoxHandler(nullptr);
        SetSerialBackend(nullptr);
        PortHandle = platform::InvalidPortHandle;
    }

    bool Connected() const
    {
        return PortHandle != platform::InvalidPortHandle && !form->Button1->isEnabled() &&
               form->Button2->isEnabled();
    }

    bool Disconnected() const
    {
        return PortHandle == platform::InvalidPortHandle && form->Button1->isEnabled() &&
               !form->Button2->isEnabled() && !form->Timer1->Enabled();
    }

    void Connect(const char* portName = "COM3")
    {
        form->ComboBox1->setEditText(QString::fromLatin1(portName));
        form->Button1Click(form->Button1);
    }
};
