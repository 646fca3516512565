// SPDX-License-Identifier: MIT
#pragma once
// Records what the application's exception box would show, for as long as it lives.
#include "qt/application.h"

#include <string>
#include <vector>

class ExceptionRecorder {
public:
    ExceptionRecorder()
    {
        application().setExceptionBox([this](const std::string& message) { messages.push_back(message); });
    }
    ~ExceptionRecorder() { application().setExceptionBox(nullptr); }
    ExceptionRecorder(const ExceptionRecorder&) = delete;
    ExceptionRecorder& operator=(const ExceptionRecorder&) = delete;

    std::vector<std::string> messages;

private:
    static Application& application() { return *qobject_cast<Application*>(QCoreApplication::instance()); }
};
