#pragma once

#include "host/IMeasurement.h"
#include "host/IMeasurement2.h"
#include "host/ResultStatus.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Variant.h"
#include "plugin/foundation/MeasurementChanges.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace orvex {
class IReport;
}

// One measured quantity of one analyzer channel in a result, or the channel's header row
// ("CHNAME..."). Only the plug-in creates it; the host sees it as IMeasurement.
//
// Where the plug-in's own accessor and the host interface's member share a name but not a
// meaning, the host's keeps the name (IMeasurement::Value answers the mean value for the
// keys "ALPR", "ALTI", "BOLU" and "STPR"; IMeasurement::PresetValue is Empty without a preset)
// and the plug-in's is StoredValue / StoredPresetValue.
//
// The limit side (IMeasurement2): a limit applies when its key begins the measurement's key, so
// a limit keyed by a bare code ("MAVGFR") applies on every channel. The measurement also stores
// itself as the "Measurement" element and prints its own rows of the result table.
class CMeasurement : public orvex::IMeasurement, public orvex::IMeasurement2 {
public:
    enum ValueTypes : int32_t { VtNumber = 1, VtTime = 4, VtText = 5 };

    CMeasurement();
    ~CMeasurement() override;
    // A measurement is one row of one result: it is never copied.
    CMeasurement(const CMeasurement&) = delete;
    CMeasurement& operator=(const CMeasurement&) = delete;

    // Set once, right after creation.
    void Initialize(const QString& key, const QString& description, const QString& unit, int32_t valueType);

    const orvex::Variant& StoredValue() const { return m_value; }
    // Every setter makes the measurement the newest change (MeasurementChanges). A status set to
    // the one it has changes nothing, since a judgement sets every status it reaches; nor does a
    // value set to the one it has, of the same type: a PCA channel's bolus end sets the volume
    // of every bolus before it again.
    void setValue(const orvex::Variant& value) {
        if (m_value.type() == value.type() && m_value == value) return;
        m_value = value;
        changed();
    }
    const orvex::Variant& MaxValue() const { return m_maxValue; }
    void setMaxValue(const orvex::Variant& value) {
        m_maxValue = value;
        changed();
    }
    const orvex::Variant& MeanValue() const { return m_meanValue; }
    void setMeanValue(const orvex::Variant& value) {
        m_meanValue = value;
        changed();
    }
    void setStatus(int32_t status) {
        if (m_status == status) return;
        m_status = status;
        changed();
    }
    void setUnit(const QString& unit) {
        m_unit = unit;
        changed();
    }
    void setValueType(int32_t valueType) {
        m_valueType = valueType;
        changed();
    }
    float StoredPresetValue() const { return m_presetValue; }
    // Setting a preset marks the measurement as having one (a preset of 0 too).
    void setPresetValue(float preset) {
        m_presetValue = preset;
        m_hasPresetValue = true;
        changed();
    }
    bool HasPresetValue() const { return m_hasPresetValue; }
    // Clearing the flag keeps the stored preset, so setting it again brings the preset back.
    void setHasPresetValue(bool has) {
        m_hasPresetValue = has;
        changed();
    }
    void setValueFormat(const QString& format) {
        m_valueFormat = format;
        changed();
    }
    // The stamps of the measurement's newest change and of its making (MeasurementChanges).
    uint64_t ChangeStamp() const { return m_change.stamp; }
    uint64_t BornStamp() const { return m_change.born; }
    // What a judgement of its result last found of it, for the judgement alone: in which round of
    // judging (0: none), whether it failed, and whether it was left not judged for want of a
    // measurement (seconds the link lost), which leaves its result without a verdict.
    uint64_t JudgedRound() const { return m_judgedRound; }
    bool JudgedFailed() const { return m_judgedFailed; }
    bool JudgedUnmeasured() const { return m_judgedUnmeasured; }
    void setJudged(uint64_t round, bool failed, bool unmeasured = false) {
        m_judgedRound = round;
        m_judgedFailed = failed;
        m_judgedUnmeasured = unmeasured;
    }
    // The text of the row as stored: already translated, or the resource form; the results
    // append and remove the channel's alarm marks here.
    const QString& DescriptionText() const { return m_description; }
    void setDescriptionText(const QString& text);
    // Kept only for the host's status writer and reader.
    const QString& StatusText() const { return m_statusText; }
    void setStatusText(const QString& text) { m_statusText = text; }

    // 100 x (value - preset) / preset with the ratio rounded to four decimal places (halves to
    // even), in single precision; 0 without a preset or when the value is no number.
    float ErrorPct() const;

    // A number text in the system's form ("1 234,5" -> "1234.5"; no leading number -> "0");
    // an empty text or a time text (holding ":") is returned unchanged.
    static QString NormalizeNumberText(const QString& text);

    // IMeasurement
    QString Description() const override;
    QString Key() const override { return m_key; }
    QString LimitKey() const override { return m_key; }
    long Status() const override { return m_status; }
    QString Unit() const override { return m_unit; }
    orvex::Variant Value() const override;
    orvex::Variant PresetValue() const override;
    long ValueType() const override { return m_valueType; }
    // The format the value prints with: its own, with the places its judgement asked for.
    QString ValueFormat() const override { return orvex::rt::morePlaces(m_valueFormat, m_extraPlaces); }
    QString Flags() const override { return QString(); }
    QString ToolTipText() const override { return QString(); }
    void Load(const std::shared_ptr<orvex::IXmlElement>& element,
              const std::shared_ptr<orvex::IProgressLog>& log) override;
    // Writes the "Measurement" element (none when the document makes none). Turns the value into
    // its stored text and the value type into 5 in the measurement itself.
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& owner) override;

    // IMeasurement2. Format flags: 1 calculate the limit at the preset, 2 a formatted text
    // instead of a number, 4 a blank and the unit after the text.
    orvex::Variant GetLimitValue(const std::shared_ptr<orvex::IStandard>& standard, int side,
                                 int formatFlags) override;
    orvex::Variant GetResultValue(int formatFlags) override;
    bool SupportsLimit(int side) override;
    float CalculateLimitValue(const std::shared_ptr<orvex::ILimit>& limit, int side) override;
    long ValidateLimits(const std::shared_ptr<orvex::IStandard>& standard) override;
    // The decimal places past its format that the value needs against the standard's limits
    // (see CheckLimVal); the judgement sets them with setExtraPlaces, and every text of the
    // value and of its limits (ValueFormat) prints with them.
    int ExtraPlacesFor(const orvex::IStandard& standard) const;
    // The values the standard's limits on this row pass, as ValidateLimits compares them: from
    // `low` to `high` (each within single precision), a side no limit sets left open.
    struct PassBand {
        std::optional<float> low;
        std::optional<float> high;
    };
    PassBand PassBandOf(const orvex::IStandard& standard) const;
    void setExtraPlaces(int places) {
        if (m_extraPlaces == places) return;
        m_extraPlaces = places;
        changed();
    }

    // The rows of this measurement for the channel's result table, with the limits of the report's
    // standards (MUtils::maStandards) when the report asks for limit columns; an empty text when
    // the measurement is not to be printed. A `valueInstead` that is not empty stands in the value
    // cell, without the unit (a value that is no measurement: "no reading").
    QString CreateReportBody(const std::shared_ptr<orvex::IReport>& report,
                             const QString& valueInstead = QString());

private:
    // The description without the indent Load put in front of it: the text as the run had it.
    QString unindentedDescription() const;
    // Whether the measurement takes a limit on that side (SupportsLimit).
    bool takesSide(int side) const;
    // The verdict of one limit: 2 when the value lies outside it, else 0 (a value equal to a
    // limit passes), compared with the limit as it was set; and how many decimal places more
    // than its format the row needs so that its limits print as set (placesToShow) and a value
    // outside the limit does not print equal to it (placesToTell).
    struct LimitCheck {
        long verdict = 0;
        int extraPlaces = 0;
    };
    LimitCheck CheckLimVal(const orvex::ILimit& limit) const;
    // The limit's high and low as the row is judged against them: a calculated limit from the
    // row's preset, else the limit's own values.
    std::pair<float, float> highAndLow(const orvex::ILimit& limit) const;
    // The places past the row's format that tell `value` from `limit` in print; 0 where the
    // format already does, or where the row prints no decimal number (a time, the bolus
    // duration, no format).
    int placesToTell(float value, float limit) const;
    // The places past the row's format that print `limit` as it was set (0.095 at "# ##0.00"
    // takes one), three at most; 0 where the row prints no decimal number.
    int placesToShow(float limit) const;
    // Whether the row prints a decimal number: a format that is no time, not the bolus duration.
    bool printsDecimalNumber() const;
    // The strictest value of that side among the standard's limits that apply: the smallest high
    // or the largest low; `found` tells whether any took part.
    void FindStrictestLimit(int side, const orvex::IStandard& standard, bool calculate, bool& found,
                            float& value);
    QString ValToString(const orvex::Variant& value) const;
    void changed() { MeasurementChanges::Changed(m_change); }

    QString m_key;
    QString m_description;
    orvex::Variant m_value;
    orvex::Variant m_maxValue;
    orvex::Variant m_meanValue;
    int32_t m_valueType = 0;
    int32_t m_status = orvex::resultstatus::kNotJudged;
    QString m_unit;
    QString m_statusText;
    float m_presetValue = 0;
    QString m_valueFormat;
    bool m_hasPresetValue = false;
    // Load indents a measurement row's description by six blanks for the views; Save takes them
    // off again, so a saved and reloaded description does not grow by six blanks every time.
    bool m_loadIndented = false;
    MeasurementChanges::Entry m_change;
    uint64_t m_judgedRound = 0;
    bool m_judgedFailed = false;
    bool m_judgedUnmeasured = false;
    int m_extraPlaces = 0;
};
