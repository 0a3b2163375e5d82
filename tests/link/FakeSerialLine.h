#pragma once

#include "link/server/SerialLine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

// A serial line for the port object's tests: records what is written, answers from a script,
// and can be made to stall its output or hold the port busy.
class FakeSerialLine : public linkserver::SerialLine {
public:
    struct Shared {
        QString written;    // everything written, in order
        QStringList writes; // one entry per write
        QString stateText = QStringLiteral("Connected");
        bool stallOutput = false; // characters never leave
        int opens = 0;
        int closes = 0;
        int16_t lastPort = 0;
        // Called for every write; may queue an answer with answer().
        std::function<void(const QString&)> onWrite;
        QString pendingInput;
        // Characters in the device that the control has not read yet (no receive event for
        // them): readPending moves them into the control.
        QString inDevice;
        FakeSerialLine* line = nullptr;
    };

    explicit FakeSerialLine(Shared& shared) : m_shared(shared) { m_shared.line = this; }
    ~FakeSerialLine() override {
        if (m_shared.line == this) m_shared.line = nullptr;
    }

    // Characters arrive from the analyzer.
    void arrive(const QString& text) {
        m_shared.pendingInput += text;
        if (m_threshold > 0 && !m_shared.pendingInput.isEmpty()) emit Receive();
    }

    void setCommPort(int16_t port) override { m_shared.lastPort = port; }
    void setSettings(const QString&) override {}
    void setRThreshold(int threshold) override { m_threshold = threshold; }
    int rThreshold() const override { return m_threshold; }
    void setPortOpen(bool open) override {
        if (open && m_shared.stateText == QLatin1String("Connected")) {
            m_open = true;
            ++m_shared.opens;
        } else if (!open && m_open) {
            m_open = false;
            ++m_shared.closes;
        }
    }
    bool portOpen() const override { return m_open; }
    QString stateText() const override { return m_shared.stateText; }
    int inBufferCount() const override { return static_cast<int>(m_shared.pendingInput.size()); }
    void readPending() override { m_shared.pendingInput += std::exchange(m_shared.inDevice, QString()); }
    QString input() override {
        const QString text = m_shared.pendingInput;
        m_shared.pendingInput.clear();
        return text;
    }
    void output(const QString& text) override {
        if (!m_open) return; // a closed port sends nothing, as the platform's control
        m_shared.written += text;
        m_shared.writes << text;
        if (m_shared.onWrite) m_shared.onWrite(text);
    }
    int outBufferCount() const override { return m_shared.stallOutput ? 10 : 0; }

private:
    Shared& m_shared;
    int m_threshold = 0;
    bool m_open = false;
};
