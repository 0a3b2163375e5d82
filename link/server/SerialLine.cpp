#include "link/server/SerialLine.h"

namespace linkserver {

namespace {
// Until a serial control is plugged in, every port reads as missing.
class MissingLine : public SerialLine {
public:
    void setCommPort(int16_t) override {}
    void setSettings(const QString&) override {}
    void setRThreshold(int threshold) override { m_threshold = threshold; }
    int rThreshold() const override { return m_threshold; }
    void setPortOpen(bool) override {}
    bool portOpen() const override { return false; }
    QString stateText() const override { return QStringLiteral("Port not found"); }
    int inBufferCount() const override { return 0; }
    QString input() override { return QString(); }
    void output(const QString&) override {}
    int outBufferCount() const override { return 0; }

private:
    int m_threshold = 0;
};
} // namespace

std::function<std::unique_ptr<SerialLine>()>& SerialLine::factoryForTest() {
    static std::function<std::unique_ptr<SerialLine>()> factory;
    return factory;
}

std::unique_ptr<SerialLine> SerialLine::create() {
    if (factoryForTest()) return factoryForTest()();
    return std::make_unique<MissingLine>();
}

} // namespace linkserver
