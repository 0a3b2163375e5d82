/*
 * Turns a run's analyzer records and lost-channel notes into one document element and reads them
 * back. save and load share the tag names below, so a changed name makes elements in documents
 * already written unreadable or silently passed over. load works through the children in order and
 * adds to the caller's containers as it goes, without clearing them first.
 */
#include "orvex/AnalyzerRecords.h"

#include "host/IMtiList.h"
#include "host/IMtiProperties.h"
#include "host/IMtiProperty.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/MtiRecord.h"

namespace orvex::app {

namespace {
const QString kRecord = QStringLiteral("Analyzer");
const QString kProperty = QStringLiteral("Property");
const QString kLostChannel = QStringLiteral("LostChannel");
const QString kTestChannel = QStringLiteral("TestChannel");
} // namespace

std::shared_ptr<IXmlElement> AnalyzerRecords::save(const IMtiList* records, const LostChannels& lost,
                                                   IXmlDocument& doc) {
    // Either part alone is enough for an element: a run without records but with one lost channel
    // still gets its note saved.
    if ((!records || records->Count() == 0) && lost.empty()) return nullptr;
    auto list = doc.CreateElement(QLatin1String(kTag));
    // With null records and some lost channels the loop runs over an empty vector, and the notes
    // below are still written.
    for (const auto& record : records ? records->Items() : std::vector<std::shared_ptr<IMti>>{}) {
        if (!record) continue;
        auto e = doc.CreateElement(kRecord);
        e->SetAttribute(QStringLiteral("Owner"), record->Owner());
        e->SetAttribute(QStringLiteral("ID"), QString::number(record->ID()));
        e->SetAttribute(QStringLiteral("Name"), record->Name());
        e->SetAttribute(QStringLiteral("SerialNumber"), record->SerialNumber());
        e->SetAttribute(QStringLiteral("Firmware"), record->Firmware());
        if (const auto properties = record->Properties())
            for (const auto& p : properties->Items()) {
                auto pe = doc.CreateElement(kProperty);
                pe->SetAttribute(QStringLiteral("Name"), p->Name());
                pe->SetText(p->Value());
                e->AppendChild(pe);
            }
        list->AppendChild(e);
    }
    for (const auto& [testChannel, why] : lost) {
        auto e = doc.CreateElement(kLostChannel);
        e->SetAttribute(kTestChannel, QString::number(testChannel));
        e->SetText(why);
        list->AppendChild(e);
    }
    return list;
}

bool AnalyzerRecords::load(const IXmlElement& element, IMtiList& records, LostChannels& lost,
                           QString& error) {
    if (element.TagName() != QLatin1String(kTag)) {
        error = QStringLiteral("\"%1\" holds no analyzer records").arg(element.TagName());
        return false;
    }
    const auto children = element.ChildNodes();
    for (int i = 0; children && i < children->Count(); ++i) {
        const auto e = children->Item(i);
        if (e && e->TagName() == kLostChannel) {
            // Of two notes for one channel the later stands, and it also replaces one the caller
            // already had in the map.
            bool ok = false;
            const int testChannel = e->GetAttribute(kTestChannel).toInt(&ok);
            // A note without its channel tells nothing a line could be given.
            if (ok && testChannel > 0) lost[testChannel] = e->Text();
            continue;
        }
        // Children of other kinds are passed over rather than refused, so an unknown element does
        // not make the whole load fail.
        if (!e || e->TagName() != kRecord) continue;
        bool ok = false;
        const long id = e->GetAttribute(QStringLiteral("ID")).toLong(&ok);
        // A missing or unreadable number ends the load here, but records and notes read from
        // earlier children stay in the caller's containers. The number in the message is the
        // child's place among all children, counted from 1.
        if (!ok) {
            error = QStringLiteral("analyzer record %1 has no id").arg(i + 1);
            return false;
        }
        auto record = std::make_shared<MtiRecord>();
        record->SetOwner(e->GetAttribute(QStringLiteral("Owner")), id);
        record->SetIdentity(e->GetAttribute(QStringLiteral("Name")), e->GetAttribute(QStringLiteral("SerialNumber")),
                            e->GetAttribute(QStringLiteral("Firmware")));
        const auto properties = e->ChildNodes();
        for (int j = 0; properties && j < properties->Count(); ++j) {
            const auto p = properties->Item(j);
            if (p && p->TagName() == kProperty) record->SetProperty(p->GetAttribute(QStringLiteral("Name")), p->Text());
        }
        // Added only once identity and properties are set, so the list never receives a half-read
        // record.
        records.Add(record);
    }
    return true;
}

} // namespace orvex::app
