/*
 * Keeps a named list of time spans as text and turns it into the window lengths of a trumpet
 * curve. A text is first judged by checkSpans, by clock or number rules depending on the unit, and
 * only expanded into numbers by expandSpans when TimeSpansArray asks. Typed and registry texts go
 * through Parse, which stores only what passes; Load stores the text from XML regardless and
 * records the verdict in m_status. The unit must be set before the text is checked, since it
 * selects the rules.
 */
#include "graph/data/CTrumpetCurveSetting.h"

#include "host/HostErrorService.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/registry/RegistryKey.h"

#include <algorithm>
#include <cmath>

namespace rt = orvex::rt;

namespace {

QString withoutBlanks(const QString& text) {
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

bool onlyCharacters(const QString& text, const QString& allowed) {
    // An empty text passes, so callers must deal with it separately, as checkSpans does.
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return allowed.contains(c); });
}

} // namespace

void CTrumpetCurveSetting::setName(const QString& name) {
    // A locked setting ignores the change without an error. Only the three setters look at the
    // lock; Parse, CopyFrom and the loading methods do not.
    if (!m_locked) m_name = name;
}

void CTrumpetCurveSetting::setDescription(const QString& description) {
    if (!m_locked) m_description = description;
}

void CTrumpetCurveSetting::setUnit(ETCTimeUnit unit) {
    // The stored spans are not checked again here: m_status still tells the result under the old
    // unit until the next Parse or load.
    if (!m_locked) m_unit = unit;
}

EParseStatus CTrumpetCurveSetting::Parse(const QString& sSpans) {
    EParseStatus status = epsSuccess;
    try {
        const QString text = withoutBlanks(sSpans);
        status = text.isEmpty() ? epsNoString : checkSpans(m_unit, text, SpanUse::Windows);
        if (status == epsSuccess) m_spans = text;
    } catch (...) {
        // Whatever went wrong, the text was not accepted.
        status = epsSyntaxError;
    }
    // Set for a refused text too. m_spans then still holds the last accepted text, so the status
    // describes the latest attempt and not necessarily the stored spans.
    m_status = status;
    return status;
}

EParseStatus CTrumpetCurveSetting::checkSpans(ETCTimeUnit unit, const QString& text, SpanUse use) {
    if (text.isEmpty()) return epsNoString;
    return unit == etu_HHMM ? parseClockSpans(text, use) : parseNumberSpans(text);
}

EParseStatus CTrumpetCurveSetting::parseNumberSpans(const QString& text) {
    if (!onlyCharacters(text, QStringLiteral("0123456789,-"))) return epsInvalidChar;
    EParseStatus status = epsSuccess;
    // A double, like the ends themselves, so a long row of digits cannot overflow an integer
    // before it is compared with the limits.
    double windows = 0;
    for (const QString& item : rt::split(text, QStringLiteral(","))) {
        // An item must start with a span of at least 1: "", "0" and "-5" (a range from 0) fail.
        const double first = rt::leadingNumber(item);
        if (first < 1) return epsSyntaxError;
        if (item.contains(QLatin1Char('-'))) {
            const QStringList parts = rt::split(item, QStringLiteral("-"));
            if (parts.size() != 2) {
                // The loop goes on after this error and the ones below, so a later faulty item can
                // replace the status; only a first value below 1 ends the check at once.
                status = epsSyntaxError;
                continue;
            }
            const double low = rt::leadingNumber(parts[0]);
            const double high = rt::leadingNumber(parts[1]);
            // The range must rise: "5-5" and "9-3" are both illegal.
            if (!(high > low) || high > MaxSpanValue) {
                status = epsIllegalRange;
                continue;
            }
            // Both ends count, so "3-7" stands for 5 windows.
            windows += high - low + 1;
        } else {
            if (first > MaxSpanValue) {
                status = epsIllegalRange;
                continue;
            }
            windows += 1;
        }
    }
    // The limit applies to the windows a text expands to, not to its items, and is tested only
    // when no item has failed, so that an earlier error is not overwritten.
    if (status == epsSuccess && windows > MaxWindows) status = epsIllegalRange;
    return status;
}

EParseStatus CTrumpetCurveSetting::parseClockSpans(const QString& text, SpanUse use) {
    if (!onlyCharacters(text, QStringLiteral("0123456789,:"))) return epsInvalidChar;
    EParseStatus status = epsSuccess;
    const QStringList items = rt::split(text, QStringLiteral(","));
    for (const QString& item : items) {
        const QStringList parts = rt::split(item, QStringLiteral(":"));
        if (parts.size() != 2) {
            status = epsSyntaxError;
            continue;
        }
        // No continue here: the time is still checked, and "1:75" therefore ends as epsInvalidTime
        // instead of epsSyntaxError.
        if (parts[0].size() != 2 || parts[1].size() != 2) status = epsSyntaxError;
        const double hours = rt::leadingNumber(parts[0]);
        const double minutes = rt::leadingNumber(parts[1]);
        // Hours have no upper bound of 23, since these are durations: "25:00" is valid and means
        // 1500 minutes.
        if (minutes > 59 || minutes < 0 || hours < 0)
            status = epsInvalidTime;
        else if (use == SpanUse::Windows && hours * 60 + minutes < 1)
            status = epsInvalidTime; // "00:00" is no window length
    }
    // A clock text cannot contain a dash, so each item is one window and counting items is enough.
    if (status == epsSuccess && items.size() > MaxWindows) status = epsIllegalRange;
    return status;
}

// Clock texts become minutes: "01:30" gives 1 * 60 + 30 = 90, and a text without a colon counts as
// hours, so "2" gives 120. In the other units the number is rounded to a whole one.
double CTrumpetCurveSetting::spanValue(ETCTimeUnit unit, const QString& text) {
    if (unit == etu_HHMM) {
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon < 0) return rt::leadingNumber(text) * 60;
        return rt::leadingNumber(text.left(colon)) * 60 + rt::leadingNumber(text.mid(colon + 1));
    }
    return rt::roundHalfEven(rt::leadingNumber(text));
}

// Does not validate; it limits. Values outside the bounds are dropped and the list stops at the
// maximum, so a text that failed the check still gives a list of bounded size. "1,5-7" gives 1, 5,
// 6, 7. For a range end 0 is allowed and only the first value is taken.
std::vector<int32_t> CTrumpetCurveSetting::expandSpans(ETCTimeUnit unit, const QString& text, SpanUse use) {
    std::vector<int32_t> spans;
    const double lowest = use == SpanUse::RangeEnd ? 0 : 1;
    const size_t most = use == SpanUse::RangeEnd ? size_t(1) : size_t(MaxWindows);
    auto append = [&](double from, double to) {
        // Clip before walking, so that "1-2000000000" costs no more than the list it gives.
        from = std::max(from, lowest);
        to = std::min(to, double(MaxSpanValue));
        for (double v = from; v <= to && spans.size() < most; v += 1)
            spans.push_back(static_cast<int32_t>(v));
    };
    for (const QString& item : rt::split(text, QStringLiteral(","))) {
        if (spans.size() >= most) break;
        const int dash = item.indexOf(QLatin1Char('-'));
        if (dash >= 0) {
            const QStringList parts = item.split(QLatin1Char('-'));
            // The item contains a dash, so there are at least two parts. Rounding the low end up
            // and the high end down keeps the values inside the range.
            append(std::ceil(spanValue(unit, parts[0])), std::floor(spanValue(unit, parts[1])));
        } else {
            const double v = spanValue(unit, item);
            // A value that is not whole is left out, not rounded.
            if (v == std::floor(v)) append(v, v);
        }
    }
    return spans;
}

std::vector<int32_t> CTrumpetCurveSetting::TimeSpansArray() const {
    try {
        return expandSpans(m_unit, m_spans, SpanUse::Windows);
    } catch (...) {
        // With an empty list CTrumpetCurve::SetupWindows creates no windows, so a failure here
        // gives an empty curve and not an error.
        return {};
    }
}

// The lock is not copied: the target keeps its own, and a Clone starts with that of a new object.
void CTrumpetCurveSetting::CopyFrom(const CTrumpetCurveSetting& source) {
    m_name = source.m_name;
    m_description = source.m_description;
    m_unit = source.m_unit;
    m_spans = source.TimeSpansString();
    m_status = source.m_status;
    m_key = source.m_key;
}

std::shared_ptr<CTrumpetCurveSetting> CTrumpetCurveSetting::Clone() const {
    auto copy = std::make_shared<CTrumpetCurveSetting>();
    copy->CopyFrom(*this);
    return copy;
}

bool CTrumpetCurveSetting::RegLoad(const orvex::RegistryKey* crkIn) {
    try {
        if (crkIn) {
            m_description = crkIn->GetValue(QStringLiteral("Description")).toString();
            m_name = crkIn->GetValue(QStringLiteral("Name")).toString();
            m_unit = static_cast<ETCTimeUnit>(crkIn->GetValue(QStringLiteral("TimeUnit")).toLong());
            m_spans = crkIn->GetValue(QStringLiteral("TimeSpans")).toString();
        }
        // Without a key the present spans are simply checked again. The fields are assigned before
        // this check, so a result of false does not mean the old name, unit and text are still
        // there. On success Parse stores the text without its blanks.
        return Parse(m_spans) == epsSuccess;
    } catch (...) {
        return false;
    }
}

// Writes the same four values that RegLoad reads. The status is not stored, because RegLoad works
// it out again from the text.
void CTrumpetCurveSetting::RegSave(orvex::RegistryRoot root, const QString& sRegKey) const {
    orvex::RegistryKey key;
    key.CreateKey(root, sRegKey);
    key.OpenKey(root, sRegKey);
    key.SetValue(QStringLiteral("Description"), m_description);
    key.SetValue(QStringLiteral("Name"), m_name);
    key.SetValue(QStringLiteral("TimeUnit"), static_cast<int>(m_unit));
    key.SetValue(QStringLiteral("TimeSpans"), m_spans);
}

void CTrumpetCurveSetting::Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn,
                                const std::shared_ptr<orvex::IProgressLog>& iprLog) {
    Q_UNUSED(iprLog);
    if (!ixeIn) return;
    // Every step that fails is skipped and the next one runs; a wrong tag is reported and the
    // children are read all the same.
    try {
        // The error raised here is caught just below, so a wrong tag does not reach the caller.
        if (ixeIn->TagName() != QLatin1String("TCSettings"))
            orvex::HostErrorService::RaiseError(QStringLiteral("Quelo4"), GraphErrors::TCSettingsWrongTag,
                                                QStringLiteral("CTrumpetCurveSetting"), 4);
    } catch (...) {
    }
    // A child that is not found, or whose text cannot be converted, leaves its field with the
    // value it had before Load.
    auto readChild = [&](const char* tag, auto&& apply) {
        try {
            if (std::shared_ptr<orvex::IXmlElement> child = ixeIn->FindChild(QLatin1String(tag)))
                apply(child->Text());
        } catch (...) {
        }
    };
    readChild("Name", [&](const QString& text) { m_name = text; });
    readChild("Description", [&](const QString& text) { m_description = text; });
    readChild("Unit", [&](const QString& text) {
        m_unit = static_cast<ETCTimeUnit>(rt::toLong(rt::leadingNumber(text)));
    });
    readChild("TimeSpans", [&](const QString& text) { m_spans = text; });
    // A stored text is held to the same rules as a typed one.
    try {
        // Runs after the unit has been read, as the check depends on it. Unlike Parse, a failed
        // check does not bring back the former text; the caller has to look at the status.
        m_status = checkSpans(m_unit, withoutBlanks(m_spans), SpanUse::Windows);
    } catch (...) {
        m_status = epsSyntaxError;
    }
}

std::shared_ptr<orvex::IXmlElement>
CTrumpetCurveSetting::Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) const {
    const QString source = QStringLiteral("CTrumpetCurveSetting");
    try {
        std::shared_ptr<orvex::IXmlElement> element =
            ixdOwner ? ixdOwner->CreateElement(QStringLiteral("TCSettings")) : nullptr;
        // Raised inside the try, so a missing document is handled by the catch blocks below.
        if (!element) orvex::raise(orvex::err::ObjectRequired);
        element->AddTextChild(QStringLiteral("Name"), m_name);
        element->AddTextChild(QStringLiteral("Description"), m_description);
        element->AddTextChild(QStringLiteral("Unit"), rt::invariantNumber(m_unit));
        element->AddTextChild(QStringLiteral("TimeSpans"), m_spans);
        return element;
    } catch (const orvex::HostError& e) {
        if (e.code() == GraphErrors::TCSettingsNotCreated || e.code() == 0x8004A6A7u)
            orvex::HostErrorService::RaiseError(QStringLiteral("Quelo4"), GraphErrors::TCSettingsNotCreated,
                                                source, 3);
        orvex::HostErrorService::ReportError(std::current_exception(), source);
    } catch (...) {
        orvex::HostErrorService::ReportError(std::current_exception(), source);
    }
    // Reached only after a failure. A partly filled element is dropped, and the caller must test
    // for null before appending the result.
    return nullptr;
}
