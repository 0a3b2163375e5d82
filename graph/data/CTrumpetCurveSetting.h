#pragma once

#include "graph/data/GraphTypes.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvex {
class IProgressLog;
class IXmlDocument;
class IXmlElement;
class RegistryKey;
enum class RegistryRoot;
} // namespace orvex

// A named list of trumpet-curve observation-window lengths in one time unit, written by the
// user as a short text ("2,5,10,15-20" in minutes, "00:30,01:00" in hours and minutes).
class CTrumpetCurveSetting : public QObject {
    Q_OBJECT

public:
    // Where the machine-wide presets live, one subkey per preset.
    static constexpr const char* PresetsKey = "Software\\Brenk\\Orvex\\Quelo4\\TrumpetCurveSettings";

    // Limits on what a span text may ask for. A span is at least 1 (a window of length 0 has no
    // mean) and at most MaxSpanValue units; a text expands into at most MaxWindows windows.
    // Texts read from documents or the registry are held to the same limits when expanded.
    static constexpr int32_t MaxSpanValue = 999999;
    static constexpr int32_t MaxWindows = 1000;

    CTrumpetCurveSetting() = default;

    bool Locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    QString Key() const { return m_key; }
    EParseStatus Status() const { return m_status; }

    // The three lets do nothing while the setting is locked.
    QString Name() const { return m_name; }
    void setName(const QString& name);
    QString Description() const { return m_description; }
    void setDescription(const QString& description);
    ETCTimeUnit Unit() const { return m_unit; }
    void setUnit(ETCTimeUnit unit);

    // TimeSpans(esfString): the span text.
    QString TimeSpansString() const { return m_spans; }
    // TimeSpans(esfArray): the spans expanded into numbers ("10-12" gives 10, 11, 12), minutes
    // for etu_Minutes and etu_HHMM, sample counts for etu_dT, in the order written. Spans
    // outside 1..MaxSpanValue are left out and the list ends after MaxWindows numbers, so a
    // text that Parse would reject still gives a bounded list.
    std::vector<int32_t> TimeSpansArray() const;

    // "TCSettings" with the children Name, Description, Unit and TimeSpans. Load reads what is
    // there, whatever Locked says, and checks the span text it read (Status); a rejected text
    // is kept as stored and expands only as far as TimeSpansArray allows.
    void Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn,
              const std::shared_ptr<orvex::IProgressLog>& iprLog);
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) const;

    std::shared_ptr<CTrumpetCurveSetting> Clone() const;
    void Initialize(const QString& sKey) { m_key = sKey; }

    // Reads Description, Name, TimeUnit and TimeSpans from an opened key (none: only checks the
    // current text); true when the span text passes Parse. A rejected text stays as read.
    bool RegLoad(const orvex::RegistryKey* crkIn);
    // Creates the key under the root and writes the four values.
    void RegSave(orvex::RegistryRoot root, const QString& sRegKey) const;

    // Checks a span text (blanks removed); on success it becomes the span text.
    EParseStatus Parse(const QString& sSpans);

    // Copies everything but Locked, bypassing Locked.
    void CopyFrom(const CTrumpetCurveSetting& source);

    // What a text is checked and expanded for: a list of window spans, or one end of an
    // evaluation range, where "00:00" (the start of the run) is a valid time.
    enum class SpanUse { Windows, RangeEnd };
    // The check of Parse on a blank-free text.
    static EParseStatus checkSpans(ETCTimeUnit unit, const QString& text, SpanUse use);
    // The expansion of TimeSpansArray for any text.
    static std::vector<int32_t> expandSpans(ETCTimeUnit unit, const QString& text, SpanUse use);

private:
    static EParseStatus parseNumberSpans(const QString& text);
    static EParseStatus parseClockSpans(const QString& text, SpanUse use);
    static double spanValue(ETCTimeUnit unit, const QString& text);

    QString m_name;
    QString m_description;
    ETCTimeUnit m_unit = etu_dT;
    QString m_spans;
    EParseStatus m_status = epsSuccess;
    QString m_key;
    bool m_locked = false;
};
