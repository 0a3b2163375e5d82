#include "plugin/result/ResultStorage.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostXmlValues.h"
#include "host/IProgressLog.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/AlarmStops.h"
#include "plugin/result/ResultFrame.h"
#include "plugin/result/StopSecond.h"

#include <algorithm>

namespace OrvexQuelo4 {

namespace rt = orvex::rt;

namespace {
const QString kStoredChname = QStringLiteral("CHNAME");

// Whole numbers stored as text ("MTI", the number in a header key): the leading number, halves
// to even.
int32_t storedWholeNumber(const QString& text) {
    return rt::toLong(rt::leadingNumber(text));
}

// The caption of a channel that ended on an alarm carries the alarm's marks behind the channel's
// name (" (O)", " (a)", " (b)"); the key holds the bare name. Without taking them off, a reopened
// result would know the channel by another name and lose its data and its number.
QString nameInKey(const QString& key, const QString& caption) {
    static const QString marks[] = {QStringLiteral(" (O)"), QStringLiteral(" (a)"), QStringLiteral(" (b)"),
                                    QString::fromLatin1(ResultFrame::kLostMark)};
    QString name = caption;
    while (!key.endsWith(name, Qt::CaseSensitive)) {
        const auto mark = std::find_if(std::begin(marks), std::end(marks),
                                       [&](const QString& m) { return name.endsWith(m, Qt::CaseSensitive); });
        if (mark == std::end(marks)) return caption;
        name.chop(mark->size());
    }
    return name;
}
} // namespace

// ------------------------------------------------------------------ save

std::shared_ptr<orvex::IXmlElement> ResultStorage::save(const std::shared_ptr<orvex::IXmlDocument>& owner,
                                                        const QByteArray& w) {
    const char* wc = w.constData();
    std::shared_ptr<orvex::IXmlElement> element;
    orvex::step(wc, [&] {
        element = owner ? owner->CreateElement(QStringLiteral("ResultItem")) : nullptr;
        if (!element)
            orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                                orvex::hosterr::ResultNotCreated,
                                                QString::fromLatin1(m_result.m_family.className), 4);
    });
    if (!element) return nullptr;
    orvex::step(wc, [&] {
        if (m_result.m_mtiId != 0)
            element->SetAttribute(QStringLiteral("MTI"), rt::invariantNumber(m_result.m_mtiId));
    });
    orvex::step(wc, [&] {
        if (auto status = orvex::HostXmlValues::WriteStatus(owner, m_result.m_status, QString()))
            element->AppendChild(status);
    });
    orvex::step(wc, [&] {
        if (!m_result.m_comment.isEmpty())
            element->AddTextChild(QStringLiteral("Comment"), m_result.m_comment);
    });
    saveMeasurements(owner, element, wc);
    orvex::step(wc, [&] { saveLateStops(owner, element); });
    saveWaveforms(element, QStringLiteral("WaveformData"), false, w);
    if (m_result.m_family.averageBuffer) saveWaveforms(element, QStringLiteral("WaveformData1"), true, w);
    orvex::step(wc, [&] { saveSelectedSerials(owner, element); });
    return element;
}

void ResultStorage::saveMeasurements(const std::shared_ptr<orvex::IXmlDocument>& owner,
                                     const std::shared_ptr<orvex::IXmlElement>& element, const char* wc) {
    for (const StorePtr& store : m_result.m_stores) {
        if (!store) continue;
        for (const ResultFrame::MeasurementPtr& m : store->MeasurementColl())
            orvex::step(wc, [&] {
                if (auto child = m->Save(owner)) element->AppendChild(child);
            });
    }
}

// One waveform child per store that is present, in store order, so that Load hands each back to
// its own store: a buffer without samples writes an empty child in its place. Each is built when
// the document takes it (a document that is printed at once builds them one at a time as it
// prints them: their texts are the largest part of a long run's result).
void ResultStorage::saveWaveforms(const std::shared_ptr<orvex::IXmlElement>& element, const QString& tag,
                                  bool average, const QByteArray& w) {
    for (const StorePtr& store : m_result.m_stores) {
        if (!store) continue;
        std::shared_ptr<CDynamicArray> buffer = average ? store->AVGWaveData() : store->WaveData();
        element->AppendChildLater([w, buffer, tag, average](const std::shared_ptr<orvex::IXmlDocument>& doc) {
            std::shared_ptr<orvex::IXmlElement> child;
            orvex::step(w.constData(), [&] {
                std::shared_ptr<orvex::IXmlElement> made;
                if (buffer && buffer->Count() >= 1)
                    made = average ? buffer->SaveAnother(doc) : buffer->Save(doc);
                if (!made) made = doc->CreateElement(tag);
                child = made;
            });
            return child;
        });
    }
}

// The stops the run read late, one element each: the channel's store key, the rule, the
// second that met it and the one the run stopped the channel after; and a stop with an alarm
// after it, with that alarm and its second. A result without any is
// stored as it always was, and one read back without them has none.
void ResultStorage::saveLateStops(const std::shared_ptr<orvex::IXmlDocument>& owner,
                                  const std::shared_ptr<orvex::IXmlElement>& element) {
    for (const StorePtr& store : m_result.m_stores) {
        const bool alarmAfter = store && store->AlarmAfterEndRule() != StopSecond::None;
        if (!store || (!StopSecond::kept(*store) && !alarmAfter)) continue;
        const auto late = owner->CreateElement(QStringLiteral("LateStop"));
        if (!late) continue;
        late->SetAttribute(QStringLiteral("Channel"), store->ChannelKey());
        late->SetAttribute(QStringLiteral("Rule"), QString::number(store->StopMetRule()));
        late->SetAttribute(QStringLiteral("Second"), QString::number(store->StopMetSecond()));
        late->SetAttribute(QStringLiteral("StoppedAfter"), QString::number(store->StopReadSecond()));
        // An alarm that came after the channel's end, to be named so.
        if (alarmAfter) {
            late->SetAttribute(QStringLiteral("AlarmAfter"), QString::number(store->AlarmAfterEndRule()));
            late->SetAttribute(QStringLiteral("AlarmSecond"), QString::number(store->AlarmAfterEndSecond()));
        }
        element->AppendChild(late);
    }
}

void ResultStorage::loadLateStop(const std::shared_ptr<orvex::IXmlElement>& child) {
    const QString key = child->GetAttribute(QStringLiteral("Channel"));
    bool ruleOk = false, secondOk = false, afterOk = false;
    const int32_t rule = child->GetAttribute(QStringLiteral("Rule")).toInt(&ruleOk);
    const int32_t second = child->GetAttribute(QStringLiteral("Second")).toInt(&secondOk);
    const int32_t after = child->GetAttribute(QStringLiteral("StoppedAfter")).toInt(&afterOk);
    if (key.isEmpty() || !ruleOk || !secondOk || !afterOk) return;
    bool alarmOk = false, alarmSecondOk = false;
    const int32_t alarm = child->GetAttribute(QStringLiteral("AlarmAfter")).toInt(&alarmOk);
    const int32_t alarmSecond = child->GetAttribute(QStringLiteral("AlarmSecond")).toInt(&alarmSecondOk);
    for (const StorePtr& store : m_result.m_stores) {
        if (!store || store->ChannelKey() != key) continue;
        store->setStopMet(rule, second, after);
        if (alarmOk && alarmSecondOk) store->setAlarmAfterEnd(alarm, alarmSecond);
    }
}

void ResultStorage::saveSelectedSerials(const std::shared_ptr<orvex::IXmlDocument>& owner,
                                        const std::shared_ptr<orvex::IXmlElement>& element) {
    if (!owner->CreateElement(QStringLiteral("SelectedChSNs"))) orvex::raise(orvex::err::ObjectRequired);
    QString serials;
    const QStringList& selected = m_result.m_selectedChSNs;
    for (int i = 0; i < selected.size(); ++i) {
        const QString& sn = selected[i];
        if (sn.isEmpty() || sn == QLatin1String("0")) continue;
        serials += sn;
        if (i < 11) serials += QLatin1Char(',');
    }
    element->AddTextChild(QStringLiteral("SelectedChSNs"), serials);
}

// ------------------------------------------------------------------ load

void ResultStorage::load(const std::shared_ptr<orvex::IXmlElement>& element,
                         const std::shared_ptr<orvex::IProgressLog>& log, const char* wc) {
    if (!element) return;
    orvex::step(wc, [&] {
        if (element->TagName() != QLatin1String("ResultItem"))
            orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                                orvex::hosterr::BadResultTag,
                                                QString::fromLatin1(m_result.m_family.className), 8);
    });
    orvex::step(wc, [&] {
        const QString mti = element->GetAttribute(QStringLiteral("MTI"));
        if (!mti.isEmpty()) m_result.m_mtiId = storedWholeNumber(mti);
    });
    m_result.m_stores.assign(1, nullptr);
    StorePtr current;
    // Each waveform tag counts its own children: the k-th child goes to the k-th store.
    int32_t wave = 0;
    int32_t average = 0;
    const auto children = element->ChildNodes();
    const int count = children ? children->Count() : 0;
    for (int c = 0; c < count; ++c) {
        const auto child = children->Item(c);
        if (!child) continue;
        const QString tag = child->TagName();
        if (tag == QLatin1String("Status")) {
            orvex::step(wc, [&] {
                QString remark;
                orvex::HostXmlValues::ReadStatus(child, m_result.m_status, remark);
            });
        } else if (tag == QLatin1String("Comment")) {
            orvex::step(wc, [&] { m_result.m_comment = child->Text(); });
        } else if (tag == QLatin1String("Measurement")) {
            orvex::step(wc, [&] { loadMeasurement(child, log, current, wc); });
        } else if (tag == QLatin1String("LateStop")) {
            orvex::step(wc, [&] { loadLateStop(child); });
        } else if (tag == QLatin1String("WaveformData") ||
                   (m_result.m_family.averageBuffer && tag == QLatin1String("WaveformData1"))) {
            const bool isAverage = tag == QLatin1String("WaveformData1");
            int32_t& k = isAverage ? average : wave;
            ++k;
            loadWaveform(child, tag, isAverage, k, log, wc);
        }
    }
    restoreOverallErrors(wc);
    orvex::step(wc, [&] { AlarmStops::mendStored(m_result); });
}

void ResultStorage::loadMeasurement(const std::shared_ptr<orvex::IXmlElement>& child,
                                    const std::shared_ptr<orvex::IProgressLog>& log, StorePtr& current,
                                    const char* wc) {
    auto m = std::make_shared<CMeasurement>();
    m->Load(child, log);
    const QString key = m->Key();
    if (key.contains(kStoredChname, Qt::CaseSensitive)) openChannel(key, m->Description(), current, wc);
    if (!current) return;
    // A re-test of an earlier version left a bare 0 on a row with no value of its own (the PCA
    // "Bolus average" heading); it reads as the run left it.
    if (const ResultFrame::Row* row = m_result.rowOf(*current, key);
        row && !row->zeroAtRun && m->StoredValue().toString().trimmed() == QLatin1String("0"))
        m->setValue(orvex::Variant());
    current->AddMeasurement(m);
    if (m_result.m_family.handlesMeanFlow && key == QLatin1String("MEFR") && current->WaveData())
        current->WaveData()->UpdateOverallError(m->StoredValue().toSingle());
}

void ResultStorage::openChannel(const QString& key, const QString& caption, StorePtr& current,
                                const char* wc) {
    current = m_result.newStore(key, true);
    m_result.m_stores.push_back(current);
    const QString name = nameInKey(key, caption);
    current->setName(name);
    // The key is "CHNAME", the number and the name: the name comes off first, since it may begin
    // with digits.
    QString numberText = key;
    if (!name.isEmpty() && numberText.endsWith(name, Qt::CaseSensitive)) numberText.chop(name.size());
    numberText.remove(kStoredChname, Qt::CaseSensitive);
    orvex::step(wc, [&] { current->setOrgChnNumber(storedWholeNumber(numberText)); });
    const std::shared_ptr<ConfigFrame>& config = m_result.m_config;
    if (!config) return;
    orvex::step(wc, [&] {
        if (!config->ChannelSNResult())
            config->setChannelSNResult(std::make_shared<MUtils::TextCollection>());
        config->ChannelSNResult()->Add(name, QString::number(current->OrgChnNumber()));
    });
    orvex::step(wc, [&] { m_result.initBuffers(*current, m_result.setRateOfStore(*current)); });
}

void ResultStorage::loadWaveform(const std::shared_ptr<orvex::IXmlElement>& child, const QString& tag,
                                 bool average, int32_t k, const std::shared_ptr<orvex::IProgressLog>& log,
                                 const char* wc) {
    const StorePtr store = m_result.ChannelStoreData(k);
    // An empty child stands in for a store whose buffer held nothing.
    if (!store || !child->HasChildNodes()) return;
    orvex::step(wc, [&] {
        try {
            if (average) {
                if (store->AVGWaveData()) store->AVGWaveData()->LoadAnother(child, log);
            } else if (store->WaveData()) {
                store->WaveData()->Load(child, log);
            }
        } catch (const orvex::HostError& e) {
            // A waveform that was not read would be missing from every later save of the
            // document: the host is told, by channel, and does not take the document.
            if (log)
                log->Add(2, QString::fromLatin1(m_result.m_family.className),
                         QStringLiteral("channel %1 (%2): its waveform \"%3\" cannot be read: %4")
                             .arg(store->OrgChnNumber())
                             .arg(store->Name(), tag, e.parameters().value(0, e.description())));
            throw;
        }
    });
}

void ResultStorage::restoreOverallErrors(const char* at) {
    // The waveform does not store its overall error: the channel's own "OERR" row gives it back
    // against the set rate the waveform was loaded with, so that a reopened result's trumpet
    // curve shows the error its table shows. A result without such rows changes nothing.
    for (const StorePtr& store : m_result.m_stores) {
        if (!store || !store->WaveData()) continue;
        orvex::step(at, [&] {
            const auto& wave = store->WaveData();
            for (const ResultFrame::MeasurementPtr& m : store->MeasurementColl()) {
                if (!m->Key().startsWith(QLatin1String("OERR"), Qt::CaseSensitive)) continue;
                const double percent = MUtils::PercentTextToDouble(m->StoredValue().toString());
                wave->UpdateOverallError(rt::toSingle(wave->SetRate() * (1 + percent / 100)));
            }
        });
    }
}

} // namespace OrvexQuelo4
