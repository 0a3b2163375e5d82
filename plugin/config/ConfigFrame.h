#pragma once

#include "host/IChannelRows.h"
#include "host/IConfigData.h"
#include "plugin/foundation/MUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CTrumpetCurveSetting;
class FDialogWrapper;

namespace orvex {
class ITestGuideSettings;
class IXmlElement;
} // namespace orvex

namespace OrvexQuelo4 {

// The per-channel settings rows of a configuration. Read-only through the pointer: a clone
// shares its source's rows, so every writer (the editor page, Load) sets a new collection
// instead of changing the one it got, and a later edit of one configuration never reaches the
// other.
using GridRows = orvex::Collection<QString>;
using GridRowsPtr = std::shared_ptr<const GridRows>;

// What the configurations of the four test types share: the members of a run, the settings
// rows, the registry defaults, the editor page, the steps of storing and the configuration
// table of the report. Each test type's class adds its own members and puts the shared steps in
// its own order.
class ConfigFrame : public virtual orvex::IConfigData,
                    public virtual orvex::IChannelRows,
                    public std::enable_shared_from_this<ConfigFrame> {
public:
    // Where the preferences keep the settings the configurations start from.
    static constexpr const char* SettingsKey = "Software\\Brenk\\Orvex\\Quelo4\\Settings";
    // The most channel rows a configuration holds: as many as the editor pages offer.
    static constexpr int32_t kMaxChannelRows = 32767;

    ~ConfigFrame() override;

    // ------------------------------------------------------------ settings
    int32_t ChannelSelect() const { return m_channelSelect; }
    void setChannelSelect(int32_t v) { m_channelSelect = v; }
    GridRowsPtr GridDetails() const { return m_gridDetails; }
    void setGridDetails(GridRowsPtr rows) { m_gridDetails = std::move(rows); }
    // Clamped to 30 ... 359999 seconds.
    int32_t TestTime() const { return m_testTime; }
    void setTestTime(int32_t v);
    // Clamped to 1 ... 999 seconds.
    int32_t InterrogationTime() const { return m_interrogationTime; }
    void setInterrogationTime(int32_t v);
    // 1 mmHg, 2 kPa, 3 psi; stored unchanged.
    int32_t PressureUnit() const { return m_pressureUnit; }
    void setPressureUnit(int32_t v) { m_pressureUnit = v; }
    int32_t TimeReachedHour() const { return m_timeReachedHour; }
    void setTimeReachedHour(int32_t v) { m_timeReachedHour = v; }
    int32_t TimeReachedMins() const { return m_timeReachedMins; }
    void setTimeReachedMins(int32_t v) { m_timeReachedMins = v; }
    int32_t TimeReachedChecked() const { return m_timeReachedChecked; }
    void setTimeReachedChecked(int32_t v) { m_timeReachedChecked = v; }
    bool AutoStart() const { return m_autoStart; }
    void setAutoStart(bool v) { m_autoStart = v; }
    bool AutoAdvance() const { return m_autoAdvance; }
    void setAutoAdvance(bool v) { m_autoAdvance = v; }
    int32_t AllowFewerch() const { return m_allowFewerch; }
    void setAllowFewerch(int32_t v) { m_allowFewerch = v; }
    std::shared_ptr<CTrumpetCurveSetting> TrumpetCurveSetting() const { return m_trumpetCurve; }
    void setTrumpetCurveSetting(std::shared_ptr<CTrumpetCurveSetting> v) { m_trumpetCurve = std::move(v); }
    std::shared_ptr<orvex::ITestGuideSettings> TestGuideConfig() const { return m_testGuideConfig; }

    // ------------------------------------------------------------ run members
    QString ReturnChannelSNs() const { return m_returnChannelSNs; }
    void setReturnChannelSNs(const QString& v) { m_returnChannelSNs = v; }
    QString ChannelSerNum() const { return m_channelSerNum; }
    void setChannelSerNum(const QString& v) { m_channelSerNum = v; }
    MUtils::TextCollectionPtr ChannelSNResult() const { return m_channelSNResult; }
    void setChannelSNResult(MUtils::TextCollectionPtr v) { m_channelSNResult = std::move(v); }
    // The test element's "set the run's labels": the same as the ChannelSNResult setter.
    void ReturnSNFinal(MUtils::TextCollectionPtr v) { m_channelSNResult = std::move(v); }
    MUtils::TextCollectionPtr TGCollection() const { return m_tgCollection; }
    void setTGCollection(MUtils::TextCollectionPtr v) { m_tgCollection = std::move(v); }
    bool LoopBack() const { return m_loopBack; }
    void setLoopBack(bool v) { m_loopBack = v; }
    bool RegistryRead() const { return m_registryRead; }
    void setRegistryRead(bool v) { m_registryRead = v; }

    // ------------------------------------------------------------ IConfigData
    // A new configuration of the type with this one's data; none when that fails.
    std::shared_ptr<orvex::IConfigData> Clone() override;
    // The "PlugInData" element: the type's children in its order, each its own step, then the
    // test-guide settings and, for a type that keeps one, the trumpet curve.
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& owner) override;
    bool HasDialog() const override { return true; }
    std::shared_ptr<orvex::IDialog> CreateDialog() override;
    void PrintReport(const std::shared_ptr<orvex::IReport>& report) override;

    // ------------------------------------------------------------ IChannelRows
    // Judged by the rule the editor pages enforce, for the configuration's test type.
    QStringList ChannelRows() const override { return textsOf(m_gridDetails); }
    QString RowProblem(const QString& row) const override;
    QString RowEndless(const QString& row, const std::vector<int>& bolusDemands) const override;
    // The allow-fewer option as the instrument library takes it: 1 allows, any other value not.
    bool AllowsFewerChannels() const override { return m_allowFewerch == 1; }

    // The label's settings row: the number in at most six characters after its first "#" (from
    // its start without one), blanks trimmed, halves to even; 0 when there is none.
    static int32_t rowNumberOfLabel(const QString& label);
    // The settings row the editor pages and the defaults make, as one text.
    static GridRowsPtr rowsOf(const QStringList& rows);
    static QStringList textsOf(const GridRowsPtr& rows);

protected:
    // What a test type's configuration stores and how it is cloned.
    struct Family {
        std::vector<const char*> storedTags; // the children Save writes, in the type's order
        bool storesTrumpetCurve;             // Save appends the trumpet curve
        std::shared_ptr<orvex::IConfigData> (*clone)(const ConfigFrame& source);
    };

    // The class's name ("CConfigFlow") names its trace lines and its host errors.
    ConfigFrame(const char* className, const char* pageProgId, Family family);

    // The test type whose rule judges the rows.
    int32_t rowTestType() const;

    // "OrvexQuelo4.<class>.<procedure>", alive for the caller's statement.
    QByteArray where(const char* procedure) const;
    QString className() const { return QString::fromLatin1(m_className); }

    // Called with each new editor wrapper before its page is made; the occlusion configuration
    // listens to it.
    virtual void attachDialog(const std::shared_ptr<FDialogWrapper>&) {}

    // Construction steps.
    void newTestGuideConfig();
    // The first steps of every type: new test-guide settings and the one default row.
    // `reportFailures` hands a failing step to the host's error service as well as tracing it.
    void startNew(const QString& defaultRow, bool reportFailures);
    // The preferences' unit when it is 1, 2 or 3; else the unit stays.
    void takeRegistryPressureUnitChecked();
    // The first preset of the trumpet-curve list, else the "Custom" default through the caught
    // host error. `reportOthers` hands any other failure to the host's error service first.
    void takeFirstTrumpetCurvePreset(bool reportOthers);

    // A setting of the preferences as a whole number; none when the key or value is missing or
    // is no number.
    static std::optional<int32_t> registryWholeNumber(const char* name);
    // The clone's registry step: the preferences' unit as it is, when there is one; marks the
    // configuration as having read the registry either way.
    void takeRegistryPressureUnitForClone();

    // A setting clamped to low ... high and rounded; traced under `procedure` when it fails.
    void clamped(const char* procedure, int32_t& member, int32_t v, const orvex::Variant& low,
                 const orvex::Variant& high);

    // Copies shared by the cloning of every type.
    void copyTestGuideConfigFrom(const ConfigFrame& source);
    void copyTrumpetCurveFrom(const ConfigFrame& source);
    // The settings every type keeps, its test-guide settings and, for a type that has one, its
    // trumpet curve.
    void copyFrameFrom(const ConfigFrame& source, bool trumpetCurve);
    // The clone of a type that shares its source's rows; the preferences' unit when the source
    // never read them.
    void shareRowsFrom(const ConfigFrame& source);
    // The clone of a configuration of the type Config: a new one that copies the source's data.
    template <class Config> static std::shared_ptr<orvex::IConfigData> cloneOf(const ConfigFrame& source) {
        return source.guardedClone([&source] {
            auto clone = std::make_shared<Config>();
            clone->CopyCloneData(static_cast<const Config&>(source));
            return std::shared_ptr<orvex::IConfigData>(clone);
        });
    }
    std::shared_ptr<orvex::IConfigData>
    guardedClone(const std::function<std::shared_ptr<orvex::IConfigData>()>& make) const;

    // ------------------------------------------------------------ storage
    // The "PlugInData" element with its attribute, or none.
    std::shared_ptr<orvex::IXmlElement>
    createPlugInData(const std::shared_ptr<orvex::IXmlDocument>& owner) const;
    // One text child, as its own step: a value that cannot be produced leaves the child out.
    void addChild(const std::shared_ptr<orvex::IXmlElement>& element, const char* tag,
                  const std::function<QString()>& value) const;
    void appendTestGuideSettings(const std::shared_ptr<orvex::IXmlElement>& element,
                                 const std::shared_ptr<orvex::IXmlDocument>& owner) const;
    void appendTrumpetCurve(const std::shared_ptr<orvex::IXmlElement>& element,
                            const std::shared_ptr<orvex::IXmlDocument>& owner) const;
    // The stored children in the type's order, each one its own step (see addChild).
    void addChildren(const std::shared_ptr<orvex::IXmlElement>& element,
                     const std::vector<const char*>& tags) const;
    // The text of a stored child. The frame answers for the children every type may write; a
    // type answers for its own and leaves the rest to the frame.
    virtual QString savedText(const QByteArray& tag) const;
    static QString flagText(bool v);
    static QString rowsText(const GridRowsPtr& rows);

    // Load's steps; each is traced and skipped when it fails.
    // New test-guide settings, then the element's tag checked; false when there is no element.
    bool beginLoad(const std::shared_ptr<orvex::IXmlElement>& element);
    bool checkTag(const std::shared_ptr<orvex::IXmlElement>& element) const;
    // The child's text, or none when there is no such child.
    static std::optional<QString> childText(const std::shared_ptr<orvex::IXmlElement>& element,
                                            const char* tag);
    // Stored numbers: the leading number, halves to even; raises when it is beyond 32 bits.
    static int32_t storedNumber(const QString& text);
    // Stored flags: "True"/"False" in any case or a number; raises for any other text.
    static bool storedFlag(const QString& text);
    void loadStep(const std::function<void()>& body) const;
    void loadNumber(const std::shared_ptr<orvex::IXmlElement>& element, const char* tag,
                    int32_t& member) const;
    void loadFlag(const std::shared_ptr<orvex::IXmlElement>& element, const char* tag, bool& member) const;
    void loadTestGuideSettings(const std::shared_ptr<orvex::IXmlElement>& element,
                               const std::shared_ptr<orvex::IProgressLog>& log) const;
    // "Data": the first `count` pieces as new rows; `dashAsHash` turns every "-" into "#" first.
    // Returns the channel count to take for the stored `count`: the count itself when an editor
    // could have written it (up to kMaxChannelRows), else, for a damaged count, the rows read
    // (of which there are never more than kMaxChannelRows).
    int32_t loadRows(const std::shared_ptr<orvex::IXmlElement>& element, int32_t count, bool dashAsHash);
    // "TotalChannels" (else `count` stays) and the rows it counts; the count taken becomes the
    // channel count and is returned.
    int32_t loadChannelRows(const std::shared_ptr<orvex::IXmlElement>& element, int32_t count,
                            bool dashAsHash);
    // The unit, the test-guide settings, the rows, allow-fewer and the run flags in the order
    // the Flow, Dual Flow and PCA types read them. Returns the channel count taken.
    int32_t loadSettings(const std::shared_ptr<orvex::IXmlElement>& element,
                         const std::shared_ptr<orvex::IProgressLog>& log, int32_t count);
    void loadTrumpetCurve(const std::shared_ptr<orvex::IXmlElement>& element,
                          const std::shared_ptr<orvex::IProgressLog>& log) const;
    // "SelectedChSNs": ChannelSNResult and ReturnChannelSNs; `takeLast` false drops the last
    // piece. Returns the text.
    QString loadSelectedChSNs(const std::shared_ptr<orvex::IXmlElement>& element, bool takeLast);
    // The lists the test guide window offers, when a run's serials were loaded.
    void loadGraphLists(const QString& serials, const QStringList& captions) const;
    // "BackPressure": the text and its pieces, never the last one.
    void loadBackPressure(const std::shared_ptr<orvex::IXmlElement>& element, bool skipEmpty, QString& text,
                          MUtils::TextCollectionPtr& pieces) const;
    // Pieces of a ","-list into a new collection, never the last piece.
    static MUtils::TextCollectionPtr listPieces(const QString& text, bool skipEmpty);

    // ------------------------------------------------------------ report
    struct TableLayout {
        // The prefixes of the value columns (">_" or ">+"), one per column.
        QStringList valuePrefixes;
        // The captions' resource texts in the order they are translated, and for each column
        // (label column first) the position of its caption in that list.
        QStringList captions;
        QList<int> columnCaptions;
        // The occlusion title table carries an empty row under its title.
        bool titleEmptyRow = false;
    };
    virtual TableLayout tableLayout() const = 0;
    // The value cells of one settings row; none when the row cannot be printed.
    virtual std::optional<QStringList> rowCells(const QString& row) const = 0;
    // Prints the title table; gives the data table's format and header.
    void CreateTableFormat(const std::shared_ptr<orvex::IReport>& report, QString& format,
                           QString& header) const;
    QString CreateTableBody(const std::shared_ptr<orvex::IReport>& report) const;

    const char* m_className;
    const char* m_pageProgId;
    Family m_family;

    int32_t m_channelSelect = 1;
    GridRowsPtr m_gridDetails;
    int32_t m_testTime = 3600;
    int32_t m_interrogationTime = 1;
    int32_t m_pressureUnit = 1;
    int32_t m_timeReachedHour = 0;
    int32_t m_timeReachedMins = 0;
    int32_t m_timeReachedChecked = 0;
    bool m_autoStart = true;
    bool m_autoAdvance = false;
    int32_t m_allowFewerch = 0;
    std::shared_ptr<CTrumpetCurveSetting> m_trumpetCurve;
    std::shared_ptr<orvex::ITestGuideSettings> m_testGuideConfig;
    QString m_returnChannelSNs;
    QString m_channelSerNum;
    MUtils::TextCollectionPtr m_channelSNResult = std::make_shared<MUtils::TextCollection>();
    MUtils::TextCollectionPtr m_tgCollection;
    bool m_loopBack = false;
    bool m_registryRead = false;
};

// The back-pressure list of a stored run, which the Flow, Occlusion and Dual Flow
// configurations keep and the PCA configuration does not.
class BackPressureLists {
public:
    QString ReturnBackPressure() const { return m_returnBackPressure; }
    void setReturnBackPressure(const QString& v) { m_returnBackPressure = v; }
    MUtils::TextCollectionPtr BackPressureResult() const { return m_backPressureResult; }
    void setBackPressureResult(MUtils::TextCollectionPtr v) { m_backPressureResult = std::move(v); }

protected:
    QString m_returnBackPressure;
    MUtils::TextCollectionPtr m_backPressureResult;
};

} // namespace OrvexQuelo4
