#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

namespace orvex::sim {

// The analyzer's end of one pseudo-terminal. The other end (the device path) is what a serial
// port opens. The simulator keeps one descriptor of that end open itself, so that its own end
// never sees a hang-up while no program has the port open; what it writes then waits in the
// terminal until the next program opens the port (which empties its input first).
class PtyDevice : public QObject {
    Q_OBJECT
public:
    explicit PtyDevice(QObject* parent = nullptr);
    ~PtyDevice() override;

    bool open(QString* error);
    // Closes both ends: the device disappears, and a program that has it open sees an error.
    void close();
    bool isOpen() const { return m_master >= 0; }
    QString devicePath() const { return m_path; }

    // Writes the bytes in one write when the terminal takes them; what it cannot take yet waits
    // (in order) for the next chance. Past `kMaxPending` bytes the oldest waiting bytes are
    // dropped, as a serial line drops what nobody reads.
    void write(const QByteArray& bytes);
    qint64 pendingBytes() const { return m_pending.size(); }
    static constexpr qint64 kMaxPending = 256 * 1024;

signals:
    void received(const QByteArray& bytes);

private:
    void onReadable();
    void onWritable();
    void flush();

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QByteArray m_pending;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
};

} // namespace orvex::sim
