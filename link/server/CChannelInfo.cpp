#include "link/server/CChannelInfo.h"

#include "common/Guard.h"
#include "link/client/LinkBus.h"
#include "link/server/ObjectDirectory.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

namespace linkserver {

namespace rt = orvex::rt;

namespace {
constexpr const char* kClone = "OrvexQueloLink.CChannelInfo.Clone";
constexpr const char* kIndividual = "OrvexQueloLink.CChannelInfo.IndividualPortData";
constexpr const char* kConCatenate = "OrvexQueloLink.CChannelInfo.ConCatenateData";

// Element `index` of a list split at ","; the empty element after the last "," counts, anything
// past it is out of range.
QString entry(const QStringList& parts, int index) {
    if (index < 0 || index >= parts.size()) orvex::raise(orvex::err::SubscriptOutOfRange);
    return parts.at(index);
}

// Number of entries of a comma-terminated list (the upper bound of its split).
int entryCount(const QStringList& parts) {
    return parts.isEmpty() ? 0 : static_cast<int>(parts.size()) - 1;
}

void requireObject(const CChannelInfo* cci) {
    if (!cci) orvex::raise(orvex::err::ObjectRequired);
}
} // namespace

CChannelInfo::CChannelInfo() = default;

CChannelInfo::~CChannelInfo() {
    if (!m_path.isEmpty()) ObjectDirectory::instance().remove(m_path);
}

std::shared_ptr<CChannelInfo> CChannelInfo::create() {
    auto record = std::make_shared<CChannelInfo>();
    record->m_path = ObjectDirectory::instance().add(record, OrvexQueloLink::LinkBus::kChannelInfoPathPrefix);
    return record;
}

void CChannelInfo::ResetStoredData() {
    orvex::guarded("OrvexQueloLink.CChannelInfo.ResetStoredData", [&] {
        StoreFWVersion.clear();
        PressureUnitOfInstrument.clear();
        StatusOfChannels.clear();
        SerNumOfChannels.clear();
        PollChannels.clear();
        ConnectedChannels.clear();
        Quelo4SerNo.clear();
        SelectedChannelsTag.clear();
        StorePorts.clear();
        PortBusyData.clear();
        SelectedChannels = 0;
    });
}

void CChannelInfo::Clone(CChannelInfo* cciTemp) {
    // Each copy is a step of its own: a missing target fails (and traces) every one of them.
    orvex::step(kClone, [&] { requireObject(cciTemp), cciTemp->PollChannels = PollChannels; });
    orvex::step(kClone, [&] { requireObject(cciTemp), cciTemp->SerNumOfChannels = SerNumOfChannels; });
    orvex::step(kClone, [&] { requireObject(cciTemp), cciTemp->StatusOfChannels = StatusOfChannels; });
    orvex::step(kClone, [&] { requireObject(cciTemp), cciTemp->StoreFWVersion = StoreFWVersion; });
    orvex::step(kClone, [&] { requireObject(cciTemp), cciTemp->Quelo4SerNo = Quelo4SerNo; });
    orvex::step(kClone, [&] { requireObject(cciTemp), cciTemp->StorePorts = StorePorts; });
    // The analyzer's pressure unit goes with its lists: a run that joins a port another run
    // holds identifies nothing and takes the unit from here. A record without one leaves the
    // target's as it was.
    orvex::step(kClone, [&] {
        requireObject(cciTemp);
        if (!PressureUnitOfInstrument.isEmpty()) cciTemp->PressureUnitOfInstrument = PressureUnitOfInstrument;
    });
}

void CChannelInfo::ConCatenateData(CChannelInfo* cciTemp) {
    // Read the other record first: it may be this record itself.
    orvex::step(kConCatenate, [&] {
        requireObject(cciTemp);
        const QString poll = cciTemp->PollChannels, ser = cciTemp->SerNumOfChannels,
                      status = cciTemp->StatusOfChannels, fw = cciTemp->StoreFWVersion,
                      serNo = cciTemp->Quelo4SerNo, ports = cciTemp->StorePorts;
        PollChannels += poll;
        SerNumOfChannels += ser;
        StatusOfChannels += status;
        StoreFWVersion += fw;
        Quelo4SerNo += serNo;
        StorePorts += ports;
    });
}

void CChannelInfo::IndividualPortData(CChannelInfo* cciTemp, int32_t lPortValue, bool fIndex,
                                      bool fTempPorts) {
    orvex::guarded(kIndividual, [&] {
        requireObject(cciTemp);
        // 1. The analyzer's index.
        int index = 0;
        if (fIndex) {
            index = lPortValue - 1;
        } else {
            const QStringList ports = rt::split(fTempPorts ? TempPorts : StorePorts, QStringLiteral(","));
            const int n = entryCount(ports);
            index = n;
            for (int k = 0; k < n; ++k) {
                if (rt::leadingNumber(ports.at(k)) == lPortValue) {
                    index = k;
                    break;
                }
            }
        }
        // 2. The target's old status decides how a channel held by another run is carried over.
        const QString oldStatus = cciTemp->StatusOfChannels;
        cciTemp->StatusOfChannels.clear();
        // 3. Nothing to copy for an analyzer past the lists.
        const QStringList poll = rt::split(PollChannels, QStringLiteral(","));
        const QStringList ser = rt::split(SerNumOfChannels, QStringLiteral(","));
        if (entryCount(poll) < 4 * index + 4) return;
        // 4. The analyzer's four channels.
        for (int k = 4 * index; k <= 4 * index + 3; ++k) {
            orvex::step(kIndividual, [&] { cciTemp->PollChannels += entry(poll, k) + QStringLiteral(","); });
            orvex::step(kIndividual,
                        [&] { cciTemp->SerNumOfChannels += entry(ser, k) + QStringLiteral(","); });
            orvex::step(kIndividual, [&] {
                if (k < 0 || k >= StatusOfChannels.size()) return;
                const QChar c = StatusOfChannels.at(k);
                if (c == QLatin1Char('\\'))
                    cciTemp->StatusOfChannels +=
                        oldStatus.size() == 4 ? QStringLiteral("|") : QStringLiteral(" ");
                else
                    cciTemp->StatusOfChannels += c;
            });
        }
        // 5. The analyzer's own entries replace the target's.
        orvex::step(kIndividual, [&] {
            cciTemp->StoreFWVersion =
                entry(rt::split(StoreFWVersion, QStringLiteral(",")), index) + QStringLiteral(",");
        });
        orvex::step(kIndividual, [&] {
            cciTemp->Quelo4SerNo =
                entry(rt::split(Quelo4SerNo, QStringLiteral(",")), index) + QStringLiteral(",");
        });
        orvex::step(kIndividual, [&] {
            cciTemp->StorePorts =
                entry(rt::split(StorePorts, QStringLiteral(",")), index) + QStringLiteral(",");
        });
    });
}

namespace {
std::shared_ptr<CChannelInfo> recordAt(const QDBusObjectPath& path) {
    return ObjectDirectory::instance().find<CChannelInfo>(path.path());
}
} // namespace

void CChannelInfo::Clone(const QDBusObjectPath& cciTemp) {
    auto self = shared_from_this();
    auto other = recordAt(cciTemp);
    Clone(other.get());
}

void CChannelInfo::IndividualPortData(const QDBusObjectPath& cciTemp, int lPortValue, bool fIndex,
                                      bool fTempPorts) {
    auto self = shared_from_this();
    auto other = recordAt(cciTemp);
    IndividualPortData(other.get(), lPortValue, fIndex, fTempPorts);
}

void CChannelInfo::ConCatenateData(const QDBusObjectPath& cciTemp) {
    auto self = shared_from_this();
    auto other = recordAt(cciTemp);
    ConCatenateData(other.get());
}

} // namespace linkserver
