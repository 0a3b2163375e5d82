#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class CChannelStore;

namespace orvex {
class IProgressLog;
class IXmlDocument;
class IXmlElement;
} // namespace orvex

namespace OrvexQuelo4 {

class ResultFrame;

// The stored result: the "ResultItem" element with the analyzer record id, status, comment,
// every store's measurements (a store begins at its header row), one waveform child per store
// in store order and the selected serial numbers; and the result read back from it.
class ResultStorage {
public:
    explicit ResultStorage(ResultFrame& result) : m_result(result) {}

    // The element of the result; none when the document made none. A step that fails is skipped
    // and the next one runs (`where` names the procedure in the trace).
    std::shared_ptr<orvex::IXmlElement> save(const std::shared_ptr<orvex::IXmlDocument>& owner,
                                             const QByteArray& where);
    // The result from its element: its stores are replaced by the stored ones. A waveform that
    // cannot be read is logged by channel and fails the load.
    void load(const std::shared_ptr<orvex::IXmlElement>& element,
              const std::shared_ptr<orvex::IProgressLog>& log, const char* where);

private:
    using StorePtr = std::shared_ptr<CChannelStore>;

    void saveMeasurements(const std::shared_ptr<orvex::IXmlDocument>& owner,
                          const std::shared_ptr<orvex::IXmlElement>& element, const char* where);
    // One child per store under `tag`, each built when the document takes it.
    void saveWaveforms(const std::shared_ptr<orvex::IXmlElement>& element, const QString& tag, bool average,
                       const QByteArray& where);
    void saveLateStops(const std::shared_ptr<orvex::IXmlDocument>& owner,
                       const std::shared_ptr<orvex::IXmlElement>& element);
    // A stored late stop, onto the store of its key (read after the measurements that open it).
    void loadLateStop(const std::shared_ptr<orvex::IXmlElement>& child);
    void saveSelectedSerials(const std::shared_ptr<orvex::IXmlDocument>& owner,
                             const std::shared_ptr<orvex::IXmlElement>& element);

    // A stored measurement: a header row opens the next store, every row joins the current one.
    void loadMeasurement(const std::shared_ptr<orvex::IXmlElement>& child,
                         const std::shared_ptr<orvex::IProgressLog>& log, StorePtr& current,
                         const char* where);
    // The store a header row opens, with its name and number from the key and caption.
    void openChannel(const QString& key, const QString& caption, StorePtr& current, const char* where);
    // The k-th waveform child of its tag, into the k-th store.
    void loadWaveform(const std::shared_ptr<orvex::IXmlElement>& child, const QString& tag, bool average,
                      int32_t k, const std::shared_ptr<orvex::IProgressLog>& log, const char* where);
    // Each waveform's overall error from its channel's "OERR" row.
    void restoreOverallErrors(const char* where);

    ResultFrame& m_result;
};

} // namespace OrvexQuelo4
