#pragma once

#include "common/Wait.h"
#include "platform/serial/SerialPortControl.h"

#include <QString>
#include <functional>

// A test's end of an analyzer port through the serial control, with the reply rule the link
// server uses: a "[GETPARAMS]" reply is complete at "AMEND]" CR LF, any other at a read that
// ends in CR LF.
class SerialLine {
public:
    explicit SerialLine(int com) {
        control.setCommPort(com);
        control.setSettings(QStringLiteral("19200,n,8,1"));
    }
    bool open() {
        control.setPortOpen(true);
        return control.stateText() == orvex::SerialPortControl::connectedText();
    }
    QString exchange(const QString& command, int timeoutMs = 1000) {
        control.setOutput(command + QStringLiteral("\r\n"));
        QString reply;
        const bool params = command.contains(QLatin1String("[GETPARAMS]"), Qt::CaseInsensitive);
        orvex::waitUntil(
            [&] {
                if (control.inBufferCount() == 0) return false;
                reply += control.input();
                return params ? reply.contains(QLatin1String("AMEND]\r\n"), Qt::CaseInsensitive)
                              : reply.endsWith(QLatin1String("\r\n"));
            },
            timeoutMs);
        return reply;
    }
    // What arrives until `enough` holds for the text so far, or the time is up.
    QString collectUntil(const std::function<bool(const QString&)>& enough, int timeoutMs) {
        QString text;
        orvex::waitUntil(
            [&] {
                text += control.input();
                return enough(text);
            },
            timeoutMs);
        return text;
    }
    // Everything that arrives within the time.
    QString collect(int ms) {
        QString text;
        orvex::waitUntil(
            [&] {
                text += control.input();
                return false;
            },
            ms);
        return text + control.input();
    }

    orvex::SerialPortControl control;
};
