/*
 * Holds limit standards, moves them to and from XML, and judges measurements against them. Load
 * builds Standard and Limit objects from nested elements, noting in the log what it skips, and
 * Save writes the same attributes back. FindFailed goes through the held standards, lets a
 * measurement judge itself where it can and otherwise calls judge, and gathers the failures in a
 * new collection. Throughout, side 0 is the high limit and side 1 the low one.
 */
#include "host/Standards.h"

#include "host/HostError.h"
#include "host/ICalculatedLimit.h"
#include "host/IMeasurement.h"
#include "host/IMeasurement2.h"
#include "host/IProgressLog.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/Limit.h"
#include "host/Standard.h"
#include "platform/automation/Runtime.h"

#include <cmath>

namespace orvex {

namespace {
const QString kStandardsSource = QStringLiteral("Standards");

// The log is optional; without one the note is dropped.
void noteStandards(const std::shared_ptr<IProgressLog>& log, int severity, const QString& text) {
    if (log)
        log->Add(severity, kStandardsSource, text);
}

// Each child of the element that has the tag, in order; any other child is noted and skipped.
template <class Visit>
void forEachChildTagged(const std::shared_ptr<IXmlElement>& element, const QString& tag,
                        const std::shared_ptr<IProgressLog>& log, Visit visit) {
    auto children = element->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        auto child = children->Item(i);
        if (child->TagName() == tag)
            visit(child);
        else
            noteStandards(log, 1, QStringLiteral("Unknown element \"%1\" skipped").arg(child->TagName()));
    }
}

// A stored side: absent means not in use; a text that is no number is reported and skipped.
bool readSide(const std::shared_ptr<IXmlElement>& e, const QString& name, float& value, QString& problem) {
    const QString text = e->GetAttribute(name);
    if (text.isEmpty())
        return false;
    if (!rt::isNumeric(text)) {
        problem = QStringLiteral("%1 \"%2\" is not a number").arg(name, text);
        return false;
    }
    value = rt::toSingle(rt::parseNumber(text));
    return true;
}

// Seconds of "h:mm:ss" / "mm:ss", or the leading number of the text.
double measuredNumber(const QString& text) {
    if (!text.contains(QLatin1Char(':')))
        return rt::leadingNumber(text);
    double seconds = 0;
    // Each part shifts the sum so far by 60, so "1:02:03" goes 1, 62, 3723, and "02:30" gives 150.
    for (const QString& part : text.split(QLatin1Char(':')))
        seconds = seconds * 60 + rt::leadingNumber(part);
    return text.trimmed().startsWith(QLatin1Char('-')) ? -std::abs(seconds) : seconds;
}
} // namespace

// The kind is ignored. An empty completeName matches on alphaName alone, and the first match in
// list order wins.
std::shared_ptr<IStandard> Standards::Find(int, const QString& alphaName, const QString& completeName) const {
    for (const auto& s : m_items)
        if (s->AlphaName() == alphaName && (completeName.isEmpty() || s->CompleteName() == completeName))
            return s;
    return nullptr;
}

std::shared_ptr<IStandards> Standards::Clone() const {
    auto copy = std::make_shared<Standards>();
    // The standards are cloned, not shared, while the owner below is the same element, held
    // weakly.
    for (const auto& s : m_items)
        copy->Add(s->Clone());
    copy->m_owner = m_owner;
    return copy;
}

void Standards::Add(const std::shared_ptr<IStandard>& standard) {
    if (standard)
        m_items.push_back(standard);
}

void Standards::Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) {
    // Cleared before the null check, so loading from a null element leaves the collection empty.
    m_items.clear();
    if (!element)
        return;
    forEachChildTagged(element, QStringLiteral("Standard"), log, [&](const std::shared_ptr<IXmlElement>& se) {
        auto standard = std::make_shared<Standard>();
        const QString kindText = se->GetAttribute(QStringLiteral("Kind"));
        // A Kind that is missing or not a number becomes 1, the same default Standard starts with.
        standard->Initialize(se->GetAttribute(QStringLiteral("AlphaName")), se->GetAttribute(QStringLiteral("CompleteName")),
                             rt::isNumeric(kindText) ? static_cast<int>(rt::toLong(rt::parseNumber(kindText))) : 1);
        forEachChildTagged(se, QStringLiteral("Limit"), log, [&](const std::shared_ptr<IXmlElement>& le) {
            auto limit = std::make_shared<Limit>();
            limit->Initialize(le->GetAttribute(QStringLiteral("Key")), le->GetAttribute(QStringLiteral("Unit")),
                              le->GetAttribute(QStringLiteral("Description")), le->GetAttribute(QStringLiteral("Remark")));
            QString problem;
            // Shared by both sides; it is read only after readSide returned true, so a High value
            // cannot leak into Low.
            float v = 0;
            if (readSide(le, QStringLiteral("High"), v, problem))
                limit->SetValue(0, v);
            if (readSide(le, QStringLiteral("Low"), v, problem))
                limit->SetValue(1, v);
            const QString expression = le->GetAttribute(QStringLiteral("Expression"));
            // An expression the limit refuses with HostError costs only this limit; other
            // exceptions leave Load.
            try {
                limit->SetExpression(0, expression);
            } catch (const HostError&) {
                problem = QStringLiteral("Expression \"%1\" cannot be read").arg(expression);
            }
            // Checked after both sides and the expression. Each failure overwrites problem, so the
            // log names the last one found.
            if (!problem.isEmpty()) {
                noteStandards(log, 2, QStringLiteral("Limit \"%1\" of \"%2\" skipped: %3")
                                 .arg(limit->Key(), standard->AlphaName(), problem));
                // Leaves only the lambda for this limit; the standard still loads with its other
                // limits.
                return;
            }
            standard->AddLimit(limit);
        });
        m_items.push_back(standard);
    });
}

std::shared_ptr<IXmlElement> Standards::Save(const std::shared_ptr<IXmlDocument>& owner) const {
    // Null is also the result when there is no document to create elements with.
    if (!owner)
        return nullptr;
    auto root = owner->CreateElement(QStringLiteral("Standards"));
    if (!root)
        return nullptr;
    for (const auto& s : m_items) {
        auto se = owner->CreateElement(QStringLiteral("Standard"));
        se->SetAttribute(QStringLiteral("AlphaName"), s->AlphaName());
        se->SetAttribute(QStringLiteral("CompleteName"), s->CompleteName());
        // The kind is not read through IStandard, so another implementation is written with Kind
        // 1.
        const auto* concrete = dynamic_cast<const Standard*>(s.get());
        se->SetAttribute(QStringLiteral("Kind"), QString::number(concrete ? concrete->kind() : 1));
        for (const auto& limit : s->Limits()) {
            auto le = owner->CreateElement(QStringLiteral("Limit"));
            le->SetAttribute(QStringLiteral("Key"), limit->Key());
            le->SetAttribute(QStringLiteral("Unit"), limit->Unit());
            le->SetAttribute(QStringLiteral("Expression"), limit->Expression(0));
            // Description and remark are read from the concrete Limit; other limit types are saved
            // without them.
            if (const auto* l = dynamic_cast<const Limit*>(limit.get())) {
                if (!l->description().isEmpty())
                    le->SetAttribute(QStringLiteral("Description"), l->description());
                if (!l->remark().isEmpty())
                    le->SetAttribute(QStringLiteral("Remark"), l->remark());
            }
            // The attribute is left out for an unused side, which readSide takes as not in use
            // when loading.
            if (limit->HasValue(0))
                le->SetAttribute(QStringLiteral("High"), rt::singleText(limit->Value(0)));
            if (limit->HasValue(1))
                le->SetAttribute(QStringLiteral("Low"), rt::singleText(limit->Value(1)));
            se->AppendChild(le);
        }
        root->AppendChild(se);
    }
    return root;
}

// Returns 2 at the first failing side and 0 otherwise, so a standard with no limit for this key
// also gives 0.
long Standards::judge(const IMeasurement& measurement, const IStandard& standard) {
    const QString key = measurement.LimitKey();
    const double value = measuredNumber(measurement.Value().toString());
    const Variant presetValue = measurement.PresetValue();
    // An empty preset counts as 0 when a calculated limit works out its sides.
    const float preset = presetValue.isEmpty() ? 0.0f : presetValue.toSingle();
    for (const auto& limit : standard.Limits()) {
        // A prefix match: a limit with key "MAVGFR" also applies to a measurement key "MAVGFR2".
        if (!key.startsWith(limit->Key()))
            continue;
        const auto calculated = std::dynamic_pointer_cast<ICalculatedLimit>(limit);
        // A calculated limit derives the side from the preset; any other limit gives its stored
        // value.
        auto side = [&](int s) { return calculated ? calculated->Calculate(preset, s) : limit->Value(s); };
        // The bounds themselves pass: with a plain High of 25, a value of 25 is accepted and 26
        // returns 2.
        if (limit->HasValue(0) && side(0) < value)
            return 2;
        if (limit->HasValue(1) && side(1) > value)
            return 2;
    }
    return 0;
}

std::shared_ptr<IStandards> Standards::FindFailed(const std::shared_ptr<IMeasurement>& measurement,
                                                  const std::shared_ptr<IStandards>& selected) const {
    if (!measurement)
        return nullptr;
    auto failed = std::make_shared<Standards>();
    // A measurement that implements IMeasurement2 gives its own verdict, and judge is not used for
    // it.
    const auto self = std::dynamic_pointer_cast<IMeasurement2>(measurement);
    for (const auto& standard : m_items) {
        // Without a selection every held standard is judged. With one, a standard counts only if
        // the selection finds it by its names.
        if (selected && !selected->Find(0, standard->AlphaName(), standard->CompleteName()))
            continue;
        const long verdict = self ? self->ValidateLimits(standard) : judge(*measurement, *standard);
        // Only verdict 2 counts as failed. The result shares the standard objects with this
        // collection.
        if (verdict == 2)
            failed->Add(standard);
    }
    // No failure is reported as null, not as an empty collection, so callers must test the
    // pointer.
    return failed->Count() ? failed : nullptr;
}

} // namespace orvex
